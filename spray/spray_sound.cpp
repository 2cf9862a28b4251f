#include "spray/spray_sound.h"
#include "app/app_state.h"

void PlayFadeInCue()
{
    if (appState.muted == 0)
        PlaySoundA("IDW_FADEIN", nullptr, SND_RESOURCE | SND_NOSTOP | SND_NODEFAULT | SND_ASYNC);
}

void RequestSprayLoop()
{
    if (appState.muted == 0)
        PlaySoundA("IDW_SPRAY", nullptr, SND_RESOURCE | SND_NOSTOP | SND_LOOP | SND_NODEFAULT | SND_ASYNC);
}

void PlayFadeOutCue()
{
    if (appState.muted != 0)
        return;
    PlaySoundA(nullptr, nullptr, SND_NODEFAULT);
    PlaySoundA("IDW_FADEOUT", nullptr, SND_RESOURCE | SND_NODEFAULT | SND_ASYNC);
}

void ToggleMute()
{
    appState.muted = appState.muted == 0 ? 1 : 0;
    if (appState.muted == 1)
        PlaySoundA(nullptr, nullptr, SND_PURGE);
}
