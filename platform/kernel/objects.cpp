// Live-object counts, injected failures and the end of a process.
#include "internal.h"

#include <algorithm>
#include <cstring>

namespace platform {
namespace {

std::array<int, static_cast<std::size_t>(ObjectKind::Count)> liveObjects{};

struct ArmedFailure {
    FailureRule rule;
    int seen = 0;
};
std::vector<ArmedFailure> armedFailures;
struct CallAction {
    std::string call;
    int occurrence;
    std::function<void()> action;
};
std::vector<CallAction> callActions;
std::vector<std::string> callsAsked;
std::vector<int> timesAsked; // by the position of the call in callsAsked

} // namespace

int LiveObjects(ObjectKind kind) { return liveObjects[static_cast<std::size_t>(kind)]; }
void ObjectCreated(ObjectKind kind) { ++liveObjects[static_cast<std::size_t>(kind)]; }
void ObjectDeleted(ObjectKind kind) { --liveObjects[static_cast<std::size_t>(kind)]; }

bool callsWatched = false;

void WatchCalls(bool watched) { callsWatched = watched; }

bool WatchedCallFails(const char* call)
{
    const auto asked = std::find(callsAsked.begin(), callsAsked.end(), call);
    if (asked == callsAsked.end()) {
        callsAsked.emplace_back(call);
        timesAsked.push_back(1);
    } else {
        ++timesAsked[static_cast<std::size_t>(asked - callsAsked.begin())];
    }
    for (auto action = callActions.begin(); action != callActions.end(); ++action) {
        if (action->call == call && --action->occurrence == 0) {
            // Taken out first: the action may make calls of its own.
            const std::function<void()> run = std::move(action->action);
            callActions.erase(action);
            run();
            break;
        }
    }
    for (ArmedFailure& armed : armedFailures) {
        if (armed.rule.call != call)
            continue;
        ++armed.seen;
        if (armed.rule.occurrence == 0 || armed.rule.occurrence == armed.seen)
            return true;
    }
    return false;
}

void ArmFailures(std::vector<FailureRule> rules)
{
    armedFailures.clear();
    for (FailureRule& rule : rules)
        armedFailures.push_back({std::move(rule)});
}

void ArmCallAction(std::string call, int occurrence, std::function<void()> action)
{
    callActions.push_back({std::move(call), occurrence, std::move(action)});
}

const std::vector<std::string>& CallsAsked() { return callsAsked; }

int TimesAsked(const std::string& call)
{
    const auto asked = std::find(callsAsked.begin(), callsAsked.end(), call);
    return asked == callsAsked.end() ? 0 : timesAsked[static_cast<std::size_t>(asked - callsAsked.begin())];
}

void ClearCallsAsked()
{
    callsAsked.clear();
    timesAsked.clear();
    callActions.clear();
}

void ReleaseProcessObjects()
{
    ReleaseWindows();
    ReleaseMessages();
    ReleaseCursors();
    ReleaseGdiObjects();
    ReleaseFiles();
    ReleaseMutexes();
    ReleaseGlobalMemory();
    ReleaseSound();
    ReleaseModules();
    ReleaseMonitors();
    liveObjects.fill(0);
}

} // namespace platform

HANDLE GetCurrentProcess() { return reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1)); }

BOOL TerminateProcess(HANDLE process, UINT exitCode)
{
    if (process != GetCurrentProcess()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    backend::EndProcess(static_cast<int>(exitCode));
}
