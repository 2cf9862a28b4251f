// The spray-can pointer, composed from the resource bitmaps in the current color.
#pragma once

#include "display/win32.h"

#include <cstdint>

HCURSOR BuildSprayCursor(COLORREF color);
HBITMAP LoadBitmapResource(HINSTANCE module, int resourceNumber, HPALETTE* palette);
HPALETTE CreatePaletteFromDib(const BITMAPINFO* packedDib, std::int32_t* entryCount);
std::int32_t ReplaceBitmapColor(HBITMAP bitmap, COLORREF from, COLORREF to);
std::int32_t MirrorCursorBitmap(HBITMAP bitmap);
HCURSOR CreateSprayCursor(HBITMAP color, HBITMAP mask, DWORD hotX, DWORD hotY);

// The "h" row: flip the can and show it again.
void ToggleMirror();
