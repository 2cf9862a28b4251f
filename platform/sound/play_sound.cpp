// PlaySoundA over the backend's PCM sink: named WAVE resources of the program, one sound at
// a time, with the asynchronous, looping, no-stop, purge and default-sound rules the system
// applies.
#include "internal.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace platform {
namespace {

struct Playing {
    bool active = false;
    bool loop = false;
    std::uint32_t startMs = 0;
    std::uint32_t durationMs = 0;
};

Playing playing;

bool IsPlaying()
{
    if (!playing.active)
        return false;
    if (playing.loop || backend::NowMs() - playing.startMs < playing.durationMs)
        return true;
    playing.active = false;
    return false;
}

void Stop()
{
    if (IsPlaying())
        backend::StopSound();
    playing.active = false;
}

std::uint32_t LittleEndian32(const std::uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24); }
std::uint16_t LittleEndian16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

struct Pcm {
    const std::int16_t* samples = nullptr;
    std::size_t frames = 0;
    int channels = 0;
    int rate = 0;
};

// A RIFF WAVE file of 16-bit PCM: its "fmt " and "data" chunks, wherever they stand.
bool ParseWave(const std::uint8_t* data, std::size_t size, Pcm& pcm)
{
    if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0)
        return false;
    bool haveFormat = false;
    for (std::size_t at = 12; at + 8 <= size;) {
        const std::uint32_t chunk = LittleEndian32(data + at + 4);
        const std::uint8_t* body = data + at + 8;
        if (chunk > size - at - 8)
            return false;
        if (std::memcmp(data + at, "fmt ", 4) == 0 && chunk >= 16) {
            if (LittleEndian16(body) != 1 || LittleEndian16(body + 14) != 16)
                return false;
            pcm.channels = LittleEndian16(body + 2);
            pcm.rate = static_cast<int>(LittleEndian32(body + 4));
            haveFormat = pcm.channels > 0 && pcm.rate > 0;
        } else if (std::memcmp(data + at, "data", 4) == 0 && haveFormat) {
            pcm.samples = reinterpret_cast<const std::int16_t*>(body);
            pcm.frames = chunk / (2u * static_cast<unsigned>(pcm.channels));
            return true;
        }
        at += 8 + chunk + (chunk & 1);
    }
    return false;
}

// What plays in place of a sound that cannot be found, unless SND_NODEFAULT asks for
// silence: the system's own short chime, 200 ms of 880 Hz rising and falling in 10 ms.
const Pcm& DefaultSound()
{
    constexpr int rate = 44100;
    constexpr std::size_t frames = rate / 5, edge = rate / 100;
    static const std::vector<std::int16_t> samples = [] {
        std::vector<std::int16_t> chime(frames);
        for (std::size_t i = 0; i < frames; ++i) {
            const double envelope = std::min({1.0, static_cast<double>(i) / edge, static_cast<double>(frames - i) / edge});
            chime[i] = static_cast<std::int16_t>(6000 * envelope * std::sin(2 * M_PI * 880 * static_cast<double>(i) / rate));
        }
        return chime;
    }();
    static const Pcm pcm{samples.data(), frames, 1, rate};
    return pcm;
}

} // namespace

void ReleaseSound() { playing = {}; }

} // namespace platform

using namespace platform;

BOOL PlaySoundA(LPCSTR sound, HMODULE module, DWORD flags)
{
    // Asked first, so that every call is seen, also one that only stops or is refused.
    const bool failing = Failing("PlaySoundA");
    if (!sound || (flags & SND_PURGE)) {
        Stop();
        return TRUE;
    }
    // A sound that plays until it is stopped cannot hold its caller until it ends.
    if ((flags & SND_LOOP) && !(flags & SND_ASYNC)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if ((flags & SND_NOSTOP) && IsPlaying())
        return FALSE;
    // Only the program's own WAVE resources are played here.
    Pcm pcm;
    if ((flags & SND_RESOURCE) == SND_RESOURCE && !failing) {
        HRSRC found = FindResourceA(module, sound, "WAVE");
        HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
        const auto* data = loaded ? static_cast<const std::uint8_t*>(LockResource(loaded)) : nullptr;
        if (!data || !ParseWave(data, SizeofResource(module, found), pcm))
            pcm = {};
    }
    const bool found = pcm.samples != nullptr;
    Stop();
    if (!found && (flags & SND_NODEFAULT))
        return FALSE;
    const bool loop = found && (flags & SND_LOOP);
    const Pcm& played = found ? pcm : DefaultSound();
    backend::PlaySound(played.samples, played.frames, played.channels, played.rate, loop,
                       found ? sound : "SystemDefault");
    const auto durationMs = static_cast<std::uint32_t>(played.frames * 1000 / static_cast<std::size_t>(played.rate));
    playing = {true, loop, backend::NowMs(), durationMs};
    // Without SND_ASYNC the call returns once the sound has played.
    if (!(flags & SND_ASYNC))
        BlockThread(durationMs);
    return found ? TRUE : FALSE;
}
