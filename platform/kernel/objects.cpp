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
std::vector<std::string> callsAsked;

} // namespace

int LiveObjects(ObjectKind kind) { return liveObjects[static_cast<std::size_t>(kind)]; }
void ObjectCreated(ObjectKind kind) { ++liveObjects[static_cast<std::size_t>(kind)]; }
void ObjectDeleted(ObjectKind kind) { --liveObjects[static_cast<std::size_t>(kind)]; }

bool Failing(const char* call)
{
    if (std::find(callsAsked.begin(), callsAsked.end(), call) == callsAsked.end())
        callsAsked.emplace_back(call);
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

const std::vector<std::string>& CallsAsked() { return callsAsked; }
void ClearCallsAsked() { callsAsked.clear(); }

void ReleaseProcessObjects()
{
    ReleaseWindows();
    ReleaseMessages();
    ReleaseCursors();
    ReleaseGdiObjects();
    ReleaseFiles();
    ReleaseGlobalMemory();
    ReleaseSound();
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
