// The nozzle stamp and the rows that spray it: press, release, timer ticks, mouse moves,
// and the "+" and "-" sizes.
#pragma once

#include "display/win32.h"

#include <cstdint>

constexpr UINT_PTR sprayTimerId = 1;

std::int32_t SprayStamp(HDC target);
void SprayStep();
void SprayButtonDown(HWND window);
void SprayButtonUp(HWND window);
void NextLargerNozzle();
void NextSmallerNozzle();
