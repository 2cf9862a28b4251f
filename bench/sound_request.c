/* What the loop request costs under Wine, alone, for bench/run: the request the .exe makes on
 * every tick and motion while the button is held (PlaySoundA with "IDW_SPRAY" from its own
 * resources, SND_NOSTOP and SND_LOOP, asynchronous), made once a millisecond, as a flood of
 * motions at 1,000 a second asks for it. Prints "name value" lines: the wave devices the
 * system lists, the requests made, the time each spent in PlaySoundA (mean and the 99th
 * percentile, microseconds), and the process's processor time a request, its other threads
 * included (those that Wine starts to play a sound, or to try to).
 *
 * Built by bench/run with the program's own spray.wav as its resource. */
#include <windows.h>

#include <mmsystem.h>
#include <stdio.h>
#include <stdlib.h>

enum { requests = 2000 };

static double Seconds(LARGE_INTEGER count, LARGE_INTEGER frequency)
{
    return (double)count.QuadPart / (double)frequency.QuadPart;
}

static double ProcessCpuSeconds(void)
{
    FILETIME created, ended, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user))
        return 0;
    const ULONGLONG k = ((ULONGLONG)kernel.dwHighDateTime << 32) | kernel.dwLowDateTime;
    const ULONGLONG u = ((ULONGLONG)user.dwHighDateTime << 32) | user.dwLowDateTime;
    return (double)(k + u) / 1e7;
}

static int Ascending(const void* a, const void* b)
{
    const double x = *(const double*)a, y = *(const double*)b;
    return (x > y) - (x < y);
}

int main(void)
{
    static double calls[requests];
    LARGE_INTEGER frequency, before, after;
    QueryPerformanceFrequency(&frequency);
    const double cpuBefore = ProcessCpuSeconds();
    double total = 0;
    for (int i = 0; i < requests; ++i) {
        QueryPerformanceCounter(&before);
        PlaySoundA("IDW_SPRAY", NULL, SND_RESOURCE | SND_NOSTOP | SND_LOOP | SND_NODEFAULT | SND_ASYNC);
        QueryPerformanceCounter(&after);
        calls[i] = (Seconds(after, frequency) - Seconds(before, frequency)) * 1e6;
        total += calls[i];
        Sleep(1);
    }
    const double cpuSpent = ProcessCpuSeconds() - cpuBefore;
    PlaySoundA(NULL, NULL, SND_PURGE);
    qsort(calls, requests, sizeof calls[0], Ascending);
    printf("devices %u\n", waveOutGetNumDevs());
    printf("requests %d\n", requests);
    printf("call_mean_us %.1f\n", total / requests);
    printf("call_p99_us %.1f\n", calls[requests * 99 / 100]);
    printf("cpu_us_per_request %.1f\n", cpuSpent * 1e6 / requests);
    return 0;
}
