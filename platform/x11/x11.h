// What the parts of the X11 backend share: the one connection, the root and main windows,
// and the hooks between the screen, the window, the event loop and the color dialog.
#pragma once

#include "backend.h"

namespace x11 {
// Xlib takes the name Expose for a macro; this stands for the backend's event of that name.
constexpr backend::EventType exposeEvent = backend::EventType::Expose;
} // namespace x11

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>

namespace x11 {

extern Display* display;
extern Window root;
extern Window mainWindow;

// X errors are recorded, never fatal: a call that may fail harmlessly resets the record
// before it and checks it after a sync.
void ClearError();
bool ErrorSeen();
// The server has gone: every later request is refused by Xlib, and the backend's waits no
// longer watch the connection.
bool DisplayLost();

// The screen's size now; it follows the server's RandR changes.
extern int screenWidth;
extern int screenHeight;

// The root-window screen: its pixel format, the drawing context over the root and its
// children, MIT-SHM. StartRootScreen (again) after the size or the mode has changed.
void StartScreen();
void StartRootScreen();
void StopRootScreen();
int RootBitsPerPixel();
// The root's own pixels in the layer's format, for an area within the screen; or those of a
// window of the root's depth that lies over the whole screen.
bool ReadRoot(backend::Rect area, std::uint8_t* pixels, std::ptrdiff_t stride, Drawable from = None);
void WriteRoot(backend::Rect area, const std::uint8_t* pixels, std::ptrdiff_t stride);
// Asks the server for the screen's size; true when it had changed, and the change is made.
bool RefreshScreenSize();
// The whole screen read into the shared image, lent out as a copy of it until given back
// (and then true); null where it cannot be. Writes from it are the server's own copies.
std::uint8_t* CopyRoot(std::ptrdiff_t stride);
bool ReleaseRootCopy(const std::uint8_t* copy);
// Readies the next rows of the shared image in an idle moment; false once all are ready.
bool WarmSharedImage();
// Screen writes leave the area alone (the open dialog lies there); null lifts that.
void KeepWritesOff(const backend::Rect* area);
// The screen less an area, as at most four bands from top to bottom; the count of them.
int ScreenLess(const backend::Rect& area, XRectangle bands[4]);

// On a composited desktop the screen is the main window's own content, kept by the backend:
// StartContent finds the ARGB visual and is true when that mode can run; StopContent ends
// it. While it runs the main window takes contentVisual and contentColormap; both are null
// otherwise.
bool CompositorRuns();
bool StartContent(int width, int height);
void StopContent();
// The kept content at another size: what lay within both stays, the rest is transparent.
void ResizeContent(int width, int height);
// Fills the kept content from 32-bit pixels of the screen's layout, fully opaque.
void FillContent(const std::uint8_t* pixels, std::ptrdiff_t stride);
extern Visual* contentVisual;
extern Colormap contentColormap;
bool ReadContent(backend::Rect area, std::uint8_t* pixels, std::ptrdiff_t stride);
// The content itself lent out as a copy of the screen, until given back (and then true).
std::uint8_t* LendContent(std::ptrdiff_t stride);
bool ReturnContent(const std::uint8_t* copy);
void WriteContent(backend::Rect area, const std::uint8_t* pixels, std::ptrdiff_t stride);
// Sends the kept content of the area to the main window again, as an exposure asks.
void ShowContent(backend::Rect area);

// The main window: made anew for the current mode (root or content) over the whole screen;
// the one it replaces keeps delivering its queued input until it has gone.
Window MakeMainWindow(int width, int height);
// Whether the main window is managed (where the window manager needs it so) rather than
// override-redirect.
bool MainWindowManaged();
// Whether the dialog is a child of the main window, where a compositor would give the pointer
// to the main window over a dialog of its own.
bool DialogWithinMainWindow();
bool IsMainWindow(Window window);
void ReplaceMainWindow(Window replacement);
// The installed cursor on a window made anew.
void ShowCursorOn(Window window);
// The main window's shape: the screen with holes where the dialog and the way out lie,
// through which they show and take the mouse whatever the stacking. Again after either moves.
void ShapeMainWindow();
void FitMainWindow();
// A managed main window has been mapped: the keyboard may follow.
void NoteMainMapped();

// The keyboard: focus and grab on the main window, checked and tried again while wanted.
void WantKeyboard(bool wanted);
void NoteFocusChange();
void NoteKeyReceived();
// Milliseconds until the keyboard is to be tried again; negative when nothing is due.
int KeyboardRetryMs();
void RetryKeyboard();
// The time of the latest input event the server sent, for window managers that weigh it.
extern Time lastInputTime;

// The desktop around the program: the compositing manager coming and going, the screen
// changing its size; StartWatching selects the notifications, HandleDesktopEvent takes them.
void StartWatching();
bool HandleDesktopEvent(const XEvent& event);
// The server is the XWayland of a Wayland session, which gives the keyboard only to windows
// its compositor manages.
bool ServerIsXWayland();

// The event loop: Xkb auto-repeat, the pointer as events report it, and events the backend
// makes itself, which WaitEvent hands out before any from the server.
void StartEvents();
void NotePointer(int x, int y);
void QueueEvent(const backend::Event& event);
// A key's virtual-key code and the character it types (0 when none).
unsigned VirtualKeyOf(XKeyEvent& key, char& character);

// The window that owns the names claimed on the display takes its own events.
bool HandleNameEvent(const XEvent& event);

// The color dialog's own window takes its own events.
bool IsDialogWindow(Window window);
void HandleDialogEvent(XEvent& event);
bool DialogOpen();
// Readies the dialog's drawing for its first opening; true when it had that to do.
bool PrepareDialog();
// One step of what the next dialog needs (the shared image, the drawing), done while nothing
// else is; false when all is ready.
bool PrepareWhileIdle();
// Brings the open dialog's area up to date: a window manager moves the frame, and so exposes
// the main window, before it tells the dialog.
void NoteDialogArea();
// The area the dialog covers now, frame included, or null when none is open.
const backend::Rect* DialogArea();
// An open dialog that the screen's new size left beyond its edge moves back onto it.
void KeepDialogOnScreen();

// The way out while no key reaches the program: a button at the screen's top right corner
// that ends it as a close from outside does. Shown again (raised, redrawn) at each call.
void ShowWayOut();
void HideWayOut();
bool WayOutShown();
const char* WayOutLabel();
const backend::Rect* WayOutArea();
bool IsWayOutWindow(Window window);
void HandleWayOutEvent(const XEvent& event);

} // namespace x11
