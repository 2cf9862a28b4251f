// What the live desktop tells a program of its system: a Windows 7 without desktop
// composition, since the layer shows all drawing on the screen itself (and, under a compositing
// manager, composes its window itself); the window's pixels are the screen's where it lies.
#include "x11.h"

namespace backend {

System SystemInfo() { return {6, 1, 7601, true, false, false}; }

// 16-bit visuals of another layout are converted at the server's edge.
bool Screen555() { return false; }

bool ReadWindow(Rect area, std::uint8_t* pixels, std::ptrdiff_t stride) { return ReadScreen(area, pixels, stride); }

void WriteWindow(Rect area, const std::uint8_t* pixels, std::ptrdiff_t stride) { WriteScreen(area, pixels, stride); }

} // namespace backend
