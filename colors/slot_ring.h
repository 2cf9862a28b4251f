// The ring of color slots: storing, selecting, stepping, and the digit-key and wheel rows.
#pragma once

#include "display/win32.h"

#include <cstdint>

// Names the last slot of the ring, the one the color dialog fills.
constexpr std::int32_t customSlotIndex = -1;

void StoreSlot(std::int32_t index, COLORREF color);
std::int32_t SelectSlot(std::int32_t index);
std::int32_t SelectNextSlot();
std::int32_t SelectPreviousSlot();

void DigitKeyDown(WPARAM virtualKey);
void DigitKeyUp(WPARAM virtualKey);
void WheelStep(WPARAM wParam);
