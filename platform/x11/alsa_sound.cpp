// The PCM sink: ALSA's "default" device, fed by one playback thread. A request replaces
// whatever plays at once; a loop repeats its buffer without a gap until it is replaced or
// stopped. ALSA's library is loaded at run time, so that a machine without it, or without a
// sound device, only stays silent; the terminal is told once.
#include "backend.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <dlfcn.h>
#include <mutex>
#include <thread>

namespace x11 {
namespace {

struct Request {
    const std::int16_t* samples = nullptr; // null: silence
    std::size_t frames = 0;
    int channels = 0;
    int rate = 0;
    bool loop = false;
};

std::mutex lock;
std::condition_variable changed;
Request request;
unsigned generation = 0;
bool threadStarted = false;

// Short buffers: a cue is to be heard within a few tens of milliseconds of its request.
constexpr unsigned latencyUs = 30000;

void Quiet(const char*, int, const char*, int, const char*, ...) {}

// The library's calls that the playback uses.
struct Alsa {
    decltype(&snd_lib_error_set_handler) setErrorHandler;
    decltype(&snd_strerror) errorText;
    decltype(&snd_pcm_open) open;
    decltype(&snd_pcm_drop) drop;
    decltype(&snd_pcm_set_params) setParams;
    decltype(&snd_pcm_get_params) getParams;
    decltype(&snd_pcm_prepare) prepare;
    decltype(&snd_pcm_writei) writei;
    decltype(&snd_pcm_recover) recover;
    decltype(&snd_pcm_state) state;
    decltype(&snd_pcm_start) start;
};
Alsa alsa{};

template <typename Call>
bool Find(void* library, const char* name, Call& call)
{
    call = reinterpret_cast<Call>(dlsym(library, name));
    return call != nullptr;
}

// Loads the library once; false, with the terminal told why, where it or a call is missing.
bool LoadAlsa()
{
    constexpr const char* name = "libasound.so.2";
    void* library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    const bool found = library && Find(library, "snd_lib_error_set_handler", alsa.setErrorHandler) &&
                       Find(library, "snd_strerror", alsa.errorText) && Find(library, "snd_pcm_open", alsa.open) &&
                       Find(library, "snd_pcm_drop", alsa.drop) && Find(library, "snd_pcm_set_params", alsa.setParams) &&
                       Find(library, "snd_pcm_get_params", alsa.getParams) &&
                       Find(library, "snd_pcm_prepare", alsa.prepare) && Find(library, "snd_pcm_writei", alsa.writei) &&
                       Find(library, "snd_pcm_recover", alsa.recover) && Find(library, "snd_pcm_state", alsa.state) &&
                       Find(library, "snd_pcm_start", alsa.start);
    if (!found) {
        const char* why = dlerror();
        std::fprintf(stderr, "zorbatik: no sound: ALSA's library %s cannot be loaded (%s)\n", name, why ? why : "");
    }
    return found;
}

bool Current(unsigned seen)
{
    std::lock_guard guard(lock);
    return generation == seen;
}

Request NextRequest(unsigned& seen)
{
    std::unique_lock guard(lock);
    changed.wait(guard, [&] { return generation != seen; });
    seen = generation;
    return request;
}

// Writes one period at a time, so that a new request is taken up within a period.
void Play(snd_pcm_t* pcm, const Request& playing, unsigned seen, snd_pcm_uframes_t period)
{
    std::size_t at = 0;
    while (Current(seen)) {
        if (at == playing.frames) {
            if (!playing.loop)
                break;
            at = 0;
        }
        const auto chunk = static_cast<snd_pcm_uframes_t>(std::min<std::size_t>(period, playing.frames - at));
        const snd_pcm_sframes_t written = alsa.writei(pcm, playing.samples + at * static_cast<std::size_t>(playing.channels), chunk);
        if (written < 0) {
            if (alsa.recover(pcm, static_cast<int>(written), 1) < 0)
                return;
            continue;
        }
        at += static_cast<std::size_t>(written);
    }
    // A sound shorter than the start threshold has not started yet.
    if (alsa.state(pcm) == SND_PCM_STATE_PREPARED)
        alsa.start(pcm);
}

void Playback()
{
    if (!LoadAlsa())
        return;
    alsa.setErrorHandler(Quiet);
    snd_pcm_t* pcm = nullptr;
    if (const int error = alsa.open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, 0); error < 0) {
        std::fprintf(stderr, "zorbatik: no sound: ALSA's default device cannot be opened (%s)\n", alsa.errorText(error));
        return;
    }
    int channels = 0, rate = 0;
    snd_pcm_uframes_t buffer = 0, period = 0;
    unsigned seen = 0;
    for (;;) {
        const Request playing = NextRequest(seen);
        alsa.drop(pcm);
        if (!playing.samples || playing.frames == 0)
            continue;
        if (playing.channels != channels || playing.rate != rate) {
            channels = rate = 0;
            if (alsa.setParams(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED,
                                   static_cast<unsigned>(playing.channels), static_cast<unsigned>(playing.rate), 1,
                                   latencyUs) < 0 ||
                alsa.getParams(pcm, &buffer, &period) < 0)
                continue;
            channels = playing.channels;
            rate = playing.rate;
        }
        alsa.prepare(pcm);
        Play(pcm, playing, seen, period);
    }
}

void Ask(const Request& next)
{
    {
        std::lock_guard guard(lock);
        request = next;
        ++generation;
    }
    changed.notify_one();
}

} // namespace
} // namespace x11

namespace backend {

using namespace x11;

void PlaySound(const std::int16_t* samples, std::size_t frames, int channels, int rate, bool loop, const char*)
{
    // The thread opens the device once, so that a missing or busy device never holds up the
    // program; without one the requests simply go unheard.
    if (!threadStarted) {
        std::thread(Playback).detach();
        threadStarted = true;
    }
    Ask({samples, frames, channels, rate, loop});
}

void StopSound()
{
    if (threadStarted)
        Ask({});
}

} // namespace backend
