// Named mutexes as a program uses them to run once: the name is one object for every process
// on the display, claimed there through the backend. Waiting and ownership are not part of
// this subset; a mutex here is its name and its handles.
#include "internal.h"

#include <algorithm>
#include <memory>
#include <string>

namespace platform {
namespace {

struct Mutex {
    std::string name; // empty: unnamed
    bool claimed;     // this process holds the name (false: another process's mutex)
};

// One record a handle; handles of one name share its claim.
std::vector<std::unique_ptr<Mutex>> mutexes;

bool Named(const std::string& name)
{
    return std::any_of(mutexes.begin(), mutexes.end(), [&name](const auto& mutex) { return mutex->name == name; });
}

// The claim ends with the last handle of the name that holds it.
void Forget(const Mutex& closed)
{
    if (closed.claimed && !closed.name.empty() && !Named(closed.name))
        backend::ReleaseName(closed.name.c_str());
}

} // namespace

bool CloseMutex(HANDLE handle)
{
    const auto found = std::find_if(mutexes.begin(), mutexes.end(), [handle](const auto& mutex) { return mutex.get() == handle; });
    if (found == mutexes.end())
        return false;
    const Mutex closed = **found;
    mutexes.erase(found);
    ObjectDeleted(ObjectKind::Mutex);
    Forget(closed);
    return true;
}

void ReleaseMutexes()
{
    for (const auto& mutex : mutexes)
        if (mutex->claimed && !mutex->name.empty())
            backend::ReleaseName(mutex->name.c_str());
    mutexes.clear();
}

} // namespace platform

using namespace platform;

HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL, LPCSTR name)
{
    if (Failing("CreateMutexA")) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    const std::string named = name ? name : "";
    DWORD error = ERROR_SUCCESS;
    bool claimed = true;
    if (!named.empty()) {
        // A name this process holds already, or one that another process's mutex holds, is
        // that mutex: a handle to it comes back, with ERROR_ALREADY_EXISTS.
        const auto held = std::find_if(mutexes.begin(), mutexes.end(), [&named](const auto& mutex) { return mutex->name == named; });
        if (held != mutexes.end()) {
            claimed = (*held)->claimed;
            error = ERROR_ALREADY_EXISTS;
        } else if (!backend::ClaimName(name)) {
            claimed = false;
            error = ERROR_ALREADY_EXISTS;
        }
    }
    mutexes.push_back(std::make_unique<Mutex>(Mutex{named, claimed}));
    ObjectCreated(ObjectKind::Mutex);
    SetLastError(error);
    return mutexes.back().get();
}
