// Draws Zorbatik's resource files: the spray-can cursor bitmaps, the nozzle
// masks, the three spray sounds and the program's icon; and, at build time, the same icon as
// PNG files for the desktop's icon theme. Every property the program relies on is checked, on
// the drawing and on the encoded bytes, before anything is written.
//
// Regenerate, from the repository root:
//   g++ -std=c++20 -O2 -Wall -Wextra -o /tmp/draw_resources resources/generator/draw_resources.cpp
//   /tmp/draw_resources resources
// Verify that the committed files are what this program draws:
//   /tmp/draw_resources --check resources
// The desktop's icons, zorbatik_SIDE.png for each side given (the build does this):
//   /tmp/draw_resources --icons OUTDIR 16 32 48

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <numeric>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

struct ResourceFile {
    std::string name;
    Bytes bytes;
};

[[noreturn]] void Fail(std::string_view file, std::string_view message)
{
    std::fprintf(stderr, "draw_resources: %.*s: %.*s\n", int(file.size()), file.data(),
                 int(message.size()), message.data());
    std::exit(1);
}

void Require(bool holds, std::string_view file, std::string_view property)
{
    if (!holds) Fail(file, std::string("not so: ") + std::string(property));
}

void RequireValue(long got, long expected, std::string_view file, std::string_view what)
{
    if (got != expected)
        Fail(file, std::string(what) + " is " + std::to_string(got) + ", expected " +
                       std::to_string(expected));
}

void RequireNear(double got, double expected, double tolerance, std::string_view file,
                 std::string_view what)
{
    if (std::fabs(got - expected) > tolerance * expected)
        Fail(file, std::string(what) + " is " + std::to_string(std::lround(got)) + ", expected about " +
                       std::to_string(std::lround(expected)));
}

// ---------------------------------------------------------------- little endian

void Put16(Bytes& out, unsigned value)
{
    out.push_back(std::uint8_t(value));
    out.push_back(std::uint8_t(value >> 8));
}

void Put32(Bytes& out, std::uint32_t value)
{
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

void PutTag(Bytes& out, std::string_view tag)
{
    out.insert(out.end(), tag.begin(), tag.end());
}

unsigned Get16(const Bytes& in, std::size_t at)
{
    return in.at(at) | unsigned(in.at(at + 1)) << 8;
}

std::uint32_t Get32(const Bytes& in, std::size_t at)
{
    return Get16(in, at) | std::uint32_t(Get16(in, at + 2)) << 16;
}

bool HasTag(const Bytes& in, std::size_t at, std::string_view tag)
{
    return in.size() >= at + tag.size() &&
           std::equal(tag.begin(), tag.end(), in.begin() + std::ptrdiff_t(at),
                      [](char t, std::uint8_t byte) { return std::uint8_t(t) == byte; });
}

// ---------------------------------------------------------------- BMP files

constexpr std::uint32_t kPixelsPerMeter = 3780;  // 96 dpi
constexpr std::size_t kFileHeaderBytes = 14;
constexpr std::size_t kInfoHeaderBytes = 40;

// A whole .bmp file: the 14-byte file header, then the packed DIB that windres
// stores as the resource. Rows go in bottom-up, as the format keeps them.
Bytes BmpFile(int side, int bitsPerPixel, const std::vector<std::uint32_t>& colorTable,
              const Bytes& rowsBottomUp)
{
    const std::size_t pixelOffset = kFileHeaderBytes + kInfoHeaderBytes + 4 * colorTable.size();
    Bytes out;
    PutTag(out, "BM");
    Put32(out, std::uint32_t(pixelOffset + rowsBottomUp.size()));
    Put32(out, 0);
    Put32(out, std::uint32_t(pixelOffset));
    Put32(out, kInfoHeaderBytes);
    Put32(out, std::uint32_t(side));
    Put32(out, std::uint32_t(side));
    Put16(out, 1);
    Put16(out, unsigned(bitsPerPixel));
    Put32(out, 0);  // BI_RGB
    Put32(out, 0);  // biSizeImage: may be 0 for BI_RGB
    Put32(out, kPixelsPerMeter);
    Put32(out, kPixelsPerMeter);
    Put32(out, std::uint32_t(colorTable.size()));
    Put32(out, std::uint32_t(colorTable.size()));
    for (std::uint32_t rgb : colorTable) Put32(out, rgb);
    out.insert(out.end(), rowsBottomUp.begin(), rowsBottomUp.end());
    return out;
}

struct BmpFormat {
    int side;
    int bitsPerPixel;
    int colors;  // entries in the color table
};

std::size_t RowBytes(const BmpFormat& format)
{
    return (std::size_t(format.side) * format.bitsPerPixel + 31) / 32 * 4;
}

void CheckBmpHeader(const ResourceFile& file, const BmpFormat& format)
{
    const Bytes& b = file.bytes;
    const std::size_t pixelOffset = kFileHeaderBytes + kInfoHeaderBytes + 4 * format.colors;
    const std::size_t pixelBytes = RowBytes(format) * format.side;
    Require(HasTag(b, 0, "BM"), file.name, "file starts with \"BM\"");
    RequireValue(long(b.size()), long(pixelOffset + pixelBytes), file.name, "file size");
    RequireValue(Get32(b, 2), long(b.size()), file.name, "bfSize");
    RequireValue(Get32(b, 6), 0, file.name, "bfReserved");
    RequireValue(Get32(b, 10), long(pixelOffset), file.name, "bfOffBits");
    RequireValue(Get32(b, 14), kInfoHeaderBytes, file.name, "biSize");
    RequireValue(Get32(b, 18), format.side, file.name, "biWidth");
    RequireValue(Get32(b, 22), format.side, file.name, "biHeight (positive, bottom-up)");
    RequireValue(Get16(b, 26), 1, file.name, "biPlanes");
    RequireValue(Get16(b, 28), format.bitsPerPixel, file.name, "biBitCount");
    RequireValue(Get32(b, 30), 0, file.name, "biCompression (BI_RGB)");
    RequireValue(Get32(b, 34), 0, file.name, "biSizeImage");
    RequireValue(Get32(b, 38), kPixelsPerMeter, file.name, "biXPelsPerMeter");
    RequireValue(Get32(b, 42), kPixelsPerMeter, file.name, "biYPelsPerMeter");
    RequireValue(Get32(b, 46), format.colors, file.name, "biClrUsed");
    RequireValue(Get32(b, 50), format.colors, file.name, "biClrImportant");
}

// Byte offset of pixel (x, y), y counted from the top as displayed.
std::size_t PixelOffset(const Bytes& b, int x, int y)
{
    const int side = int(Get32(b, 18));
    const BmpFormat format{side, int(Get16(b, 28)), 0};
    return Get32(b, 10) + RowBytes(format) * std::size_t(side - 1 - y) +
           std::size_t(x) * format.bitsPerPixel / 8;
}

// 0x00RRGGBB of a 24- or 32-bit pixel.
std::uint32_t ReadRgb(const Bytes& b, int x, int y)
{
    const std::size_t at = PixelOffset(b, x, y);
    return std::uint32_t(b.at(at + 2)) << 16 | std::uint32_t(b.at(at + 1)) << 8 | b.at(at);
}

// Color-table index of a 1-bit pixel; the leftmost pixel is the high bit.
int ReadBit(const Bytes& b, int x, int y)
{
    return b.at(PixelOffset(b, x, y)) >> (7 - x % 8) & 1;
}

// ---------------------------------------------------------------- the spray can

constexpr int kCanSide = 32;
constexpr std::uint32_t kBlack = 0x000000;
constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::uint32_t kKeyRed = 0xFF0000;

// The cursor as displayed, row 0 at the top. The can lies diagonally, nozzle
// at the upper left, base at the lower right, its spray in front of the nozzle.
//   .  transparent      #  black outline      o  spray dot     c  cap
//   s  band             b  body               S, B  band, body: white in the outlined picture
// Dots, cap, band and body are key red, which the program recolors; the
// outlined picture, for dark colors, keeps S and B white instead.
constexpr std::array<std::string_view, kCanSide> kCanDrawing = {
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "....o.o.o.o.....................",
    ".o.o.o.o.o.o....................",
    "..o.o...........................",
    ".o.o.o.###......................",
    "..o.o..######...................",
    ".o.o.o.#########................",
    "..o.o...##cccc####..............",
    ".o.o.o...#ccccc#####............",
    "..o.o.o..#cccc##BB##............",
    "...o.o...#ccc##BbbB##...........",
    ".........##c##BbbbbB##..........",
    ".........#####BbbbbbB##.........",
    ".........##sS##BbbbbbB##........",
    "..........##sS##BbbbbbB##.......",
    "...........##sS##BbbbbbB##......",
    "............##sS##BbbbbbB#......",
    ".............##sS##BbbbbB##.....",
    "..............##sS##BbbbB##.....",
    "...............##sS##BbB###.....",
    "................##sS##B####.....",
    ".................##sS#####......",
    "..................##s####.......",
    "...................#####........",
    "................................",
    "................................",
    "................................",
};

constexpr int kHotspotX = 6;
constexpr int kHotspotY = 9;

enum class Part { Clear, Outline, Cloud, Cap, Band, Body };

Part PartAt(int x, int y)
{
    switch (kCanDrawing[y][x]) {
    case '#': return Part::Outline;
    case 'o': return Part::Cloud;
    case 'c': return Part::Cap;
    case 's': case 'S': return Part::Band;
    case 'b': case 'B': return Part::Body;
    default: return Part::Clear;
    }
}

bool Inside(int x, int y)
{
    return x >= 0 && y >= 0 && x < kCanSide && y < kCanSide;
}

bool IsPart(int x, int y, Part part)
{
    return Inside(x, y) && PartAt(x, y) == part;
}

bool Opaque(int x, int y)
{
    return PartAt(x, y) != Part::Clear;
}

bool Painted(Part part)
{
    return part == Part::Cloud || part == Part::Cap || part == Part::Band || part == Part::Body;
}

struct Offset {
    int dx, dy;
};
constexpr std::array<Offset, 4> kEdgeNeighbours = {{{1, 0}, {-1, 0}, {0, 1}, {0, -1}}};
constexpr std::array<Offset, 8> kAllNeighbours = {
    {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}}};

bool SharesEdgeOutside(int x, int y, Part part)
{
    for (Offset o : kEdgeNeighbours)
        if (!IsPart(x + o.dx, y + o.dy, part)) return true;
    return false;
}

// The pixels that turn white when the picture is outlined, by their rule: the
// body's rim and the inner (right-hand) band pixel of rows 18 to 26.
bool WhiteWhenOutlined(int x, int y)
{
    if (IsPart(x, y, Part::Body)) return SharesEdgeOutside(x, y, Part::Body);
    return IsPart(x, y, Part::Band) && y >= 18 && y <= 26 && IsPart(x - 1, y, Part::Band);
}

struct Box {
    int top, bottom, left, right;
};

bool Within(int x, int y, const Box& box)
{
    return y >= box.top && y <= box.bottom && x >= box.left && x <= box.right;
}

template <typename Test>
int CountPixels(Test test)
{
    int count = 0;
    for (int y = 0; y < kCanSide; ++y)
        for (int x = 0; x < kCanSide; ++x)
            if (test(x, y)) ++count;
    return count;
}

template <typename Test>
Box BoundingBox(Test test)
{
    Box box{kCanSide, -1, kCanSide, -1};
    for (int y = 0; y < kCanSide; ++y)
        for (int x = 0; x < kCanSide; ++x)
            if (test(x, y)) box = {std::min(box.top, y), std::max(box.bottom, y),
                                   std::min(box.left, x), std::max(box.right, x)};
    return box;
}

bool SameBox(const Box& a, const Box& b)
{
    return a.top == b.top && a.bottom == b.bottom && a.left == b.left && a.right == b.right;
}

// Number of edge-connected pieces of the outline.
int OutlinePieces()
{
    std::array<bool, kCanSide * kCanSide> seen{};
    int pieces = 0;
    for (int start = 0; start < kCanSide * kCanSide; ++start) {
        if (seen[start] || PartAt(start % kCanSide, start / kCanSide) != Part::Outline) continue;
        ++pieces;
        std::vector<int> pending{start};
        seen[start] = true;
        while (!pending.empty()) {
            const int at = pending.back();
            pending.pop_back();
            for (Offset o : kEdgeNeighbours) {
                const int x = at % kCanSide + o.dx, y = at / kCanSide + o.dy;
                if (IsPart(x, y, Part::Outline) && !seen[y * kCanSide + x]) {
                    seen[y * kCanSide + x] = true;
                    pending.push_back(y * kCanSide + x);
                }
            }
        }
    }
    return pieces;
}

struct PartRule {
    Part part;
    std::string_view name;
    int pixels;
    Box area;
};
constexpr std::array<PartRule, 4> kPartRules = {{
    {Part::Cloud, "spray dots", 30, {6, 15, 1, 12}},
    {Part::Cap, "cap", 17, {12, 16, 10, 14}},
    {Part::Band, "band", 19, {18, 27, 11, 20}},
    {Part::Body, "body", 62, {14, 25, 14, 24}},
}};

void CheckCanDrawing()
{
    constexpr std::string_view file = "can drawing";
    for (std::string_view row : kCanDrawing) {
        RequireValue(long(row.size()), kCanSide, file, "row length");
        Require(row.find_first_not_of(".#ocsSbB") == std::string_view::npos, file,
                "only the legend's characters are used");
    }

    RequireValue(CountPixels(Opaque), 249, file, "opaque pixels");
    RequireValue(CountPixels([](int x, int y) { return !Opaque(x, y); }), 775, file,
                 "transparent pixels");
    Require(SameBox(BoundingBox(Opaque), {6, 28, 1, 26}), file,
            "the opaque area spans rows 6 to 28 and columns 1 to 26");

    auto outline = [](int x, int y) { return PartAt(x, y) == Part::Outline; };
    RequireValue(CountPixels(outline), 121, file, "outline pixels");
    RequireValue(OutlinePieces(), 1, file, "edge-connected pieces of the outline");
    const Box outlineBox = BoundingBox(outline);
    Require(outlineBox.top == 9 && outlineBox.left == 7 &&
                CountPixels([](int x, int y) { return y == 9 && PartAt(x, y) == Part::Outline; }) == 3 &&
                IsPart(7, 9, Part::Outline) && IsPart(8, 9, Part::Outline) && IsPart(9, 9, Part::Outline),
            file, "the outline ends at the upper left in the nozzle tip, row 9, columns 7 to 9");

    for (const PartRule& rule : kPartRules) {
        auto inPart = [&](int x, int y) { return PartAt(x, y) == rule.part; };
        RequireValue(CountPixels(inPart), rule.pixels, file, std::string(rule.name) + " pixels");
        Require(CountPixels([&](int x, int y) { return inPart(x, y) && !Within(x, y, rule.area); }) == 0,
                file, std::string(rule.name) + " stays within its rows and columns");
    }
    Require(CountPixels([](int x, int y) {
                return IsPart(x, y, Part::Cloud) && (IsPart(x + 1, y, Part::Cloud) || IsPart(x, y + 1, Part::Cloud));
            }) == 0,
            file, "no two spray dots share an edge");
    Require(CountPixels([](int x, int y) {
                const bool strip = (y >= 18 && y <= 26 && (x == y - 7 || x == y - 6)) || (y == 27 && x == 20);
                return strip != IsPart(x, y, Part::Band);
            }) == 0,
            file, "the band runs two pixels wide from row 18, columns 11 and 12, to row 27, column 20");

    // The outline must wall each of cap, band and body off from everything
    // else, corners included, so no two parts and no part and the screen meet.
    for (Part part : {Part::Cap, Part::Band, Part::Body}) {
        Require(CountPixels([part](int x, int y) {
                    if (!IsPart(x, y, part)) return false;
                    for (Offset o : kAllNeighbours)
                        if (!IsPart(x + o.dx, y + o.dy, part) && !IsPart(x + o.dx, y + o.dy, Part::Outline))
                            return true;
                    return false;
                }) == 0,
                file, "the outline separates cap, band and body from one another and from the outside");
    }

    RequireValue(CountPixels([](int x, int y) { return IsPart(x, y, Part::Body) && WhiteWhenOutlined(x, y); }),
                 23, file, "body pixels sharing an edge with a pixel outside the body");
    RequireValue(CountPixels([](int x, int y) { return IsPart(x, y, Part::Band) && WhiteWhenOutlined(x, y); }),
                 9, file, "right-hand band pixels of rows 18 to 26");
    Require(CountPixels([](int x, int y) {
                const char mark = kCanDrawing[y][x];
                return WhiteWhenOutlined(x, y) != (mark == 'S' || mark == 'B');
            }) == 0,
            file, "'S' and 'B' mark exactly the body's rim and the band's right-hand pixels");

    Require(!Opaque(kHotspotX, kHotspotY) && IsPart(kHotspotX + 1, kHotspotY, Part::Outline), file,
            "the hotspot (6, 9) is transparent and directly left of the nozzle tip");
}

std::uint32_t CanColor(int x, int y, bool outlined)
{
    if (!Painted(PartAt(x, y))) return kBlack;
    return outlined && WhiteWhenOutlined(x, y) ? kWhite : kKeyRed;
}

ResourceFile CanPicture(std::string name, bool outlined)
{
    Bytes rows;
    for (int y = kCanSide - 1; y >= 0; --y)
        for (int x = 0; x < kCanSide; ++x) {
            const std::uint32_t rgb = CanColor(x, y, outlined);
            rows.push_back(std::uint8_t(rgb));
            rows.push_back(std::uint8_t(rgb >> 8));
            rows.push_back(std::uint8_t(rgb >> 16));
        }
    return {std::move(name), BmpFile(kCanSide, 24, {}, rows)};
}

// Color index 0 (black) where the cursor is opaque, 1 (white) where the screen shows.
ResourceFile CanMask()
{
    Bytes rows;
    for (int y = kCanSide - 1; y >= 0; --y)
        for (int x = 0; x < kCanSide; x += 8) {
            std::uint8_t bits = 0;
            for (int bit = 0; bit < 8; ++bit)
                if (!Opaque(x + bit, y)) bits |= std::uint8_t(0x80 >> bit);
            rows.push_back(bits);
        }
    return {"can_mask.bmp", BmpFile(kCanSide, 1, {kBlack, kWhite}, rows)};
}

void CheckCanMask(const ResourceFile& file)
{
    CheckBmpHeader(file, {kCanSide, 1, 2});
    RequireValue(Get32(file.bytes, 54), kBlack, file.name, "color table entry 0 (black)");
    RequireValue(Get32(file.bytes, 58), kWhite, file.name, "color table entry 1 (white)");
    Require(CountPixels([&](int x, int y) { return (ReadBit(file.bytes, x, y) == 0) != Opaque(x, y); }) == 0,
            file.name, "black exactly where the drawing is opaque");
}

void CheckCanPicture(const ResourceFile& file, bool outlined)
{
    CheckBmpHeader(file, {kCanSide, 24, 0});
    auto rgb = [&](int x, int y) { return ReadRgb(file.bytes, x, y); };
    RequireValue(CountPixels([&](int x, int y) { return rgb(x, y) == kKeyRed; }), outlined ? 96 : 128,
                 file.name, "key-red pixels");
    RequireValue(CountPixels([&](int x, int y) { return rgb(x, y) == kWhite; }), outlined ? 32 : 0,
                 file.name, "white pixels");
    Require(CountPixels([&](int x, int y) { return !Opaque(x, y) && rgb(x, y) != kBlack; }) == 0,
            file.name, "black wherever the mask is transparent");
    Require(CountPixels([&](int x, int y) { return rgb(x, y) != CanColor(x, y, outlined); }) == 0,
            file.name, "paint key red, white only on the body's rim and the band's inner edge, rest black");
}

// ---------------------------------------------------------------- the icon

// The program's icon is the outlined can in its own red, moved to the middle of the square,
// at 16, 32 and 48 pixels in the .ico, at any side in the desktop's PNG files. Each icon pixel
// averages the drawing over the area it covers, on a grid that both the drawing's pixels and
// the icon's divide: three times as fine as the drawing for the .ico's sides.
constexpr std::array<int, 3> kIconSides = {16, 32, 48};
constexpr int kIconGrid = 96;
constexpr int kLargestIconSide = 512;
constexpr int kIconShiftX = 2;   // the opaque columns 1 to 26 become 3 to 28
constexpr int kIconShiftY = -2;  // the opaque rows 6 to 28 become 4 to 26
constexpr std::size_t kIconDirBytes = 6;
constexpr std::size_t kIconEntryBytes = 16;

struct IconPixel {
    std::uint32_t rgb;
    int alpha;
};

bool IconOpaque(int x, int y)
{
    const int cx = x - kIconShiftX, cy = y - kIconShiftY;
    return Inside(cx, cy) && Opaque(cx, cy);
}

// The pixel at (x, y), row 0 at the top, of the icon of the given side.
IconPixel IconAt(int side, int x, int y)
{
    const int grid = std::lcm(kIconGrid, side);
    const int cells = grid / side, scale = grid / kCanSide;
    int opaque = 0;
    std::array<int, 3> sum{};
    for (int gy = y * cells; gy < (y + 1) * cells; ++gy)
        for (int gx = x * cells; gx < (x + 1) * cells; ++gx) {
            const int cx = gx / scale, cy = gy / scale;
            if (!IconOpaque(cx, cy)) continue;
            const std::uint32_t rgb = CanColor(cx - kIconShiftX, cy - kIconShiftY, true);
            ++opaque;
            for (int c = 0; c < 3; ++c) sum[c] += int(rgb >> (16 - 8 * c) & 0xFF);
        }
    if (opaque == 0) return {0, 0};
    std::uint32_t rgb = 0;
    for (int c = 0; c < 3; ++c) rgb = rgb << 8 | std::uint32_t((sum[c] + opaque / 2) / opaque);
    return {rgb, (255 * opaque + cells * cells / 2) / (cells * cells)};
}

// One image of the icon: a header of twice its height, the 32-bit pixels with their alpha,
// bottom row first, then the 1-bit mask that is set where the pixel is clear.
Bytes IconImage(int side)
{
    const std::size_t maskRow = (std::size_t(side) + 31) / 32 * 4;
    Bytes out;
    Put32(out, kInfoHeaderBytes);
    Put32(out, std::uint32_t(side));
    Put32(out, std::uint32_t(2 * side));
    Put16(out, 1);
    Put16(out, 32);
    Put32(out, 0);  // BI_RGB
    Put32(out, std::uint32_t(4 * side * side + maskRow * side));
    for (int i = 0; i < 4; ++i) Put32(out, 0);
    for (int y = side - 1; y >= 0; --y)
        for (int x = 0; x < side; ++x) {
            const IconPixel p = IconAt(side, x, y);
            out.insert(out.end(), {std::uint8_t(p.rgb), std::uint8_t(p.rgb >> 8), std::uint8_t(p.rgb >> 16),
                                   std::uint8_t(p.alpha)});
        }
    for (int y = side - 1; y >= 0; --y) {
        Bytes row(maskRow, 0);
        for (int x = 0; x < side; ++x)
            if (IconAt(side, x, y).alpha == 0) row[std::size_t(x / 8)] |= std::uint8_t(0x80 >> (x % 8));
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

ResourceFile IconFile()
{
    Bytes out;
    Put16(out, 0);
    Put16(out, 1);  // an icon
    Put16(out, kIconSides.size());
    std::vector<Bytes> images;
    std::size_t offset = kIconDirBytes + kIconEntryBytes * kIconSides.size();
    for (int side : kIconSides) {
        images.push_back(IconImage(side));
        out.insert(out.end(), {std::uint8_t(side), std::uint8_t(side), 0, 0});
        Put16(out, 1);
        Put16(out, 32);
        Put32(out, std::uint32_t(images.back().size()));
        Put32(out, std::uint32_t(offset));
        offset += images.back().size();
    }
    for (const Bytes& image : images) out.insert(out.end(), image.begin(), image.end());
    return {"zorbatik.ico", std::move(out)};
}

// The opaque area, the sum of the alpha values, scales with the square of the side, up to
// rounding at the rim.
void RequireCanArea(long covered, int side, std::string_view image)
{
    RequireNear(covered / 255.0, 249.0 * side * side / (kCanSide * kCanSide), 0.02, image, "the can's opaque area");
}

// Read back from the file: the directory, and in each image the can where it belongs.
void CheckIcon(const ResourceFile& file)
{
    const Bytes& b = file.bytes;
    RequireValue(Get16(b, 0), 0, file.name, "idReserved");
    RequireValue(Get16(b, 2), 1, file.name, "idType (icon)");
    RequireValue(Get16(b, 4), long(kIconSides.size()), file.name, "idCount");
    std::size_t expectedOffset = kIconDirBytes + kIconEntryBytes * kIconSides.size();
    for (std::size_t i = 0; i < kIconSides.size(); ++i) {
        const int side = kIconSides[i];
        const std::size_t entry = kIconDirBytes + kIconEntryBytes * i;
        const std::string image = file.name + " " + std::to_string(side) + "x" + std::to_string(side);
        RequireValue(b.at(entry), side, image, "bWidth");
        RequireValue(b.at(entry + 1), side, image, "bHeight");
        RequireValue(Get16(b, entry + 6), 32, image, "wBitCount");
        const std::size_t at = Get32(b, entry + 12), size = Get32(b, entry + 8);
        RequireValue(long(at), long(expectedOffset), image, "dwImageOffset");
        const std::size_t maskRow = (std::size_t(side) + 31) / 32 * 4;
        RequireValue(long(size), long(kInfoHeaderBytes + 4 * side * side + maskRow * side), image, "dwBytesInRes");
        expectedOffset += size;
        RequireValue(Get32(b, at + 8), 2 * side, image, "biHeight (color and mask)");
        RequireValue(Get16(b, at + 14), 32, image, "biBitCount");

        auto alpha = [&](int x, int y) { return b.at(at + kInfoHeaderBytes + 4 * (std::size_t(side - 1 - y) * side + x) + 3); };
        auto clear = [&](int x, int y) {
            const std::size_t row = at + kInfoHeaderBytes + 4 * side * side + maskRow * std::size_t(side - 1 - y);
            return (b.at(row + std::size_t(x / 8)) >> (7 - x % 8) & 1) == 1;
        };
        int covered = 0;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                Require(clear(x, y) == (alpha(x, y) == 0), image, "the mask is set exactly where the pixel is clear");
                covered += alpha(x, y);
            }
        RequireCanArea(covered, side, image);
        if (side != kCanSide) continue;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                const std::size_t p = at + kInfoHeaderBytes + 4 * (std::size_t(side - 1 - y) * side + x);
                const std::uint32_t rgb = std::uint32_t(b.at(p + 2)) << 16 | std::uint32_t(b.at(p + 1)) << 8 | b.at(p);
                const bool opaque = IconOpaque(x, y);
                Require(alpha(x, y) == (opaque ? 255 : 0), image, "opaque exactly where the can is, moved to the middle");
                Require(!opaque || rgb == CanColor(x - kIconShiftX, y - kIconShiftY, true), image,
                        "the outlined can's colors in its own red");
            }
    }
    RequireValue(long(b.size()), long(expectedOffset), file.name, "file size");
}

// ---------------------------------------------------------------- the desktop's icons

// The icon as a PNG file, straight (not premultiplied) RGBA as in the .ico, for the desktop's
// icon theme. The pixels go into stored deflate blocks: PNG needs no compressor for that, and
// these files are made by the build, never kept.
constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1A\n";
constexpr std::size_t kStoredBlockBytes = 65535;

void PutBig32(Bytes& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(std::uint8_t(value >> shift));
}

std::uint32_t GetBig32(const Bytes& in, std::size_t at)
{
    return std::uint32_t(in.at(at)) << 24 | std::uint32_t(in.at(at + 1)) << 16 | std::uint32_t(in.at(at + 2)) << 8 |
           in.at(at + 3);
}

// The CRC of PNG's chunks (ISO 3309, reflected, polynomial 0xEDB88320) over [begin, end).
std::uint32_t Crc32(const Bytes& bytes, std::size_t begin, std::size_t end)
{
    std::uint32_t crc = 0xFFFFFFFF;
    for (std::size_t i = begin; i < end; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit) crc = crc >> 1 ^ (crc & 1 ? 0xEDB88320 : 0);
    }
    return ~crc;
}

// zlib's checksum of the uncompressed data.
std::uint32_t Adler32(const Bytes& bytes)
{
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t byte : bytes) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    return b << 16 | a;
}

void PutChunk(Bytes& png, std::string_view type, const Bytes& data)
{
    PutBig32(png, std::uint32_t(data.size()));
    const std::size_t typeAt = png.size();
    PutTag(png, type);
    png.insert(png.end(), data.begin(), data.end());
    PutBig32(png, Crc32(png, typeAt, png.size()));
}

// A zlib stream of stored blocks: no compression, any length.
Bytes ZlibStored(const Bytes& raw)
{
    Bytes out{0x78, 0x01};
    std::size_t at = 0;
    do {
        const std::size_t length = std::min(kStoredBlockBytes, raw.size() - at);
        out.push_back(at + length == raw.size() ? 1 : 0);  // BFINAL, BTYPE 00
        Put16(out, unsigned(length));
        Put16(out, unsigned(~length & 0xFFFF));
        out.insert(out.end(), raw.begin() + std::ptrdiff_t(at), raw.begin() + std::ptrdiff_t(at + length));
        at += length;
    } while (at < raw.size());
    PutBig32(out, Adler32(raw));
    return out;
}

ResourceFile PngIcon(int side)
{
    Bytes header;
    PutBig32(header, std::uint32_t(side));
    PutBig32(header, std::uint32_t(side));
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits a channel, RGBA, deflate, no filter, no interlace
    Bytes raw;
    for (int y = 0; y < side; ++y) {
        raw.push_back(0);  // each row filtered with None
        for (int x = 0; x < side; ++x) {
            const IconPixel p = IconAt(side, x, y);
            raw.insert(raw.end(), {std::uint8_t(p.rgb >> 16), std::uint8_t(p.rgb >> 8), std::uint8_t(p.rgb),
                                   std::uint8_t(p.alpha)});
        }
    }
    Bytes out(kPngSignature.begin(), kPngSignature.end());
    PutChunk(out, "IHDR", header);
    PutChunk(out, "IDAT", ZlibStored(raw));
    PutChunk(out, "IEND", {});
    return {"zorbatik_" + std::to_string(side) + ".png", std::move(out)};
}

// The rows of a PNG file as this generator writes it, each with its filter byte; every chunk,
// block and checksum is checked on the way.
Bytes ReadPngRows(const ResourceFile& file, int side)
{
    const Bytes& b = file.bytes;
    Require(HasTag(b, 0, kPngSignature), file.name, "starts with the PNG signature");
    std::size_t at = kPngSignature.size();
    std::vector<std::string> types;
    Bytes zlib;
    while (at < b.size()) {
        const std::size_t length = GetBig32(b, at);
        Require(at + 12 + length <= b.size(), file.name, "each chunk lies within the file");
        types.emplace_back(b.begin() + std::ptrdiff_t(at + 4), b.begin() + std::ptrdiff_t(at + 8));
        RequireValue(GetBig32(b, at + 8 + length), Crc32(b, at + 4, at + 8 + length), file.name, types.back() + " CRC");
        if (types.back() == "IHDR") {
            RequireValue(long(length), 13, file.name, "IHDR length");
            RequireValue(GetBig32(b, at + 8), side, file.name, "width");
            RequireValue(GetBig32(b, at + 12), side, file.name, "height");
            Require(b.at(at + 16) == 8 && b.at(at + 17) == 6 && b.at(at + 18) == 0 && b.at(at + 19) == 0 &&
                        b.at(at + 20) == 0,
                    file.name, "8-bit RGBA, deflate, the standard filters, no interlace");
        }
        if (types.back() == "IDAT") zlib.insert(zlib.end(), b.begin() + std::ptrdiff_t(at + 8), b.begin() + std::ptrdiff_t(at + 8 + length));
        at += 12 + length;
    }
    Require(types == std::vector<std::string>{"IHDR", "IDAT", "IEND"}, file.name, "chunks IHDR, IDAT, IEND");

    Require(zlib.size() >= 6 && zlib[0] == 0x78 && (zlib[0] << 8 | zlib[1]) % 31 == 0, file.name, "a zlib header");
    Bytes raw;
    std::size_t in = 2;
    for (bool last = false; !last;) {
        Require(in + 5 <= zlib.size() && (zlib[in] & 0x06) == 0, file.name, "stored deflate blocks");
        last = zlib[in] & 1;
        const unsigned length = Get16(zlib, in + 1);
        RequireValue(Get16(zlib, in + 3), ~length & 0xFFFF, file.name, "a stored block's NLEN");
        Require(in + 5 + length <= zlib.size(), file.name, "each block lies within the stream");
        raw.insert(raw.end(), zlib.begin() + std::ptrdiff_t(in + 5), zlib.begin() + std::ptrdiff_t(in + 5 + length));
        in += 5 + length;
    }
    RequireValue(long(zlib.size()), long(in + 4), file.name, "the stream's length");
    RequireValue(GetBig32(zlib, in), Adler32(raw), file.name, "Adler-32");
    RequireValue(long(raw.size()), long(side) * (1 + 4L * side), file.name, "bytes of the rows");
    return raw;
}

// 0xAARRGGBB of pixel (x, y), row 0 at the top, in the .ico's image of the given side, or
// nothing where the .ico has no image of that side.
std::optional<std::uint32_t> IcoPixel(const Bytes& ico, int side, int x, int y)
{
    for (std::size_t i = 0; i < Get16(ico, 4); ++i) {
        const std::size_t entry = kIconDirBytes + kIconEntryBytes * i;
        if (ico.at(entry) != side) continue;
        const std::size_t p = Get32(ico, entry + 12) + kInfoHeaderBytes + 4 * (std::size_t(side - 1 - y) * side + x);
        return Get32(ico, p);
    }
    return std::nullopt;
}

// The can where it belongs, and at each side the .ico also holds, its very pixels.
void CheckPngIcon(const ResourceFile& file, int side, const ResourceFile& ico)
{
    const Bytes raw = ReadPngRows(file, side);
    long covered = 0;
    for (int y = 0; y < side; ++y) {
        const std::size_t row = std::size_t(y) * (1 + 4 * side);
        RequireValue(raw[row], 0, file.name, "row filter None");
        for (int x = 0; x < side; ++x) {
            const std::size_t p = row + 1 + 4 * std::size_t(x);
            const std::uint32_t argb = std::uint32_t(raw[p + 3]) << 24 | std::uint32_t(raw[p]) << 16 |
                                       std::uint32_t(raw[p + 1]) << 8 | raw[p + 2];
            covered += raw[p + 3];
            const std::optional<std::uint32_t> inIco = IcoPixel(ico.bytes, side, x, y);
            Require(!inIco || *inIco == argb, file.name, "the pixels of the .exe's icon of the same side");
        }
    }
    RequireCanArea(covered, side, file.name);
}

// ---------------------------------------------------------------- nozzle masks

struct NozzleMask {
    int side;
    std::string_view file;
    std::array<std::uint8_t, 32> middleRow;  // left to right; the middle column top to bottom
};

constexpr std::array<NozzleMask, 4> kNozzles = {{
    {13, "nozzle_13.bmp", {5, 46, 88, 131, 172, 214, 255, 218, 176, 134, 93, 50, 9}},
    {19, "nozzle_19.bmp", {0, 30, 55, 84, 113, 142, 167, 196, 226, 255, 230, 201, 172, 147, 117, 88, 59, 34, 5}},
    {25, "nozzle_25.bmp", {0,   17,  39,  59,  84,  104, 126, 147, 167, 189, 210, 230, 255,
                           235, 214, 194, 172, 151, 131, 109, 88,  63,  43,  21,  0}},
    {32, "nozzle_32.bmp", {0,   12,  30,  46,  63,  79,  97,  113, 129, 147, 163, 180, 196, 213, 229, 243,
                           243, 229, 213, 196, 180, 163, 147, 129, 113, 97,  79,  63,  46,  30,  12,  0}},
}};

struct Sample {
    double distance;
    double level;
};

double Centre(const NozzleMask& mask)
{
    return (mask.side - 1) / 2.0;
}

double DistanceFromCentre(const NozzleMask& mask, int x, int y)
{
    const double dx = x - Centre(mask), dy = y - Centre(mask);
    return std::sqrt(dx * dx + dy * dy);
}

// The falloff along one half of the middle row (step -1: the left half,
// +1: the right half), outward from the centre, by true distance, so that
// the middle row comes out exactly as given; it reaches 0 at the rim.
std::vector<Sample> Profile(const NozzleMask& mask, int step)
{
    const int middleRow = mask.side / 2;
    std::vector<Sample> samples;
    for (int x = step < 0 ? (mask.side - 1) / 2 : mask.side / 2; x >= 0 && x < mask.side; x += step)
        samples.push_back({DistanceFromCentre(mask, x, middleRow), double(mask.middleRow[x])});
    if (samples.back().distance < mask.side / 2.0) samples.push_back({mask.side / 2.0, 0.0});
    return samples;
}

double LevelAt(const std::vector<Sample>& profile, double distance)
{
    for (std::size_t i = 1; i < profile.size(); ++i) {
        const Sample& a = profile[i - 1];
        const Sample& b = profile[i];
        if (distance <= b.distance)
            return a.level + (b.level - a.level) * (distance - a.distance) / (b.distance - a.distance);
    }
    return 0.0;
}

// Grey levels, row-major from the top. The right half of the given row shapes
// every pixel toward the lower right, the left half every pixel toward the
// upper left, and the two meet on the anti-diagonal; the mask thus mirrors
// about its main diagonal.
std::vector<int> NozzleLevels(const NozzleMask& mask)
{
    const std::vector<Sample> upperLeft = Profile(mask, -1);
    const std::vector<Sample> lowerRight = Profile(mask, +1);
    std::vector<int> levels;
    for (int y = 0; y < mask.side; ++y)
        for (int x = 0; x < mask.side; ++x) {
            const double d = DistanceFromCentre(mask, x, y);
            const double toward = x + y - 2 * Centre(mask);
            const double level = toward > 0   ? LevelAt(lowerRight, d)
                                 : toward < 0 ? LevelAt(upperLeft, d)
                                            : (LevelAt(upperLeft, d) + LevelAt(lowerRight, d)) / 2;
            levels.push_back(int(std::lround(level)));
        }
    return levels;
}

ResourceFile NozzleFile(const NozzleMask& mask)
{
    const std::vector<int> levels = NozzleLevels(mask);
    Bytes rows;
    for (int y = mask.side - 1; y >= 0; --y)
        for (int x = 0; x < mask.side; ++x) {
            const auto grey = std::uint8_t(levels[y * mask.side + x]);
            rows.insert(rows.end(), {grey, grey, grey, 255});
        }
    return {std::string(mask.file), BmpFile(mask.side, 32, {}, rows)};
}

void CheckNozzle(const ResourceFile& file, const NozzleMask& mask)
{
    CheckBmpHeader(file, {mask.side, 32, 0});
    const int n = mask.side;
    auto level = [&](int x, int y) { return int(file.bytes.at(PixelOffset(file.bytes, x, y))); };
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const std::size_t at = PixelOffset(file.bytes, x, y);
            Require(file.bytes[at + 1] == file.bytes[at] && file.bytes[at + 2] == file.bytes[at] &&
                        file.bytes[at + 3] == 255,
                    file.name, "every pixel grey with 255 in its fourth byte");
            Require(level(x, y) == level(y, x), file.name, "symmetric about the main diagonal");
            if (n % 2 == 0)
                Require(level(x, y) == level(n - 1 - x, y) && level(x, y) == level(x, n - 1 - y), file.name,
                        "symmetric about both axes");
            if (DistanceFromCentre(mask, x, y) >= n / 2.0)
                Require(level(x, y) == 0, file.name, "0 outside the inscribed circle");
        }
    for (int middle : {(n - 1) / 2, n / 2})
        for (int i = 0; i < n; ++i) {
            Require(level(i, middle) == mask.middleRow[i], file.name, "the middle row as given");
            Require(level(middle, i) == mask.middleRow[i], file.name, "the middle column as given");
        }
    Require(level(0, 0) == 0 && level(n - 1, 0) == 0 && level(0, n - 1) == 0 && level(n - 1, n - 1) == 0,
            file.name, "corners 0");
    if (n % 2 == 1) RequireValue(level(n / 2, n / 2), 255, file.name, "centre level");
}

// ---------------------------------------------------------------- sounds

constexpr int kSampleRate = 44100;
constexpr int kPeak = 2070;            // about -24 dBFS
constexpr double kLoopLevel = 1190;    // RMS of the steady hiss
constexpr int kCrossfadeFrames = 64;   // tail blended into the head of the loop
constexpr std::uint64_t kNoiseSeed = 0x5A0B'A71C'0000'0001;

enum class Shape { Steady, Rise, Fall };

struct Cue {
    std::string_view file;
    int frames;
    Shape shape;
    double firstTenthLevel;  // RMS over the first tenth of the cue
    double lastTenthLevel;   // and over its last tenth
};

constexpr std::array<Cue, 3> kCues = {{
    {"fadein.wav", 12364, Shape::Rise, 130, 1180},
    {"spray.wav", 12364, Shape::Steady, kLoopLevel, kLoopLevel},
    {"fadeout.wav", 7728, Shape::Fall, 990, 120},
}};

// The release starts a little below the loop's level, so it does not swell
// when it cuts the loop off.
constexpr double kFallStartGain = 0.83;

// SplitMix64, written out so the noise is the same with every compiler and library.
std::uint64_t NextRandom(std::uint64_t& state)
{
    std::uint64_t z = state += 0x9E37'79B9'7F4A'7C15;
    z = (z ^ (z >> 30)) * 0xBF58'476D'1CE4'E5B9;
    z = (z ^ (z >> 27)) * 0x94D0'49BB'1331'11EB;
    return z ^ (z >> 31);
}

// White noise, uniform over -kPeak..kPeak: its RMS is kPeak / sqrt(3), the loop's level.
std::vector<int> Noise(std::uint64_t& state, int frames)
{
    std::vector<int> samples;
    for (int i = 0; i < frames; ++i) samples.push_back(int(NextRandom(state) % (2 * kPeak + 1)) - kPeak);
    return samples;
}

// Both fades follow x(2 - x) of their progress x toward the loud end: quick out
// of silence, easing into full level.
double FadeGain(Shape shape, double t)
{
    if (shape == Shape::Rise) return t * (2 - t);
    return kFallStartGain * (1 - t) * (1 + t);
}

std::vector<int> CueSamples(const Cue& cue, std::uint64_t& state)
{
    if (cue.shape == Shape::Steady) {
        // Noise runs on past the loop's end and is faded into its head, so the
        // last sample flows into the first like any two neighbours.
        const std::vector<int> noise = Noise(state, cue.frames + kCrossfadeFrames);
        std::vector<int> loop(noise.begin(), noise.begin() + cue.frames);
        for (int i = 0; i < kCrossfadeFrames; ++i) {
            const double head = (i + 1.0) / (kCrossfadeFrames + 1);
            loop[i] = int(std::lround(head * noise[i] + (1 - head) * noise[cue.frames + i]));
        }
        return loop;
    }
    std::vector<int> samples = Noise(state, cue.frames);
    for (int i = 0; i < cue.frames; ++i)
        samples[i] = int(std::lround(samples[i] * FadeGain(cue.shape, (i + 0.5) / cue.frames)));
    return samples;
}

ResourceFile WaveFile(const Cue& cue, const std::vector<int>& samples)
{
    const auto dataBytes = std::uint32_t(samples.size() * 2);
    Bytes out;
    PutTag(out, "RIFF");
    Put32(out, 36 + dataBytes);
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    Put32(out, 16);
    Put16(out, 1);  // PCM
    Put16(out, 1);  // mono
    Put32(out, kSampleRate);
    Put32(out, kSampleRate * 2);
    Put16(out, 2);
    Put16(out, 16);
    PutTag(out, "data");
    Put32(out, dataBytes);
    for (int sample : samples) Put16(out, unsigned(sample) & 0xFFFF);
    return {std::string(cue.file), out};
}

int ReadSample(const Bytes& wave, int frame)
{
    return std::int16_t(Get16(wave, 44 + 2 * std::size_t(frame)));
}

double TenthLevel(const Bytes& wave, int frames, int tenth)
{
    const int begin = tenth * frames / 10, end = (tenth + 1) * frames / 10;
    double sum = 0;
    for (int i = begin; i < end; ++i) sum += double(ReadSample(wave, i)) * ReadSample(wave, i);
    return std::sqrt(sum / (end - begin));
}

void CheckWave(const ResourceFile& file, const Cue& cue)
{
    const Bytes& b = file.bytes;
    const long dataBytes = 2L * cue.frames;
    RequireValue(long(b.size()), 44 + dataBytes, file.name, "file size");
    Require(HasTag(b, 0, "RIFF") && HasTag(b, 8, "WAVE") && HasTag(b, 12, "fmt ") && HasTag(b, 36, "data"),
            file.name, "RIFF WAVE with a fmt chunk, then the data chunk at byte 36");
    RequireValue(Get32(b, 4), long(b.size()) - 8, file.name, "RIFF size");
    RequireValue(Get32(b, 16), 16, file.name, "fmt chunk size");
    RequireValue(Get16(b, 20), 1, file.name, "format (PCM)");
    RequireValue(Get16(b, 22), 1, file.name, "channels");
    RequireValue(Get32(b, 24), kSampleRate, file.name, "samples per second");
    RequireValue(Get32(b, 28), 2 * kSampleRate, file.name, "bytes per second");
    RequireValue(Get16(b, 32), 2, file.name, "block alignment");
    RequireValue(Get16(b, 34), 16, file.name, "bits per sample");
    RequireValue(Get32(b, 40), dataBytes, file.name, "data size");

    int peak = 0;
    for (int i = 0; i < cue.frames; ++i) peak = std::max(peak, std::abs(ReadSample(b, i)));
    Require(peak <= kPeak, file.name, "peaks at most 2070");

    std::array<double, 10> tenths{};
    for (int k = 0; k < 10; ++k) tenths[k] = TenthLevel(b, cue.frames, k);
    RequireNear(tenths[0], cue.firstTenthLevel, 0.1, file.name, "RMS of the first tenth");
    RequireNear(tenths[9], cue.lastTenthLevel, 0.1, file.name, "RMS of the last tenth");
    for (int k = 1; k < 10; ++k) {
        if (cue.shape == Shape::Steady)
            RequireNear(tenths[k], kLoopLevel, 0.05, file.name, "RMS of tenth " + std::to_string(k + 1));
        if (cue.shape == Shape::Rise) Require(tenths[k] > tenths[k - 1], file.name, "RMS rising tenth by tenth");
        if (cue.shape == Shape::Fall) Require(tenths[k] < tenths[k - 1], file.name, "RMS falling tenth by tenth");
    }

    if (cue.shape == Shape::Steady) {
        Require(peak >= kPeak - 20, file.name, "peaks near 2070");
        double stepSquares = 0;
        for (int i = 1; i < cue.frames; ++i) {
            const double step = ReadSample(b, i) - ReadSample(b, i - 1);
            stepSquares += step * step;
        }
        const double typicalStep = std::sqrt(stepSquares / (cue.frames - 1));
        Require(std::abs(ReadSample(b, 0) - ReadSample(b, cue.frames - 1)) <= typicalStep, file.name,
                "the loop's last sample steps to its first no further than a typical step");
    }
}

// ---------------------------------------------------------------- all files

std::vector<ResourceFile> DrawAndCheck()
{
    CheckCanDrawing();
    std::vector<ResourceFile> files{CanMask(), CanPicture("can_outlined.bmp", true),
                                    CanPicture("can_plain.bmp", false)};
    CheckCanMask(files[0]);
    CheckCanPicture(files[1], true);
    CheckCanPicture(files[2], false);

    for (const NozzleMask& mask : kNozzles) {
        files.push_back(NozzleFile(mask));
        CheckNozzle(files.back(), mask);
    }

    files.push_back(IconFile());
    CheckIcon(files.back());

    std::uint64_t noise = kNoiseSeed;
    for (const Cue& cue : kCues) {
        files.push_back(WaveFile(cue, CueSamples(cue, noise)));
        CheckWave(files.back(), cue);
    }
    return files;
}

Bytes ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out.flush()) Fail(path, "cannot be written");
}

// The desktop's icons at the sides named, each checked against the .ico just drawn.
int WriteDesktopIcons(const std::string& dir, const std::vector<ResourceFile>& files, char** sides, int count)
{
    const auto ico = std::find_if(files.begin(), files.end(), [](const ResourceFile& f) { return f.name == "zorbatik.ico"; });
    for (int i = 0; i < count; ++i) {
        const int side = std::atoi(sides[i]);
        if (side < 1 || side > kLargestIconSide || std::to_string(side) != sides[i])
            Fail(sides[i], "not an icon side from 1 to " + std::to_string(kLargestIconSide));
        const ResourceFile png = PngIcon(side);
        CheckPngIcon(png, side, *ico);
        WriteFile(dir + "/" + png.name, png.bytes);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string_view mode = argc > 1 ? argv[1] : "";
    const bool check = argc == 3 && mode == "--check";
    const bool icons = argc > 3 && mode == "--icons";
    if (!check && !icons && (argc != 2 || mode.starts_with("--"))) {
        std::fprintf(stderr, "usage: draw_resources OUTDIR | draw_resources --check DIR | "
                             "draw_resources --icons OUTDIR SIDE...\n");
        return 2;
    }
    const std::vector<ResourceFile> files = DrawAndCheck();
    if (icons) return WriteDesktopIcons(argv[2], files, argv + 3, argc - 3);

    const std::string dir = argv[argc - 1];
    for (const ResourceFile& file : files) {
        const std::string path = dir + "/" + file.name;
        if (check) {
            if (ReadWholeFile(path) != file.bytes) Fail(path, "missing, or not what draw_resources draws");
            continue;
        }
        WriteFile(path, file.bytes);
    }
    return 0;
}
