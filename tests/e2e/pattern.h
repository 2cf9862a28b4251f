// The known background of the end-to-end runs, which the driver lays on the screen and the
// checks expect under every stamp: red rises from left to right, green falls from top to
// bottom, and blue alternates in 32-pixel squares, so that every stamp changes it visibly.
#pragma once

#include <algorithm>
#include <array>

inline std::array<unsigned, 3> PatternPixel(int x, int y, int width, int height)
{
    return {static_cast<unsigned>(40 + x * 180 / std::max(1, width - 1)),
            static_cast<unsigned>(220 - y * 180 / std::max(1, height - 1)), ((x / 32 + y / 32) % 2) ? 200u : 70u};
}
