// What the system tells of itself: its version, the libraries a program may load at run time
// (dwmapi, where the system has it), ntdll, which every process has and whose exports tell
// Wine, and whether these calls stand for a system's own.
#include "internal.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace platform {
namespace {

// The one library a program may load: dwmapi.dll, counted while loaded.
HINSTANCE__ dwmapi;
int dwmapiLoads = 0;

bool IsDwmapi(LPCSTR name) { return strcasecmp(name, "dwmapi.dll") == 0 || strcasecmp(name, "dwmapi") == 0; }

// Loaded in every process, never by the program.
HINSTANCE__ ntdll;

bool IsNtdll(LPCSTR name) { return strcasecmp(name, "ntdll.dll") == 0 || strcasecmp(name, "ntdll") == 0; }

// Where the machine stands for Wine, its ntdll tells the version.
const char* WineVersion() { return "8.0"; }

FARPROC NtdllExport(LPCSTR procName)
{
    if (!backend::SystemInfo().wine || std::strcmp(procName, "wine_get_version") != 0)
        return nullptr;
    return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&WineVersion));
}

} // namespace

void ReleaseModules() { dwmapiLoads = 0; }

HMODULE SystemModule(LPCSTR name) { return IsNtdll(name) ? &ntdll : nullptr; }

} // namespace platform

using namespace platform;

BOOL GetVersionExA(OSVERSIONINFOA* versionInfo)
{
    if (!versionInfo || versionInfo->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA) || Failing("GetVersionExA")) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const backend::System system = backend::SystemInfo();
    versionInfo->dwMajorVersion = static_cast<DWORD>(system.majorVersion);
    versionInfo->dwMinorVersion = static_cast<DWORD>(system.minorVersion);
    versionInfo->dwBuildNumber = static_cast<DWORD>(system.buildNumber);
    versionInfo->dwPlatformId = VER_PLATFORM_WIN32_NT;
    std::memset(versionInfo->szCSDVersion, 0, sizeof versionInfo->szCSDVersion);
    return TRUE;
}

HMODULE LoadLibraryA(LPCSTR fileName)
{
    if (Failing("LoadLibraryA") || !fileName || !IsDwmapi(fileName) || !backend::SystemInfo().dwmapi) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    if (dwmapiLoads++ == 0)
        ObjectCreated(ObjectKind::Module);
    return &dwmapi;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR procName)
{
    if (module == &ntdll && procName && !IS_INTRESOURCE(procName) && !Failing("GetProcAddress")) {
        if (FARPROC found = NtdllExport(procName))
            return found;
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    if (module != &dwmapi || dwmapiLoads == 0 || !procName || IS_INTRESOURCE(procName) ||
        std::strcmp(procName, "DwmIsCompositionEnabled") != 0 || Failing("GetProcAddress")) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&DwmIsCompositionEnabled));
}

BOOL FreeLibrary(HMODULE module)
{
    if (module != &dwmapi || dwmapiLoads == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (--dwmapiLoads == 0)
        ObjectDeleted(ObjectKind::Module);
    return TRUE;
}

HRESULT DwmIsCompositionEnabled(BOOL* enabled)
{
    if (!enabled)
        return E_INVALIDARG;
    if (Failing("DwmIsCompositionEnabled"))
        return E_FAIL;
    // Wine's dwmapi answers as the version it reports would, while it shows every window as a
    // system that composes does.
    const backend::System system = backend::SystemInfo();
    const bool versionComposes = system.majorVersion > 6 || (system.majorVersion == 6 && system.minorVersion >= 2);
    *enabled = (system.wine ? versionComposes : system.composes) ? TRUE : FALSE;
    return S_OK;
}

BOOL StandsForSystemWin32() { return backend::SystemInfo().systemWin32 ? TRUE : FALSE; }
