// What the end-to-end benchmarks share: the clock, and the program under test started in the
// current directory, its output in program.log there, and waited for.
#pragma once

#include <X11/Xlib.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bench {

using Nanoseconds = std::int64_t;

inline Nanoseconds Now()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

inline void SleepUntil(Nanoseconds when)
{
    // steady_clock is CLOCK_MONOTONIC here.
    const timespec until{static_cast<time_t>(when / 1'000'000'000), static_cast<long>(when % 1'000'000'000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

inline void SleepMs(int ms) { SleepUntil(Now() + Nanoseconds{ms} * 1'000'000); }

// The command started, on the display named when one is (else on $DISPLAY); its output, and
// Wine's, stays out of the figures. -1 when it cannot be forked.
inline pid_t Launch(char** command, const char* display = nullptr)
{
    const pid_t child = fork();
    if (child == 0) {
        if (display)
            setenv("DISPLAY", display, 1);
        const int log = open("program.log", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (log >= 0) {
            dup2(log, STDOUT_FILENO);
            dup2(log, STDERR_FILENO);
            close(log);
        }
        execvp(command[0], command);
        std::perror("exec");
        _exit(127);
    }
    return child;
}

inline bool Titled(Display* display, Window window, const char* title)
{
    char* name = nullptr;
    if (!XFetchName(display, window, &name) || !name)
        return false;
    const bool match = std::strcmp(name, title) == 0;
    XFree(name);
    return match;
}

// The exit code once the child ends; killed after the seconds, and -1.
inline int WaitForExit(pid_t child, int seconds)
{
    for (int waited = 0; waited < seconds * 10; ++waited) {
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        SleepMs(100);
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return -1;
}

} // namespace bench
