// The color dialog over a frozen copy of the screen, and the paint row that restores it.
#pragma once

#include "display/win32.h"

constexpr const char* colorDialogTitle = "Spray Can Store";

void RunColorDialog(HWND window, WPARAM wParam, LPARAM lParam);
LRESULT PaintFromSnapshot(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
UINT_PTR CALLBACK ColorDialogHook(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
