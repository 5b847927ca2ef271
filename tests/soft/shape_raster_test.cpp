// Shapes against a plain per-pixel reference: for every pixel of a surface
// larger than the clipping rectangle, whether the shape covers it is decided
// by the shape's own definition (edge functions, the oval's inequality, the
// rounded line position), and a covered pixel must hold the box rule's
// result for the pixel it had; every other pixel, inside the clip or
// outside it, must keep its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "blit_buffers.h"
#include "pixel_reference.h"
#include "soft/shape_raster.h"

namespace {

using testbuf::Sequence;
using testbuf::Surface;

#if defined(__SIZEOF_INT128__)
using Big = __int128;
// With a 128-bit type, every product of int-range coordinates stays exact, so the huge cases and
// the exact quotient check below are compiled in.
#define VEXLO_HAVE_BIG 1
#else
using Big = long long; // exact for the coordinates of the small cases only
// Without it, the huge cases and the exact product check are left out, and only the small
// coordinates are tested.
#define VEXLO_HAVE_BIG 0
#endif

// Floor division for a positive divisor.
Big FloorDiv(Big n, Big d) { return n >= 0 ? n / d : -((-n + d - 1) / d); }

// ---- Per-pixel definitions ---------------------------------------------------------

bool InBox(long long x, long long y, long long x1, long long y1, long long x2, long long y2, bool fill)
{
    // The box is half-open and its corners may come in either order. For example, (8,6,30,20)
    // covers columns 8..29 and rows 6..19, and a zero-width box such as (10,10,10,20) covers
    // nothing.
    long long l = std::min(x1, x2), r = std::max(x1, x2), t = std::min(y1, y2), b = std::max(y1, y2);
    if (x < l || x >= r || y < t || y >= b) return false;
    // An outline keeps the first and last column and row. In a box two columns wide both columns
    // are edges, so its outline equals its fill.
    return fill || x == l || x == r - 1 || y == t || y == b - 1;
}

// One pixel per column for shallow and 45-degree lines, one per row for steep ones, with the other
// coordinate rounded half up. The endpoint order does not matter.
bool OnLine(long long x, long long y, long long x1, long long y1, long long x2, long long y2)
{
    // Ordering by x, and by y for vertical lines, makes a reversed line yield exactly the same
    // pixels as the forward one.
    if (x1 > x2 || (x1 == x2 && y1 > y2)) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    // The differences are taken in Big because int-range endpoints give differences up to about
    // 2^32, and their products overflow long long.
    Big dx = x2 - x1, dy = y2 - y1, ady = dy < 0 ? -dy : dy;
    // Example: for (0,0)-(10,3) at x=5, floor((2*5*3+10)/20) = floor(40/20) = 2. So 1.5 rounds up
    // to y=2, and columns 0..10 give the 11 pixels counted below.
    if (dx >= ady) {
        if (x < x1 || x > x2) return false;
        // Here dx is 0 and ady is at most dx, so both ends are the same pixel.
        if (dx == 0) return y == y1;
        // y1 + round half up of (x - x1) dy / dx.
        return y == y1 + FloorDiv(2 * Big(x - x1) * dy + dx, 2 * dx);
    }
    // In the steep branch, steps counts rows away from y1 in either direction, and dx is never
    // negative after the swap. Example: (0,0)-(-4,20) becomes (-4,20)-(0,0); at y=10, x = -4 +
    // floor((80+20)/40) = -2.
    if (y < std::min(y1, y2) || y > std::max(y1, y2)) return false;
    Big steps = y > y1 ? y - y1 : y1 - y;
    return x == x1 + FloorDiv(2 * steps * dx + ady, 2 * ady);
}

// The test is an ellipse with semi-axes rx+1/2 and ry+1/2, doubled so that everything stays
// integer. Example: for radius 2, a=5 and pixel (2,1) gives 16*25+4*25 = 500 <= 625, while (2,2)
// gives 800. That yields 5+5+5+3+3 = 21 pixels.
bool InOvalFill(long long x, long long y, long long cx, long long cy, long long rx, long long ry)
{
    Big a = 2 * Big(rx) + 1, b = 2 * Big(ry) + 1, dx = 2 * Big(x - cx), dy = 2 * Big(y - cy);
    return dx * dx * b * b + dy * dy * a * a <= a * a * b * b;
}

bool InOval(long long x, long long y, long long cx, long long cy, long long rx, long long ry, bool fill)
{
    // A radius outside 0..kMaxOvalRadius covers nothing, so the negative and too-large radius
    // cases expect an unchanged surface.
    if (rx < 0 || ry < 0 || rx > kMaxOvalRadius || ry > kMaxOvalRadius) return false;
    if (!InOvalFill(x, y, cx, cy, rx, ry)) return false;
    if (fill) return true;
    // An outline pixel is a covered pixel with at least one of its four neighbours uncovered. For
    // radius 2, the 3x3 core has all its neighbours inside, which leaves 21 - 9 = 12.
    return !InOvalFill(x - 1, y, cx, cy, rx, ry) || !InOvalFill(x + 1, y, cx, cy, rx, ry) ||
           !InOvalFill(x, y - 1, cx, cy, rx, ry) || !InOvalFill(x, y + 1, cx, cy, rx, ry);
}

// Edge functions at the pixel centre in doubled coordinates; a centre on an
// edge counts when the inside lies towards larger x.
bool InTriangleFill(long long x, long long y, const long long (&v)[6])
{
    // Pixel centres become odd numbers and vertices even ones. A centre therefore never lies on a
    // horizontal or vertical edge, and ties arise only on slanted edges.
    Big px = 2 * Big(x) + 1, py = 2 * Big(y) + 1;
    Big vx[3] = {2 * Big(v[0]), 2 * Big(v[2]), 2 * Big(v[4])}, vy[3] = {2 * Big(v[1]), 2 * Big(v[3]), 2 * Big(v[5])};
    // A zero doubled area, whether from collinear or coincident vertices, covers no pixel in the
    // filled form.
    Big area = (vx[1] - vx[0]) * (vy[2] - vy[0]) - (vx[2] - vx[0]) * (vy[1] - vy[0]);
    if (area == 0) return false;
    // Multiplying by orient makes every edge function non-negative inside for either winding, so
    // both windings of the same triangle must give the same pixels.
    int orient = area > 0 ? 1 : -1;
    for (int i = 0; i < 3; ++i) {
        int j = (i + 1) % 3;
        Big e = ((vx[j] - vx[i]) * (py - vy[i]) - (vy[j] - vy[i]) * (px - vx[i])) * orient;
        if (e < 0) return false;
        // Example: halving a 10x10 square along its diagonal puts the 10 diagonal centres in the
        // triangle lying to their right. That gives 55 pixels against 45, with none shared.
        if (e == 0 && -(vy[j] - vy[i]) * orient <= 0) return false;
    }
    return true;
}

bool InTriangle(long long x, long long y, const long long (&v)[6], bool fill)
{
    if (fill) return InTriangleFill(x, y, v);
    // Shared vertices are simply covered twice by the predicate, and a triangle whose three
    // corners coincide outlines a single pixel.
    return OnLine(x, y, v[0], v[1], v[2], v[3]) || OnLine(x, y, v[2], v[3], v[4], v[5]) ||
           OnLine(x, y, v[4], v[5], v[0], v[1]);
}

// ---- Cases -------------------------------------------------------------------------

const PixelRect kClip = {5, 4, 41, 35};
// The surface extends past kClip on every side, so pixels just outside the clip are checked to
// stay unchanged.
const int kWidth = 48, kHeight = 40;

struct ShapeCase {
    std::string name;
    // Every raster call clips to kClip, while covers ignores the clip; the test applies the clip
    // itself.
    std::function<void(PixelRuns *)> raster;
    std::function<bool(long long, long long)> covers;
};

ShapeCase Box(const char *name, int x1, int y1, int x2, int y2, bool fill)
{
    return {name, [=](PixelRuns *r) { RasterBox(x1, y1, x2, y2, fill, kClip, r); },
            [=](long long x, long long y) { return InBox(x, y, x1, y1, x2, y2, fill); }};
}
ShapeCase Line(const char *name, int x1, int y1, int x2, int y2)
{
    return {name, [=](PixelRuns *r) { RasterLine(x1, y1, x2, y2, kClip, r); },
            [=](long long x, long long y) { return OnLine(x, y, x1, y1, x2, y2); }};
}
ShapeCase Pixel(const char *name, int x, int y)
{
    return {name, [=](PixelRuns *r) { RasterPixel(x, y, kClip, r); },
            [=](long long px, long long py) { return px == x && py == y; }};
}
ShapeCase Oval(const char *name, int cx, int cy, int rx, int ry, bool fill)
{
    return {name, [=](PixelRuns *r) { RasterOval(cx, cy, rx, ry, fill, kClip, r); },
            [=](long long x, long long y) { return InOval(x, y, cx, cy, rx, ry, fill); }};
}
ShapeCase Triangle(const char *name, int x1, int y1, int x2, int y2, int x3, int y3, bool fill)
{
    const long long v[6] = {x1, y1, x2, y2, x3, y3};
    // Capturing v by copy copies the array elements into the lambda, so the predicate does not
    // depend on this function's locals.
    return {name, [=](PixelRuns *r) { RasterTriangle(x1, y1, x2, y2, x3, y3, fill, kClip, r); },
            [v, fill](long long x, long long y) { return InTriangle(x, y, v, fill); }};
}

std::vector<ShapeCase> Cases()
{
    std::vector<ShapeCase> c = {
        Box("box inside", 8, 6, 30, 20, true),
        Box("box outline", 8, 6, 30, 20, false),
        Box("box reversed corners", 30, 20, 8, 6, true),
        Box("box partly outside", -10, -10, 12, 50, true),
        Box("box outline partly outside", 20, 30, 60, 60, false),
        Box("box wholly outside", 42, 0, 47, 39, true),
        Box("box zero width", 10, 10, 10, 20, true),
        Box("box two wide outline", 10, 10, 12, 20, false),
        Line("line shallow", 6, 6, 39, 17),
        Line("line steep", 30, 5, 21, 33),
        Line("line reversed", 39, 17, 6, 6),
        Line("line diagonal", 5, 34, 40, -1),
        Line("line horizontal", 0, 10, 47, 10),
        Line("line vertical", 12, 0, 12, 39),
        Line("line equal ends", 20, 20, 20, 20),
        Line("line equal ends outside", 2, 2, 2, 2),
        Line("line through the clip", -30, -20, 70, 60),
        Pixel("pixel inside", 40, 34),
        Pixel("pixel outside", 41, 34),
        Oval("circle filled", 22, 18, 9, 9, true),
        Oval("circle outline", 22, 18, 9, 9, false),
        Oval("circle radius 0", 22, 18, 0, 0, true),
        Oval("circle radius 1 outline", 22, 18, 1, 1, false),
        Oval("oval wide", 20, 20, 18, 5, true),
        Oval("oval tall outline", 20, 20, 4, 17, false),
        Oval("oval zero height", 20, 20, 7, 0, false),
        Oval("circle partly outside", 4, 4, 12, 12, true),
        Oval("circle outline partly outside", 44, 36, 10, 10, false),
        Oval("circle wholly outside", 60, 60, 5, 5, true),
        Oval("negative radius", 20, 20, -3, 4, true),
        Triangle("triangle", 7, 5, 38, 14, 15, 33, true),
        Triangle("triangle other winding", 7, 5, 15, 33, 38, 14, true),
        Triangle("triangle outline", 7, 5, 38, 14, 15, 33, false),
        Triangle("triangle flat top", 6, 8, 36, 8, 20, 30, true),
        Triangle("triangle flat bottom", 20, 5, 6, 30, 36, 30, true),
        Triangle("triangle partly outside", -20, 10, 30, -15, 45, 45, true),
        Triangle("triangle without area", 5, 5, 20, 20, 35, 35, true),
        Triangle("triangle single point", 20, 20, 20, 20, 20, 20, false),
        Triangle("triangle wholly outside", 0, 0, 4, 0, 0, 3, true),
    };
#if VEXLO_HAVE_BIG
    // Positions far beyond the clip: the shapes cross it or miss it, and the
    // arithmetic must neither overflow nor walk the whole shape.
    std::vector<ShapeCase> huge = {
        Box("box of the whole int range", INT_MIN, INT_MIN, INT_MAX, INT_MAX, false),
        Box("box huge filled", INT_MIN, 10, INT_MAX, 12, true),
        Line("line across the int range", INT_MIN, INT_MIN, INT_MAX, INT_MAX),
        Line("line steep across the int range", -1000, INT_MIN, 1000, INT_MAX),
        Line("line far away", INT_MIN, INT_MAX, INT_MIN + 5, INT_MAX - 3),
        Line("line shallow from far", INT_MIN, 20, INT_MAX, 21),
        Oval("circle huge through the clip", 20, kMaxOvalRadius + 20 - 15, kMaxOvalRadius, kMaxOvalRadius, false),
        Oval("circle huge filled", INT_MIN / 2, 20, kMaxOvalRadius, kMaxOvalRadius, true),
        Oval("oval huge wide thin", 20, 20, kMaxOvalRadius, 3, false),
        Oval("circle radius too large", 20, 20, INT_MAX, INT_MAX, true),
        Triangle("triangle of the int range", INT_MIN, INT_MIN, INT_MAX, INT_MIN + 7, 0, INT_MAX, true),
        Triangle("triangle thin and huge", INT_MIN, 3, INT_MAX, 30, INT_MIN, 31, true),
        Triangle("triangle huge outline", INT_MIN, INT_MIN, INT_MAX, 17, 20, INT_MAX, false),
    };
    // The huge cases are appended only when Big is 128 bits wide.
    c.insert(c.end(), huge.begin(), huge.end());
#endif
    return c;
}

struct LayoutCase {
    const char *name;
    reference::Layout layout;
    uint32_t colour;
};

struct ModeCase {
    int mode, parameter;
};

TEST(ShapeRaster, EveryShapeMatchesThePerPixelReferenceInEveryLayoutAndMode)
{
    const LayoutCase layouts[] = {
        {"32-bit", reference::Of32(), 0x00C86432u},
        {"5:6:5", reference::Of565(), 0xC98Au},
        {"5:5:5", reference::Of555(), 0x6546u},
    };
    const ModeCase modes[] = {{0, 0}, {1, 128}, {1, 30}, {2, 200}};
    const std::vector<ShapeCase> cases = Cases();
    for (const LayoutCase &lc : layouts) {
        const ColorData screen = reference::ColorDataOf(lc.layout);
        for (const ModeCase &mc : modes) {
            for (const ShapeCase &sc : cases) {
                SCOPED_TRACE(std::string(lc.name) + ", mode " + std::to_string(mc.mode) + "/" +
                             std::to_string(mc.parameter) + ", " + sc.name);
                Surface surface(kWidth, kHeight, lc.layout.bytes, 8, 64);
                // A fixed seed gives every layout, mode and shape the same reproducible starting
                // content.
                Sequence seq(0x5EED1234u);
                surface.Fill(seq);
                const std::vector<uint8_t> before = surface.memory;
                PixelRuns runs;
                sc.raster(&runs);
                // The surface serves as both source and destination, with the same pitch.
                FillRuns(screen, surface.At(0, 0), surface.pitch, surface.At(0, 0), surface.pitch, runs,
                         lc.colour, mc.mode, mc.parameter);

                // The guard bands and the row padding stay as they were.
                Surface expected(kWidth, kHeight, lc.layout.bytes, 8, 64);
                // The expected image starts as the untouched copy, so only covered pixels inside
                // the clip may differ from it.
                expected.memory = before;
                int covered = 0;
                for (int y = 0; y < kHeight; ++y)
                    for (int x = 0; x < kWidth; ++x) {
                        // The clip's right and bottom are exclusive, matching the half-open
                        // convention of the boxes.
                        bool inClip = x >= kClip.left && x < kClip.right && y >= kClip.top && y < kClip.bottom;
                        if (!inClip || !sc.covers(x, y)) continue;
                        bool written = false;
                        // Each pixel is read before it is set, so the reference always works from
                        // the pixel's original value.
                        uint32_t v = reference::Box(lc.layout, mc.mode, mc.parameter, lc.colour,
                                                    expected.Get(x, y), &written);
                        // Bits outside the channels are the loops' own business.
                        const uint32_t spare = lc.layout.bytes == 4 ? 0xFF000000u : lc.layout.alphaMask;
                        // Spare bits are taken from the actual result, so the comparison ignores
                        // them.
                        if (written) expected.Set(x, y, (v & ~spare) | (surface.Get(x, y) & spare));
                        // A covered pixel counts even when the mode leaves it unwritten, because
                        // the runs must still include it.
                        ++covered;
                    }
                int wrong = 0;
                // Reporting stops after four mismatching pixels to keep failure output short.
                for (int y = 0; y < kHeight && wrong < 4; ++y)
                    for (int x = 0; x < kWidth && wrong < 4; ++x)
                        if (surface.Get(x, y) != expected.Get(x, y)) {
                            ADD_FAILURE() << "pixel (" << x << ", " << y << "): " << std::hex << surface.Get(x, y)
                                          << " expected " << expected.Get(x, y);
                            ++wrong;
                        }
                // Comparing the whole memory also catches writes to bytes that Get never reads.
                EXPECT_TRUE(surface.memory == expected.memory) << "bytes outside the pixels changed";
                int runPixels = 0;
                for (const PixelRun &r : runs) runPixels += r.right - r.left;
                // Overlapping runs would count pixels twice, and runs over uncovered pixels whose
                // mode writes nothing would not show in the pixel comparison; the total catches
                // both.
                EXPECT_EQ(runPixels, covered) << "runs overlap or stray";
            }
        }
    }
}

// The shapes' sizes in pixels where they are easy to count by hand.
TEST(ShapeRaster, KnownPixelCounts)
{
    // The clip is wide enough that none of the counted shapes is cut.
    const PixelRect big = {-100, -100, 100, 100};
    struct Count {
        const char *name;
        std::function<void(PixelRuns *)> raster;
        int pixels;
    } counts[] = {
        {"3x3 box outline", [&](PixelRuns *r) { RasterBox(0, 0, 3, 3, false, big, r); }, 8},
        {"10x4 box", [&](PixelRuns *r) { RasterBox(0, 0, 10, 4, true, big, r); }, 40},
        {"10x4 box outline", [&](PixelRuns *r) { RasterBox(0, 0, 10, 4, false, big, r); }, 24},
        {"line of 11 columns", [&](PixelRuns *r) { RasterLine(0, 0, 10, 3, big, r); }, 11},
        {"line of 21 rows", [&](PixelRuns *r) { RasterLine(0, 0, -4, 20, big, r); }, 21},
        {"point line", [&](PixelRuns *r) { RasterLine(5, 5, 5, 5, big, r); }, 1},
        {"circle radius 0", [&](PixelRuns *r) { RasterOval(0, 0, 0, 0, true, big, r); }, 1},
        {"circle radius 1", [&](PixelRuns *r) { RasterOval(0, 0, 1, 1, true, big, r); }, 9},
        {"circle radius 2", [&](PixelRuns *r) { RasterOval(0, 0, 2, 2, true, big, r); }, 21},
        {"circle radius 2 outline", [&](PixelRuns *r) { RasterOval(0, 0, 2, 2, false, big, r); }, 12},
        {"oval 7 by 0", [&](PixelRuns *r) { RasterOval(0, 0, 7, 0, true, big, r); }, 15},
        // Two triangles halving a 10x10 square share no pixel and miss none.
        {"lower half", [&](PixelRuns *r) { RasterTriangle(0, 0, 10, 10, 0, 10, true, big, r); }, 45},
        {"upper half", [&](PixelRuns *r) { RasterTriangle(0, 0, 10, 0, 10, 10, true, big, r); }, 55},
    };
    for (const Count &c : counts) {
        PixelRuns runs;
        c.raster(&runs);
        int pixels = 0;
        for (const PixelRun &r : runs) pixels += r.right - r.left;
        EXPECT_EQ(pixels, c.pixels) << c.name;
    }
}

TEST(ShapeRaster, MergeRunsJoinsOverlappingAndTouchingRunsOfARow)
{
    // On row 1, [0,3) and [2,4) overlap into [0,4). On row 2, [1,6), [5,8) and [8,10) overlap or
    // touch and become [1,10), while [12,13) stays apart across the gap.
    PixelRuns runs = {{2, 5, 8}, {1, 0, 3}, {2, 8, 10}, {2, 1, 6}, {2, 12, 13}, {1, 2, 4}};
    MergeRuns(&runs);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].y, 1);
    EXPECT_EQ(runs[0].left, 0);
    EXPECT_EQ(runs[0].right, 4);
    EXPECT_EQ(runs[1].left, 1);
    EXPECT_EQ(runs[1].right, 10);
    EXPECT_EQ(runs[2].left, 12);
    EXPECT_EQ(runs[2].right, 13);
}

TEST(ShapeRaster, MulDivFloorIsExactBeyondSixtyFourBitProducts)
{
    // Operands near 2^34 give products near 2^68, beyond any 64-bit product.
    const long long limit = (1LL << 34) - 1;
    struct Case {
        long long a, b, d;
    } cases[] = {
        {7, 3, 2}, {-7, 3, 2}, {7, -3, 2}, {0, -5, 3}, {limit, limit, limit}, {limit - 1, -limit, limit},
        {(1LL << 33) + 12345, -(1LL << 33) + 999, (1LL << 33) + 12346}, {3, (1LL << 33) + 1, 5},
        {(1LL << 32) + 1, (1LL << 32) - 1, 3}, {-(1LL << 33), (1LL << 33) - 7, (1LL << 33) + 1},
    };
    for (const Case &c : cases) {
        // rem starts at -1 so that a remainder left unwritten fails the first check.
        int64_t rem = -1;
        // With 0 <= rem < d and q*d + rem equal to the product, q is the floor. For example,
        // -7*3/2 needs q=-11 and rem=1.
        int64_t q = MulDivFloor(c.a, c.b, c.d, &rem);
        EXPECT_GE(rem, 0) << c.a << " " << c.b << " " << c.d;
        EXPECT_LT(rem, c.d);
#if VEXLO_HAVE_BIG
        // The exact identity can be checked only with the 128-bit type; otherwise only the
        // remainder's range is tested.
        Big product = Big(c.a) * c.b;
        EXPECT_TRUE(Big(q) * c.d + rem == product) << c.a << " " << c.b << " " << c.d;
#else
        (void)q;
#endif
    }
}

} // namespace
