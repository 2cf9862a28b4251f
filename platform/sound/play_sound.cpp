// PlaySoundA over the backend's PCM sink: named WAVE resources of the program, one sound at
// a time, with the asynchronous, looping, no-stop and purge rules the system applies.
#include "internal.h"

#include <cstring>
#include <string>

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
    if ((flags & SND_NOSTOP) && IsPlaying())
        return FALSE;
    // Only the program's own WAVE resources are played here.
    if ((flags & SND_RESOURCE) != SND_RESOURCE || failing) {
        Stop();
        return FALSE;
    }
    HRSRC found = FindResourceA(module, sound, "WAVE");
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    const auto* data = loaded ? static_cast<const std::uint8_t*>(LockResource(loaded)) : nullptr;
    Pcm pcm;
    if (!data || !ParseWave(data, SizeofResource(module, found), pcm)) {
        // With SND_NODEFAULT a missing sound is silence; there is no default sound to play.
        Stop();
        return FALSE;
    }
    Stop();
    const bool loop = flags & SND_LOOP;
    backend::PlaySound(pcm.samples, pcm.frames, pcm.channels, pcm.rate, loop, sound);
    playing = {true, loop, backend::NowMs(),
               static_cast<std::uint32_t>(pcm.frames * 1000 / static_cast<std::size_t>(pcm.rate))};
    return TRUE;
}
