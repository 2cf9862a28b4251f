// What the parts of our Win32 layer share among themselves: live-object counts, injected
// failures, and the process-wide reset that ending a process in the tests amounts to.
#pragma once

#include "backend.h"
#include "win32_api.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

// A module: the program's own, or a library it loaded.
struct HINSTANCE__ {};

namespace platform {

enum class ObjectKind { DeviceContext, Bitmap, Palette, Cursor, File, GlobalBlock, Window, Module, FileSearch, Mutex, Count };

// Objects of each kind that exist now.
int LiveObjects(ObjectKind kind);
void ObjectCreated(ObjectKind kind);
void ObjectDeleted(ObjectKind kind);

// Every failable call asks first whether it is to fail. Only the headless machine watches the
// calls: it arms failures by call name, and records the calls asked about so that a test can
// fail each in turn. Elsewhere nothing watches, and the question is the test of one flag.
extern bool callsWatched;
bool WatchedCallFails(const char* call);
inline bool Failing(const char* call) { return callsWatched && WatchedCallFails(call); }
void WatchCalls(bool watched);
struct FailureRule {
    std::string call;
    int occurrence; // 1 = the first call from now on, 2 = the second...; 0 = every call
};
void ArmFailures(std::vector<FailureRule> rules);
// An action that runs when a call is asked for the given time (1 = the first from now on),
// before the call goes on: what another program does meanwhile. Once run, it is gone.
void ArmCallAction(std::string call, int occurrence, std::function<void()> action);
const std::vector<std::string>& CallsAsked();
int TimesAsked(const std::string& call); // since the record was last cleared
void ClearCallsAsked(); // and the actions armed on calls

// The module handle of the program itself, and the embedded resource table behind it.
HMODULE ProgramModule();
// A module that every process has loaded (ntdll), by name; null for any other.
HMODULE SystemModule(LPCSTR name);

// Teardown of everything a process owned, as the system does when a process ends.
void ReleaseProcessObjects();
void ReleaseWindows();
void ReleaseMessages();
void ReleaseGdiObjects();
void ReleaseCursors();
void ReleaseFiles();
void ReleaseMutexes();
void ReleaseGlobalMemory();
void ReleaseSound();
void ReleaseModules();
void ReleaseMonitors();

// Screen coordinates are the system's, in which the primary monitor's top left corner is 0,0
// and other monitors may lie at negative ones; the backend's screen starts at its own 0,0.
// Where the backend's 0,0 lies in screen coordinates, fixed for the process once asked, so
// that a monitor made primary meanwhile moves nothing under the program's feet.
POINT ScreenOrigin();
RECT FromBackend(const backend::Rect& area);
backend::Rect ToBackend(const RECT& area);

// CloseHandle of a kernel object other than a file; false when the handle is none of them.
bool CloseMutex(HANDLE handle);

// Window records that the message and dialog code share.
HWND MainWindow();
RECT WindowArea(HWND window);
bool IsOwnWindow(HWND window);
WNDPROC WindowProcedure(HWND window);
void InvalidateWindowArea(HWND window, const RECT& area);
HWND WindowNeedingPaint();
// A dialog's record, of the size its window will have, at its owner's top left corner.
HWND CreateDialogWindow(HWND owner, int width, int height);
void DestroyDialogWindow(HWND dialog);
// Where the program moved the dialog (SetWindowPos), in screen coordinates; null when it did not.
const RECT* DialogPlace(HWND dialog);
const char* WindowTitle(HWND window);
void StopWindowTimers(HWND window);
bool TimerRunning(HWND window, UINT_PTR id);

// The modal loop of a dialog: dispatches what its owner may still receive (paint requests,
// timers, posted messages) and drops the owner's input, as the system does for the window it
// disables while the dialog is open, until the dialog's closing event. A dialog without an
// owner disables no window, and input goes on to the windows it was meant for.
backend::Event RunModalLoop(HWND owner);

// The thread blocked for a while, as in a synchronous call: what arrives meanwhile is queued
// for later, nothing is dispatched.
void BlockThread(std::uint32_t ms);

} // namespace platform
