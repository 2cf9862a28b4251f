// What the parts of the X11 backend share: the one connection, the root and main windows,
// and the hooks between the screen, the event loop and the color dialog.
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

// The screen's pixel format, the drawing context over the root and its children, MIT-SHM.
void StartScreen();
// Screen writes leave the area alone (the open dialog lies above the window); null lifts that.
void KeepWritesOff(const backend::Rect* area);

// On a composited desktop the screen is the main window's own content, kept by the backend:
// StartContent finds the compositor and the ARGB visual and is true when that mode runs.
// Then the main window takes contentVisual and contentColormap; both are null otherwise.
bool StartContent(int width, int height);
extern Visual* contentVisual;
extern Colormap contentColormap;
bool ReadContent(backend::Rect area, std::uint8_t* pixels, std::ptrdiff_t stride);
void WriteContent(backend::Rect area, const std::uint8_t* pixels, std::ptrdiff_t stride);
// Sends the kept content of the area to the main window again, as an exposure asks.
void ShowContent(backend::Rect area);

// The event loop: Xkb auto-repeat, the pointer as events report it, and events the backend
// makes itself, which WaitEvent hands out before any from the server.
void StartEvents();
void NotePointer(int x, int y);
void QueueEvent(const backend::Event& event);

// The color dialog's own window takes its own events.
bool IsDialogWindow(Window window);
void HandleDialogEvent(XEvent& event);
// Brings the open dialog's area up to date: a window manager moves the frame, and so exposes
// the main window, before it tells the dialog.
void NoteDialogArea();

} // namespace x11
