// The three spray cues and the "m" row.
#pragma once

void PlayFadeInCue();
void RequestSprayLoop();
void PlayFadeOutCue();
void ToggleMute();
