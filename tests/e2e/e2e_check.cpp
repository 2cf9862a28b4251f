// What the end-to-end scenarios expect, computed from the program's own resources and compared
// with what the X server shows, the program wrote or the sound device received. One command a
// run; exit code 0 when the comparison holds, 1 when not (with the reason on stdout), 2 on a
// bad command or an unreadable file.
//
//   background DEPTH AREA.ppm X,Y
//       AREA shows the known background (pattern.h) at X,Y of a screen of E2E_SIZE
//       (WIDTHxHEIGHT in the environment; 1024x768 without it).
//   stamp DEPTH MASK.bmp RRGGBB BEFORE.ppm AFTER.ppm
//       AFTER is BEFORE with one stamp of the mask in that color blended in: both areas are
//       the stamp's square with a margin of 2 pixels, which must stay unchanged.
//   stamp-to-edge DEPTH MASK.bmp RRGGBB BEFORE.ppm AFTER.ppm
//       the same where the screen's right edge cuts the square: the areas are its left part.
//   count DEPTH MASK.bmp RRGGBB BEFORE.ppm AFTER.ppm [copy]
//       prints how many stamps at one spot turn BEFORE into AFTER; fails when no number does.
//       With "copy" the stamps blend on a copy of the screen that keeps 8 bits a channel, as
//       the Windows build draws where the system composes, and only the last is cut to the
//       screen's steps.
//   same DEPTH A.ppm B.ppm
//       two screenshots of one scenario agree within 2 levels a channel.
//   same-except DEPTH A.ppm B.ppm X,Y,W,H
//       the same, but for that rectangle.
//   uniform A.ppm RRGGBB
//       every pixel of A is that color, within 2 levels a channel.
//   cursor-mask IMAGE.pam MIRRORED RESOURCES
//       the pointer image is opaque exactly where the can's mask is, mirrored or not.
//   cursor DEPTH IMAGE.pam RRGGBB MIRRORED RESOURCES
//       the opaque pixels of the pointer image are the spray can's picture in that color.
//   settings FILE [OFFSET=BYTE ...]
//       FILE holds the bytes of a first start's settings, with the given bytes changed.
//   sound RAW FADEIN.wav SPRAY.wav FADEOUT.wav
//       RAW (signed 16-bit mono at 44100 Hz) plays the fade-in, then the loop, then the
//       fade-out, and nothing after it; prints where each begins.
//   conversions FILE
//       every line of FILE, "rgb R G B hls H S L" or "hls H S L rgb R G B" (hue, saturation,
//       luminosity), is what the dialog's own conversion makes of the first half; prints each
//       line where it is not, with what ours makes of it.
//   debuglink LINK DEBUG
//       LINK, the contents of an executable's .gnu_debuglink section, names the file DEBUG
//       (its name without the folder) and carries its CRC-32.
//   record FIFO RAW SECONDS
//       copies what a program plays into FIFO (through ALSA's file plugin) to RAW, taking
//       it no faster than a sound card would, so that the player keeps real time; ends
//       after SECONDS or on SIGTERM.
//
// Depth 16 screens keep 5, 6 and 5 bits of red, green and blue. "Within 2 levels" means
// within 2 of 255 before the server dropped the low bits, so at depth 16 a channel may land on
// either neighbouring step of a value that lies within 2 of the expected one.
#include "dialogs/color_conversion.h"
#include "tests/e2e/pattern.h"
#include "tests/unit/settings_bytes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

struct Image {
    int width = 0;
    int height = 0;
    int channels = 3;
    std::vector<std::uint8_t> data; // top row first
    const std::uint8_t* At(int x, int y) const { return &data[static_cast<std::size_t>((y * width + x) * channels)]; }
};

std::vector<std::uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

[[noreturn]] void Unreadable(const std::string& path)
{
    std::printf("cannot read %s\n", path.c_str());
    std::exit(2);
}

// PPM (P6) and PAM (P7) as the driver writes them: the header's words, then the samples.
Image ReadNetpbm(const std::string& path)
{
    const std::vector<std::uint8_t> bytes = ReadBytes(path);
    const std::string text(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(bytes.size(), 200)));
    Image image;
    std::size_t headerEnd = 0;
    if (text.rfind("P6\n", 0) == 0) {
        int maxval = 0, consumed = 0;
        if (std::sscanf(text.c_str(), "P6\n%d %d\n%d\n%n", &image.width, &image.height, &maxval, &consumed) < 3)
            Unreadable(path);
        headerEnd = static_cast<std::size_t>(consumed);
    } else if (text.rfind("P7\n", 0) == 0) {
        const std::size_t end = text.find("ENDHDR\n");
        if (end == std::string::npos ||
            std::sscanf(text.c_str(), "P7\nWIDTH %d\nHEIGHT %d\nDEPTH %d", &image.width, &image.height, &image.channels) < 3)
            Unreadable(path);
        headerEnd = end + 7;
    } else {
        Unreadable(path);
    }
    const std::size_t size = static_cast<std::size_t>(image.width * image.height * image.channels);
    if (bytes.size() < headerEnd + size)
        Unreadable(path);
    image.data.assign(bytes.begin() + static_cast<std::ptrdiff_t>(headerEnd),
                      bytes.begin() + static_cast<std::ptrdiff_t>(headerEnd + size));
    return image;
}

std::uint32_t Little(const std::vector<std::uint8_t>& b, std::size_t at, int size)
{
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | b[at + static_cast<std::size_t>(i)];
    return value;
}

// A bitmap file of 1, 24 or 32 bits a pixel as red, green, blue, top row first.
Image ReadBmp(const std::string& path)
{
    const std::vector<std::uint8_t> b = ReadBytes(path);
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M')
        Unreadable(path);
    const std::size_t bits = Little(b, 10, 4), header = Little(b, 14, 4);
    Image image;
    image.width = static_cast<int>(Little(b, 18, 4));
    const int height = static_cast<int>(Little(b, 22, 4));
    image.height = std::abs(height);
    const int depth = static_cast<int>(Little(b, 28, 2));
    const std::size_t rowBytes = static_cast<std::size_t>((image.width * depth + 31) / 32 * 4);
    if (b.size() < bits + rowBytes * static_cast<std::size_t>(image.height))
        Unreadable(path);
    for (int y = 0; y < image.height; ++y) {
        const std::size_t row = bits + rowBytes * static_cast<std::size_t>(height > 0 ? image.height - 1 - y : y);
        for (int x = 0; x < image.width; ++x) {
            std::size_t p = 0;
            if (depth == 1)
                p = 14 + header + 4 * ((b[row + static_cast<std::size_t>(x / 8)] >> (7 - x % 8)) & 1);
            else
                p = row + static_cast<std::size_t>(x * depth / 8);
            image.data.insert(image.data.end(), {b[p + 2], b[p + 1], b[p]});
        }
    }
    return image;
}

// The bits a channel keeps at a depth: red, green, blue.
std::array<int, 3> ChannelBits(int depth)
{
    return depth == 16 ? std::array<int, 3>{5, 6, 5} : std::array<int, 3>{8, 8, 8};
}

unsigned Widen(unsigned level, int bits)
{
    if (bits == 8)
        return level;
    unsigned value = level << (8 - bits);
    for (int filled = bits; filled < 8; filled += bits)
        value |= value >> bits;
    return value & 0xFF;
}

// The server's step for an 8-bit value, dropping the low bits.
unsigned Step(double value, int bits)
{
    return static_cast<unsigned>(std::clamp(value, 0.0, 255.0)) >> (8 - bits);
}

// How far a channel may be off, in steps of the screen beyond the usual 2 levels: nothing, or
// what a difference of Wine's that its probe showed may change (green16: a 16-bit bitmap keeps
// 5 bits of green, so a nozzle mask's green lands up to one 6-bit step apart; red and blue
// keep the usual 2).
using Slack = std::array<unsigned, 3>;
constexpr Slack exact{0, 0, 0};
constexpr Slack green16{0, 1, 0};

// Whether a shown channel is within 2 of the exact value, before the server dropped bits, or
// within that and `slack` steps more.
bool Near(unsigned shown, double exact, int bits, unsigned slack = 0)
{
    const unsigned step = shown >> (8 - bits);
    const unsigned low = Step(exact - 2, bits);
    const unsigned high = Step(std::ceil(exact + 2), bits);
    const unsigned rounded = static_cast<unsigned>(std::lround(std::clamp(exact, 0.0, 255.0) * ((1 << bits) - 1) / 255.0));
    return step + slack >= std::min(low, rounded) && step <= std::max(high, rounded) + slack;
}

struct Color {
    unsigned r, g, b;
};

Color ParseColor(const char* text)
{
    const unsigned long value = std::strtoul(text, nullptr, 16);
    return {static_cast<unsigned>(value >> 16 & 0xFF), static_cast<unsigned>(value >> 8 & 0xFF),
            static_cast<unsigned>(value & 0xFF)};
}

// One stamp as the program makes it at a depth: the mask's channels as the display keeps
// them, the color scaled by them, the red one as alpha; row r of the mask lands on row n-1-r.
// Where Wine's bitmaps keep 5 bits of green the mask's green keeps that many.
struct StampPixel {
    double color[3];
    double alpha;
};

std::vector<StampPixel> Stamp(const Image& mask, int depth, Color color, bool fiveBitGreen = false)
{
    std::array<int, 3> bits = ChannelBits(depth);
    if (fiveBitGreen)
        bits[1] = 5;
    const unsigned tint[3] = {color.r, color.g, color.b};
    std::vector<StampPixel> stamp(static_cast<std::size_t>(mask.width * mask.height));
    for (int y = 0; y < mask.height; ++y)
        for (int x = 0; x < mask.width; ++x) {
            const std::uint8_t* m = mask.At(x, mask.height - 1 - y);
            StampPixel& s = stamp[static_cast<std::size_t>(y * mask.width + x)];
            for (int c = 0; c < 3; ++c) {
                const unsigned kept = (m[c] >> (8 - bits[c])) * 255u / ((1u << bits[c]) - 1);
                s.color[c] = kept * tint[c] / 255;
                if (c == 0)
                    s.alpha = kept;
            }
        }
    return stamp;
}

constexpr int margin = 2;

bool SameSize(const Image& a, const Image& b)
{
    if (a.width == b.width && a.height == b.height)
        return true;
    std::printf("the areas differ in size: %dx%d and %dx%d\n", a.width, a.height, b.width, b.height);
    return false;
}

// The area BEFORE with `stamps` stamps of `stamp` (n x n) at one spot, with its margin, exact
// channel by channel; outside the stamp, BEFORE as it is. Each stamp reads what the last one
// left, in the screen's own steps, or, on an 8-bit copy, as the last one left it.
struct Stamped {
    int n;
    std::vector<double> values; // BEFORE's channels, in its order
    bool Inside(int x, int y) const { return x >= margin && y >= margin && x < n + margin && y < n + margin; }
};

Stamped Stamps(const std::vector<StampPixel>& stamp, int n, int depth, const Image& before, int stamps,
               bool onACopy = false)
{
    const std::array<int, 3> bits = ChannelBits(depth);
    Stamped result{n, {}};
    for (int y = 0; y < before.height; ++y)
        for (int x = 0; x < before.width; ++x)
            for (int c = 0; c < 3; ++c) {
                double value = before.At(x, y)[c];
                if (result.Inside(x, y)) {
                    const StampPixel& s = stamp[static_cast<std::size_t>((y - margin) * n + x - margin)];
                    // The blend rounds its product to the nearest level.
                    for (int i = 0; i < stamps; ++i) {
                        value = std::min(255.0, s.color[c] + std::round(value * (255 - s.alpha) / 255));
                        if (i + 1 < stamps && !onACopy)
                            value = Widen(Step(value, bits[c]), bits[c]);
                    }
                }
                result.values.push_back(value);
            }
    return result;
}

// AFTER against the stamped area: the number of channels off, inside the stamp by more than
// the tolerance and its slack, outside it at all.
int Mismatches(const Stamped& expected, int depth, const Image& after, bool report, Slack slack = exact)
{
    const std::array<int, 3> bits = ChannelBits(depth);
    int off = 0;
    for (int y = 0; y < after.height; ++y)
        for (int x = 0; x < after.width; ++x)
            for (int c = 0; c < 3; ++c) {
                const double value = expected.values[static_cast<std::size_t>((y * after.width + x) * 3 + c)];
                const unsigned shown = after.At(x, y)[c];
                const bool good = expected.Inside(x, y) ? Near(shown, value, bits[c], slack[c]) : shown == value;
                if (!good && report && off < 5)
                    std::printf("pixel %d,%d channel %c: %u, expected %.1f\n", x - margin, y - margin, "RGB"[c], shown,
                                value);
                off += good ? 0 : 1;
            }
    return off;
}

int StampMismatches(const Image& mask, int depth, Color color, const Image& before, const Image& after, int stamps,
                    bool report, bool onACopy = false)
{
    return Mismatches(Stamps(Stamp(mask, depth, color), mask.width, depth, before, stamps, onACopy), depth, after,
                      report);
}

// The area as the screen would show the exact values: each channel cut to the screen's step.
Image Shown(const Stamped& stamped, const Image& like, int depth)
{
    const std::array<int, 3> bits = ChannelBits(depth);
    Image image = like;
    for (std::size_t i = 0; i < image.data.size(); ++i)
        image.data[i] = static_cast<std::uint8_t>(Widen(Step(stamped.values[i], bits[i % 3]), bits[i % 3]));
    return image;
}

// Whether the area at left,top shows the known background.
bool IsPattern(int depth, const Image& area, int left, int top)
{
    int screenWidth = 1024, screenHeight = 768;
    if (const char* size = std::getenv("E2E_SIZE"))
        std::sscanf(size, "%dx%d", &screenWidth, &screenHeight);
    const std::array<int, 3> bits = ChannelBits(depth);
    for (int y = 0; y < area.height; ++y)
        for (int x = 0; x < area.width; ++x) {
            const std::array<unsigned, 3> expected = PatternPixel(left + x, top + y, screenWidth, screenHeight);
            for (int c = 0; c < 3; ++c)
                if (!Near(area.At(x, y)[c], Widen(Step(expected[c], bits[c]), bits[c]), bits[c])) {
                    std::printf("the area before the stamp is not the background: pixel %d,%d is %02X%02X%02X\n",
                                left + x, top + y, area.At(x, y)[0], area.At(x, y)[1], area.At(x, y)[2]);
                    return false;
                }
        }
    return true;
}

int CheckBackground(char** argv)
{
    const Image area = ReadNetpbm(argv[1]);
    int left = 0, top = 0;
    std::sscanf(argv[2], "%d,%d", &left, &top);
    return IsPattern(std::atoi(argv[0]), area, left, top) ? 0 : 1;
}

// Where a check is told of green16, a difference of Wine's that this run's probe showed: the
// exit code is 3 when the areas agree only within what the difference may change (an expected
// failure), 4 when they agree as on Windows although the difference should have shown (the
// mark does not fit), 1 when they differ beyond it.
constexpr int agree = 0, disagree = 1, onlyWithinTheDifference = 3, theDifferenceDidNotShow = 4;

bool ToldGreen16(const char* word) { return word && std::string(word) == "green16"; }

int CheckStamp(char** argv, bool toTheEdge = false)
{
    const int depth = std::atoi(argv[0]);
    const Image mask = ReadBmp(argv[1]);
    const Color color = ParseColor(argv[2]);
    const Image before = ReadNetpbm(argv[3]), after = ReadNetpbm(argv[4]);
    const bool toldGreen16 = ToldGreen16(argv[5]);
    if (!SameSize(before, after))
        return disagree;
    const bool cut = toTheEdge && before.width > margin && before.width < mask.width + 2 * margin;
    if ((before.width != mask.width + 2 * margin && !cut) || before.height != mask.height + 2 * margin) {
        std::printf("the areas are not the stamp's square with a margin of %d%s\n", margin,
                    toTheEdge ? ", cut on the right" : "");
        return disagree;
    }
    const Stamped onWindows = Stamps(Stamp(mask, depth, color), mask.width, depth, before, 1);
    const int off = Mismatches(onWindows, depth, after, !toldGreen16);
    if (!toldGreen16) {
        if (off == 0)
            return agree;
        std::printf("%d channels differ from one stamp\n", off);
        return disagree;
    }
    // Whether the mask's 5-bit green moves this stamp past the tolerance anywhere at all.
    const Stamped onWine = Stamps(Stamp(mask, depth, color, true), mask.width, depth, before, 1);
    const bool shows = Mismatches(onWindows, depth, Shown(onWine, after, depth), false) != 0;
    if (off == 0) {
        if (!shows)
            return agree;
        std::printf("the stamp is as on Windows, where the mask's 5-bit green would show\n");
        return theDifferenceDidNotShow;
    }
    const int beyond = Mismatches(onWindows, depth, after, true, green16);
    if (beyond != 0 || !shows) {
        std::printf(shows ? "%d channels differ from one stamp beyond one 6-bit step of green\n"
                          : "%d channels differ from one stamp, where the mask's 5-bit green changes nothing\n",
                    shows ? beyond : off);
        return disagree;
    }
    std::printf("%d channels differ from one stamp, within one 6-bit step of green\n", off);
    return onlyWithinTheDifference;
}

// The number of stamps that explains AFTER best; more than one stamp rounds differently on
// different blends, so the best fit may be off by a few channels.
int CountStamps(char** argv)
{
    const int depth = std::atoi(argv[0]);
    const Image mask = ReadBmp(argv[1]);
    const Color color = ParseColor(argv[2]);
    const Image before = ReadNetpbm(argv[3]), after = ReadNetpbm(argv[4]);
    const bool onACopy = argv[5] && std::string(argv[5]) == "copy";
    if (!SameSize(before, after))
        return 1;
    int best = 0, fewest = 1 << 30;
    for (int stamps = 0; stamps <= 60; ++stamps) {
        const int off = StampMismatches(mask, depth, color, before, after, stamps, false, onACopy);
        if (off < fewest) {
            fewest = off;
            best = stamps;
        }
    }
    const int channels = mask.width * mask.height * 3;
    std::printf("%d\n", best);
    if (fewest * 20 > channels) {
        std::printf("no number of stamps explains the area: %d of %d channels off at best\n", fewest, channels);
        return 1;
    }
    return 0;
}

// A and B within 2 levels, but for the rectangle "X,Y,W,H" when one is given; told of green16,
// green within one 6-bit step more.
int CheckSame(const Image& a, const Image& b, int depth, const char* except, bool toldGreen16)
{
    const std::array<int, 3> bits = ChannelBits(depth);
    if (!SameSize(a, b))
        return disagree;
    int left = 0, top = 0, width = 0, height = 0;
    if (except && std::sscanf(except, "%d,%d,%d,%d", &left, &top, &width, &height) != 4)
        return 2;
    int off = 0, beyond = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            for (int c = 0; c < 3; ++c) {
                if (x >= left && x < left + width && y >= top && y < top + height)
                    continue;
                if (Near(b.At(x, y)[c], a.At(x, y)[c], bits[c]))
                    continue;
                ++off;
                if (toldGreen16 && Near(b.At(x, y)[c], a.At(x, y)[c], bits[c], green16[c]))
                    continue;
                if (beyond < 5)
                    std::printf("pixel %d,%d channel %c: %u and %u\n", x, y, "RGB"[c], a.At(x, y)[c], b.At(x, y)[c]);
                ++beyond;
            }
    if (toldGreen16 && off == 0) {
        std::printf("the areas agree as on Windows, where Wine's 5-bit green would show\n");
        return theDifferenceDidNotShow;
    }
    if (beyond != 0) {
        std::printf(toldGreen16 ? "%d channels differ beyond one 6-bit step of green\n" : "%d channels differ\n", beyond);
        return disagree;
    }
    if (off == 0)
        return agree;
    std::printf("%d channels differ, within one 6-bit step of green\n", off);
    return onlyWithinTheDifference;
}

int CheckUniform(char** argv)
{
    const Image a = ReadNetpbm(argv[0]);
    const Color color = ParseColor(argv[1]);
    const unsigned levels[3] = {color.r, color.g, color.b};
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            for (int c = 0; c < 3; ++c)
                if (std::abs(static_cast<int>(a.At(x, y)[c]) - static_cast<int>(levels[c])) > 2) {
                    std::printf("pixel %d,%d is %02X%02X%02X\n", x, y, a.At(x, y)[0], a.At(x, y)[1], a.At(x, y)[2]);
                    return 1;
                }
    return 0;
}

// The can of the mask and picture resources, mirrored left to right or not: opaque where the
// mask is black, clear where it is white; with a color, the opaque pixels are the picture's,
// key red in the color as the screen keeps it. Without one only the opacity is compared.
int CheckCursor(const Image& shown, int depth, const Color* color, bool mirrored, const std::string& resources)
{
    const std::array<int, 3> bits = ChannelBits(depth);
    const bool light = color && (color->r > 128 || color->g > 128 || color->b > 128);
    const Image mask = ReadBmp(resources + "/can_mask.bmp");
    const Image picture = ReadBmp(resources + (light ? "/can_plain.bmp" : "/can_outlined.bmp"));
    if (shown.width != mask.width || shown.height != mask.height || shown.channels != 4) {
        std::printf("the pointer image is %dx%d, not the can's %dx%d\n", shown.width, shown.height, mask.width,
                    mask.height);
        return 1;
    }
    int off = 0;
    for (int y = 0; y < mask.height; ++y)
        for (int x = 0; x < mask.width; ++x) {
            const int from = mirrored ? mask.width - 1 - x : x;
            const bool opaque = mask.At(from, y)[0] == 0;
            const std::uint8_t* p = picture.At(from, y);
            const bool key = p[0] == 255 && p[1] == 0 && p[2] == 0;
            const std::uint8_t* s = shown.At(x, y);
            bool good = s[3] == (opaque ? 255 : 0);
            if (color && opaque) {
                const unsigned tint[3] = {color->r, color->g, color->b};
                good = true;
                for (int c = 0; c < 3 && good; ++c)
                    good = Near(s[c], key ? Widen(Step(tint[c], bits[c]), bits[c]) : p[c], bits[c]);
            } else if (color) {
                good = true;
            }
            if (!good && off < 5)
                std::printf("pixel %d,%d: %02X%02X%02X alpha %u, expected %s\n", x, y, s[0], s[1], s[2], s[3],
                            !opaque ? "clear" : !color ? "opaque" : key ? "the color" : "the picture");
            off += good ? 0 : 1;
        }
    if (off != 0) {
        std::printf("%d pixels differ from the can\n", off);
        return 1;
    }
    return 0;
}

int CheckSettings(int argc, char** argv)
{
    const std::vector<std::uint8_t> written = ReadBytes(argv[0]);
    std::vector<std::uint8_t> expected = settings_bytes::FirstStartFile();
    for (int i = 1; i < argc; ++i) {
        unsigned offset = 0, value = 0;
        if (std::sscanf(argv[i], "%u=%x", &offset, &value) != 2 || offset >= expected.size()) {
            std::printf("bad change %s\n", argv[i]);
            return 2;
        }
        expected[offset] = static_cast<std::uint8_t>(value);
    }
    if (written == expected)
        return 0;
    std::printf("%zu bytes, expected %zu", written.size(), expected.size());
    for (std::size_t i = 0; i < std::min(written.size(), expected.size()); ++i)
        if (written[i] != expected[i]) {
            std::printf("; first difference at %zu: %02X, expected %02X", i, written[i], expected[i]);
            break;
        }
    std::printf("\n");
    return 1;
}

std::vector<std::int16_t> Samples(const std::vector<std::uint8_t>& bytes, std::size_t from)
{
    std::vector<std::int16_t> samples;
    for (std::size_t i = from; i + 1 < bytes.size(); i += 2)
        samples.push_back(static_cast<std::int16_t>(bytes[i] | bytes[i + 1] << 8));
    return samples;
}

constexpr int sampleRate = 44100;
constexpr int sampleTolerance = 2;
constexpr std::size_t probeFrames = 64;
constexpr std::size_t deviceTail = sampleRate / 20;

bool SamplesMatch(const std::vector<std::int16_t>& out, std::size_t at, const std::vector<std::int16_t>& cue,
                  std::size_t from, std::size_t count)
{
    if (at + count > out.size() || from + count > cue.size())
        return false;
    for (std::size_t i = 0; i < count; ++i)
        if (std::abs(out[at + i] - cue[from + i]) > sampleTolerance)
            return false;
    return true;
}

// The first place at or after `from` where the cue's first samples play.
std::size_t FindCue(const std::vector<std::int16_t>& out, std::size_t from, const std::vector<std::int16_t>& cue)
{
    for (std::size_t at = from; at + probeFrames <= out.size(); ++at)
        if (SamplesMatch(out, at, cue, 0, probeFrames))
            return at;
    return out.size();
}

// How many of the cue's samples play from `at` on, repeating it when it loops.
std::size_t PlayedFrames(const std::vector<std::int16_t>& out, std::size_t at, const std::vector<std::int16_t>& cue,
                         bool loop)
{
    std::size_t played = 0;
    while (at + played < out.size() && std::abs(out[at + played] - cue[played % cue.size()]) <= sampleTolerance &&
           (loop || played < cue.size()))
        ++played;
    return played;
}

double Ms(std::size_t frames) { return frames * 1000.0 / sampleRate; }

int CheckSound(char** argv)
{
    const std::vector<std::int16_t> out = Samples(ReadBytes(argv[0]), 0);
    const std::vector<std::int16_t> fadeIn = Samples(ReadBytes(argv[1]), 44);
    const std::vector<std::int16_t> loop = Samples(ReadBytes(argv[2]), 44);
    const std::vector<std::int16_t> fadeOut = Samples(ReadBytes(argv[3]), 44);
    if (fadeIn.empty() || loop.empty() || fadeOut.empty())
        Unreadable("the sounds");
    const std::size_t inAt = FindCue(out, 0, fadeIn);
    if (inAt == out.size()) {
        std::printf("no fade-in among %zu frames\n", out.size());
        return 1;
    }
    const std::size_t inFrames = PlayedFrames(out, inAt, fadeIn, false);
    const std::size_t loopAt = FindCue(out, inAt + inFrames, loop);
    if (loopAt == out.size()) {
        std::printf("no loop after the fade-in\n");
        return 1;
    }
    const std::size_t loopFrames = PlayedFrames(out, loopAt, loop, true);
    const std::size_t outAt = FindCue(out, loopAt + loopFrames, fadeOut);
    if (outAt == out.size()) {
        std::printf("no fade-out after the loop\n");
        return 1;
    }
    const std::size_t outFrames = PlayedFrames(out, outAt, fadeOut, false);
    const auto after = std::find_if(out.begin() + static_cast<std::ptrdiff_t>(outAt + outFrames), out.end(),
                                    [](std::int16_t sample) { return std::abs(sample) > sampleTolerance; });
    std::printf("fade-in %zu of %zu frames at %.0f ms; loop %.2f times from %.0f ms; fade-out %zu of %zu frames at "
                "%.0f ms\n",
                inFrames, fadeIn.size(), Ms(inAt), static_cast<double>(loopFrames) / loop.size(), Ms(loopAt),
                outFrames, fadeOut.size(), Ms(outAt));
    // The device may still hold the fade-out's last few milliseconds when the program ends.
    if (inFrames != fadeIn.size() || outFrames + deviceTail < fadeOut.size() || loopFrames < loop.size()) {
        std::printf("a cue did not play whole\n");
        return 1;
    }
    if (after != out.end()) {
        std::printf("something plays after the fade-out, at %.0f ms\n", Ms(static_cast<std::size_t>(after - out.begin())));
        return 1;
    }
    return 0;
}

volatile std::sig_atomic_t stopRecording = 0;

void StopRecording(int) { stopRecording = 1; }

// ALSA's file plugin writes as fast as the program hands it samples, and the null device
// behind it takes them at once. A pipe of one page, drained at 44100 frames a second, makes
// the write block as a sound card would. Opened for reading and writing, the pipe never
// reaches its end while the players come and go.
int Record(char** argv)
{
    const int fifo = open(argv[0], O_RDWR);
    std::FILE* out = std::fopen(argv[1], "wb");
    if (fifo < 0 || !out)
        Unreadable(fifo < 0 ? argv[0] : argv[1]);
    fcntl(fifo, F_SETPIPE_SZ, 65536);
    std::signal(SIGTERM, StopRecording);
    // A bucket of bytes that fills at the card's rate and holds one page, so that a player
    // that paused cannot catch up faster than real time.
    constexpr double bytesPerSecond = sampleRate * 2.0;
    constexpr double bucketSize = 4096;
    auto last = std::chrono::steady_clock::now();
    const auto end = last + std::chrono::seconds(std::atoi(argv[2]));
    double bucket = 0;
    std::vector<char> buffer(4096);
    while (!stopRecording && last < end) {
        usleep(2000);
        const auto now = std::chrono::steady_clock::now();
        bucket = std::min(bucketSize, bucket + std::chrono::duration<double>(now - last).count() * bytesPerSecond);
        last = now;
        pollfd ready{fifo, POLLIN, 0};
        if (bucket < 2 || poll(&ready, 1, 0) <= 0)
            continue;
        const ssize_t got = read(fifo, buffer.data(), static_cast<std::size_t>(bucket) & ~std::size_t{1});
        if (got > 0) {
            std::fwrite(buffer.data(), 1, static_cast<std::size_t>(got), out);
            std::fflush(out);
            bucket -= static_cast<double>(got);
        }
    }
    std::fclose(out);
    close(fifo);
    return 0;
}

int CheckConversions(char** argv)
{
    std::ifstream lines(argv[0]);
    if (!lines)
        Unreadable(argv[0]);
    int differing = 0, read = 0;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string from, to;
        int a = 0, b = 0, c = 0, x = 0, y = 0, z = 0;
        if (!(fields >> from >> a >> b >> c >> to >> x >> y >> z))
            continue;
        ++read;
        int ours[3];
        if (from == "rgb") {
            const dialogs::Hls hls = dialogs::RgbToHls(RGB(static_cast<BYTE>(a), static_cast<BYTE>(b), static_cast<BYTE>(c)));
            ours[0] = hls.hue, ours[1] = hls.saturation, ours[2] = hls.luminosity;
        } else {
            const COLORREF color = dialogs::HlsToRgb({a, c, b});
            ours[0] = GetRValue(color), ours[1] = GetGValue(color), ours[2] = GetBValue(color);
        }
        if (ours[0] != x || ours[1] != y || ours[2] != z) {
            std::printf("%s; ours %s %d %d %d\n", line.c_str(), to.c_str(), ours[0], ours[1], ours[2]);
            ++differing;
        }
    }
    if (read == 0) {
        std::printf("no conversions in %s\n", argv[0]);
        return 1;
    }
    return differing == 0 ? 0 : 1;
}

} // namespace

// The CRC-32 that a debug link carries: the one of zlib and PNG.
std::uint32_t Crc32(const std::vector<std::uint8_t>& bytes)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const std::uint8_t byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// The section: the name, a zero byte, zeros to a multiple of four, then the CRC, little-endian.
int CheckDebugLink(char** argv)
{
    const std::vector<std::uint8_t> link = ReadBytes(argv[0]);
    const std::string path = argv[1];
    const std::string name = path.substr(path.find_last_of('/') + 1);
    const std::size_t crcAt = (name.size() + 1 + 3) / 4 * 4;
    const std::string linked(link.begin(), std::find(link.begin(), link.end(), 0));
    if (link.size() != crcAt + 4 || linked != name) {
        std::printf("the link names %s, not %s\n", linked.c_str(), name.c_str());
        return 1;
    }
    std::uint32_t carried = 0;
    for (int i = 3; i >= 0; --i)
        carried = carried << 8 | link[crcAt + static_cast<std::size_t>(i)];
    const std::uint32_t actual = Crc32(ReadBytes(path));
    if (carried != actual) {
        std::printf("the link carries CRC %08X, %s has %08X\n", carried, name.c_str(), actual);
        return 1;
    }
    return 0;
}

int main(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    const int count = argc - 2;
    if (command == "background" && count == 3)
        return CheckBackground(argv + 2);
    if (command == "stamp" && (count == 5 || (count == 6 && ToldGreen16(argv[7]))))
        return CheckStamp(argv + 2);
    if (command == "stamp-to-edge" && count == 5)
        return CheckStamp(argv + 2, true);
    if (command == "count" && (count == 5 || (count == 6 && std::string(argv[7]) == "copy")))
        return CountStamps(argv + 2);
    if (command == "same" && (count == 3 || (count == 4 && ToldGreen16(argv[5]))))
        return CheckSame(ReadNetpbm(argv[3]), ReadNetpbm(argv[4]), std::atoi(argv[2]), nullptr, count == 4);
    if (command == "same-except" && count == 4)
        return CheckSame(ReadNetpbm(argv[3]), ReadNetpbm(argv[4]), std::atoi(argv[2]), argv[5], false);
    if (command == "uniform" && count == 2)
        return CheckUniform(argv + 2);
    if (command == "cursor-mask" && count == 3)
        return CheckCursor(ReadNetpbm(argv[2]), 24, nullptr, std::atoi(argv[3]) != 0, argv[4]);
    if (command == "cursor" && count == 5) {
        const Color color = ParseColor(argv[4]);
        return CheckCursor(ReadNetpbm(argv[3]), std::atoi(argv[2]), &color, std::atoi(argv[5]) != 0, argv[6]);
    }
    if (command == "settings" && count >= 1)
        return CheckSettings(count, argv + 2);
    if (command == "sound" && count == 4)
        return CheckSound(argv + 2);
    if (command == "conversions" && count == 1)
        return CheckConversions(argv + 2);
    if (command == "debuglink" && count == 2)
        return CheckDebugLink(argv + 2);
    if (command == "record" && count == 3)
        return Record(argv + 2);
    std::fprintf(stderr, "e2e_check: bad command; see the top of tests/e2e/e2e_check.cpp\n");
    return 2;
}
