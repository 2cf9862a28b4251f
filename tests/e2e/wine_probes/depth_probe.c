/* What a Win32 implementation reports of the display's depth and of the bitmaps compatible
 * with it: prints BITSPIXEL, then the bits per pixel and the byte count of GetBitmapBits for a
 * 32x32 bitmap made by CreateCompatibleBitmap and by CreateDIBitmap from a 24-bit DIB, then
 * the first pixel's bytes after SetPixel with pure red and pure green. On a 16-bit display
 * Windows' bitmaps hold the display's own 5-6-5 words: red 00 F8, green E0 07. */
#include <windows.h>
#include <stdio.h>

static void Report(const char* name, HBITMAP bitmap)
{
    static BYTE bits[4 * 32 * 32];
    BITMAP info;
    GetObjectA(bitmap, sizeof info, &info);
    printf("%s %d bits, GetBitmapBits %ld bytes", name, info.bmBitsPixel, GetBitmapBits(bitmap, sizeof bits, bits));
    HDC memory = CreateCompatibleDC(NULL);
    HGDIOBJ old = SelectObject(memory, bitmap);
    const COLORREF colors[2] = {RGB(255, 0, 0), RGB(0, 255, 0)};
    for (int i = 0; i < 2; ++i) {
        SetPixel(memory, 0, 0, colors[i]);
        GdiFlush();
        GetBitmapBits(bitmap, sizeof bits, bits);
        printf(", %s %02X %02X %02X %02X", i == 0 ? "red" : "green", bits[0], bits[1], bits[2], bits[3]);
    }
    printf("\n");
    SelectObject(memory, old);
    DeleteDC(memory);
}

int main(void)
{
    static BYTE pixels[32 * 32 * 3];
    BITMAPINFOHEADER header = {sizeof header, 32, 32, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    HDC screen = GetDC(NULL);
    printf("BITSPIXEL %d\n", GetDeviceCaps(screen, BITSPIXEL));
    HBITMAP compatible = CreateCompatibleBitmap(screen, 32, 32);
    HBITMAP fromDib = CreateDIBitmap(screen, &header, CBM_INIT, pixels, (BITMAPINFO*)&header, DIB_RGB_COLORS);
    Report("CreateCompatibleBitmap", compatible);
    Report("CreateDIBitmap", fromDib);
    DeleteObject(compatible);
    DeleteObject(fromDib);
    ReleaseDC(NULL, screen);
    return 0;
}
