/*
 * Turns boxes, lines, single pixels, ovals and triangles into horizontal pixel runs already cut to
 * a clip rectangle, and fills such runs through RunFillBox. Each Raster function clears the output
 * vector, loops only over the rows or columns the clip leaves, and hands each run to AddRun for
 * the final horizontal cut. Exact integer helpers keep the results exact for any int input:
 * MulDivFloor gives rounded positions on lines and triangle edges, and MulWide with NotAbove tests
 * the oval's half-widths. RasterShape dispatches on ShapeKind, while BoundsOfRuns and FillRuns
 * take the finished run list.
 */
#include "shape_raster.h"

#include <algorithm>
#include <cmath>

#include "blit_loops.h"

namespace {

// Appends row y, columns left..right-1, cut to the clip rectangle.
void AddRun(int64_t y, int64_t left, int64_t right, const PixelRect &clip, PixelRuns *runs)
{
    // The parameters are 64-bit, so callers can pass x + 1 or cx + h + 1 without int overflow;
    // once cut to the clip, the values fit int again.
    if (y < clip.top || y >= clip.bottom) return;
    left = std::max<int64_t>(left, clip.left);
    right = std::min<int64_t>(right, clip.right);
    if (left >= right) return;
    runs->push_back({static_cast<int>(y), static_cast<int>(left), static_cast<int>(right)});
}

// The rows first..last (inclusive) cut to the clip rectangle.
struct RowRange {
    int64_t first, last;
};
RowRange ClipRows(int64_t first, int64_t last, const PixelRect &clip)
{
    // bottom is widened before the subtraction so that bottom - 1 cannot overflow; if nothing is
    // left, first > last and the caller's loop runs zero times.
    return {std::max<int64_t>(first, clip.top), std::min<int64_t>(last, static_cast<int64_t>(clip.bottom) - 1)};
}

// a * b as a 128-bit unsigned value, for comparisons.
struct Wide {
    uint64_t high, low;
};
Wide MulWide(uint64_t a, uint64_t b)
{
    const uint64_t aLow = a & 0xFFFFFFFFu, aHigh = a >> 32, bLow = b & 0xFFFFFFFFu, bHigh = b >> 32;
    const uint64_t ll = aLow * bLow, lh = aLow * bHigh, hl = aHigh * bLow, hh = aHigh * bHigh;
    // Three 32-bit parts sum to under 3 * 2^32, so the middle word cannot overflow; its upper half
    // carries into the high word.
    const uint64_t middle = (ll >> 32) + (lh & 0xFFFFFFFFu) + (hl & 0xFFFFFFFFu);
    return {hh + (lh >> 32) + (hl >> 32) + (middle >> 32), (middle << 32) | (ll & 0xFFFFFFFFu)};
}
bool NotAbove(const Wide &a, const Wide &b) { return a.high < b.high || (a.high == b.high && a.low <= b.low); }

// The half-width of an oval's row dy (|dy| <= ry): the largest h >= 0 with
// (2h)^2 * B^2 <= A^2 * (B^2 - (2dy)^2), A = 2rx + 1, B = 2ry + 1. -1 for a
// row outside the oval.
int64_t OvalHalfWidth(int64_t rx, int64_t ry, int64_t dy)
{
    if (dy < -ry || dy > ry) return -1;
    // With radii at most kMaxOvalRadius, a and b are below 2^31, so a * a and b * b fit 64 bits;
    // the full product a^2 * k needs the 128-bit MulWide.
    const uint64_t a = static_cast<uint64_t>(2 * rx + 1), b = static_cast<uint64_t>(2 * ry + 1);
    const uint64_t bb = b * b, k = bb - static_cast<uint64_t>(4 * dy * dy);
    const Wide limit = MulWide(a * a, k);
    auto fits = [&](int64_t h) {
        return NotAbove(MulWide(static_cast<uint64_t>(4 * h * h), bb), limit);
    };
    // A floating-point estimate, then exact steps to the largest fitting h.
    const double ratio = static_cast<double>(k) / static_cast<double>(bb);
    int64_t h = static_cast<int64_t>(static_cast<double>(a) * 0.5 * std::sqrt(std::max(ratio, 0.0)));
    // The answer never exceeds rx, since (2rx + 2)^2 > A^2 >= A^2 * k / B^2. The two loops then
    // correct the estimate exactly. Example: rx = ry = 2, dy = 2 gives a = b = 5, k = 9, limit
    // 225; 100h^2 <= 225 holds up to h = 1, a three-pixel row.
    h = std::clamp<int64_t>(h, 0, rx);
    while (h > 0 && !fits(h)) --h;
    while (h < rx && fits(h + 1)) ++h;
    return h;
}

// The first pixel column whose centre is at or right of where the edge
// (xa, ya)-(xb, yb), ya < yb, crosses the centre line of row y
// (ya <= y < yb): ceil(X - 1/2) for X = xa + (2y + 1 - 2ya) (xb - xa) / (2 (yb - ya)).
int64_t EdgeColumn(int64_t xa, int64_t ya, int64_t xb, int64_t yb, int64_t y)
{
    // All values are doubled so that the half-pixel row centre y + 1/2 stays an integer.
    const int64_t d = 2 * (yb - ya), a = 2 * (y - ya) + 1;
    int64_t rem = 0;
    const int64_t q = MulDivFloor(a, xb - xa, d, &rem);
    // X - 1/2 = xa + q + rem/d - 1/2, so the ceiling adds 1 only when 2rem > d. Example: edge
    // (0,0)-(3,2), row 0: d = 4, q = 0, rem = 3, 6 > 4 gives column 1, which is ceil(0.75 - 0.5).
    return xa + q + (2 * rem > d ? 1 : 0);
}

} // namespace

int64_t MulDivFloor(int64_t a, int64_t b, int64_t d, int64_t *rem)
{
    const int64_t kSmall = int64_t(1) << 31;
    int64_t q;
    // Both factors below 2^31 in size keep the product below 2^62, so the exact 64-bit path
    // applies.
    if (a > -kSmall && a < kSmall && b > -kSmall && b < kSmall) {
        const int64_t p = a * b;
        q = p / d;
        // C++ division truncates toward zero, so an inexact negative quotient steps down to the
        // floor: -7 / 2 gives -3, corrected to -4.
        if (p % d != 0 && p < 0) --q;
    } else {
        // The quotient is near the floating-point one; the remainder of any
        // nearby guess is small, so wrapping 64-bit products give it exactly.
        q = static_cast<int64_t>(std::floor(static_cast<double>(a) * static_cast<double>(b) / static_cast<double>(d)));
    }
    // This is a * b - guess * d modulo 2^64. Because the true remainder is small, the wrapped
    // result equals it exactly.
    auto remainder = [&](int64_t guess) {
        return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b) -
                                    static_cast<uint64_t>(guess) * static_cast<uint64_t>(d));
    };
    int64_t r = remainder(q);
    // These loops move the guess until 0 <= r < d; they rely on d > 0.
    while (r < 0) {
        --q;
        r += d;
    }
    while (r >= d) {
        ++q;
        r -= d;
    }
    *rem = r;
    return q;
}

void MergeRuns(PixelRuns *runs)
{
    // Sorting by row, then by left edge, puts the runs of one row next to each other in order, so
    // a single pass can join them.
    std::sort(runs->begin(), runs->end(), [](const PixelRun &a, const PixelRun &b) {
        return a.y != b.y ? a.y < b.y : a.left < b.left;
    });
    size_t kept = 0;
    for (const PixelRun &run : *runs) {
        if (kept > 0) {
            PixelRun &last = (*runs)[kept - 1];
            // `<=` also joins runs that only touch: [2,5) and [5,7) become [2,7).
            if (last.y == run.y && run.left <= last.right) {
                last.right = std::max(last.right, run.right);
                continue;
            }
        }
        (*runs)[kept++] = run;
    }
    runs->resize(kept);
}

void RasterBox(int x1, int y1, int x2, int y2, bool fill, const PixelRect &clip, PixelRuns *runs)
{
    runs->clear();
    const int64_t left = std::min(x1, x2), right = std::max(x1, x2);
    const int64_t top = std::min(y1, y2), bottom = std::max(y1, y2);
    // A box with zero width or height has no pixels.
    if (left == right || top == bottom) return;
    // A box two or fewer pixels wide or high has no inside pixels, so its outline is the whole
    // box.
    const bool solid = fill || right - left <= 2 || bottom - top <= 2;
    const RowRange rows = ClipRows(top, bottom - 1, clip);
    for (int64_t y = rows.first; y <= rows.last; ++y) {
        // In an outline, the first and last rows are full; each row between them gets two
        // one-pixel runs at the side columns.
        if (solid || y == top || y == bottom - 1) {
            AddRun(y, left, right, clip, runs);
        } else {
            AddRun(y, left, left + 1, clip, runs);
            AddRun(y, right - 1, right, clip, runs);
        }
    }
}

void RasterLine(int x1, int y1, int x2, int y2, const PixelRect &clip, PixelRuns *runs)
{
    runs->clear();
    // Ordering the ends by x, then by y, makes the chosen pixels independent of which end is given
    // first.
    if (x1 > x2 || (x1 == x2 && y1 > y2)) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    const int64_t dx = static_cast<int64_t>(x2) - x1, dy = static_cast<int64_t>(y2) - y1;
    const int64_t ady = dy < 0 ? -dy : dy;
    int64_t rem = 0;
    // When the line is at least as wide as it is tall, it is stepped by column. This includes a
    // single point, where dx = dy = 0.
    if (dx >= ady) {
        // One pixel per column; neighbouring columns on one row join.
        const int64_t first = std::max<int64_t>(x1, clip.left);
        const int64_t last = std::min<int64_t>(x2, static_cast<int64_t>(clip.right) - 1);
        for (int64_t x = first; x <= last; ++x) {
            int64_t y = y1;
            if (dx > 0) {
                const int64_t q = MulDivFloor(x - x1, dy, dx, &rem);
                // y is the exact offset rounded half up. Example: (0,0)-(4,1) at x = 2 gives q =
                // 0, rem = 2, 4 >= 4, so y = 1. With dy = -1, the floor gives q = -1, rem = 2, so
                // y = 0: -0.5 rounds up.
                y += q + (2 * rem >= dx ? 1 : 0);
            }
            if (y < clip.top || y >= clip.bottom) continue;
            // Columns arrive in increasing order, so a pixel on the same row directly right of the
            // last run extends that run.
            if (!runs->empty() && runs->back().y == y && runs->back().right == x) {
                ++runs->back().right;
                continue;
            }
            runs->push_back({static_cast<int>(y), static_cast<int>(x), static_cast<int>(x + 1)});
        }
        return;
    }
    // One pixel per row, counted from (x1, y1) up or down.
    const RowRange rows = ClipRows(std::min<int64_t>(y1, y2), std::max<int64_t>(y1, y2), clip);
    for (int64_t y = rows.first; y <= rows.last; ++y) {
        const int64_t steps = y > y1 ? y - y1 : y1 - y;
        // Here ady > dx >= 0, so the divisor is positive; steps are counted from (x1, y1) in
        // either direction.
        const int64_t q = MulDivFloor(steps, dx, ady, &rem);
        const int64_t x = x1 + q + (2 * rem >= ady ? 1 : 0);
        AddRun(y, x, x + 1, clip, runs);
    }
}

void RasterPixel(int x, int y, const PixelRect &clip, PixelRuns *runs)
{
    runs->clear();
    // The end is widened so that x + 1 cannot overflow at INT_MAX.
    AddRun(y, x, static_cast<int64_t>(x) + 1, clip, runs);
}

void RasterOval(int cx, int cy, int rx, int ry, bool fill, const PixelRect &clip, PixelRuns *runs)
{
    runs->clear();
    // The radius limit keeps (2r + 1)^2 within 64 bits inside OvalHalfWidth.
    if (rx < 0 || ry < 0 || rx > kMaxOvalRadius || ry > kMaxOvalRadius) return;
    const RowRange rows = ClipRows(static_cast<int64_t>(cy) - ry, static_cast<int64_t>(cy) + ry, clip);
    for (int64_t y = rows.first; y <= rows.last; ++y) {
        const int64_t dy = y - cy;
        // The rows are clipped to cy - ry .. cy + ry, so |dy| <= ry and h >= 0.
        const int64_t h = OvalHalfWidth(rx, ry, dy);
        if (fill) {
            AddRun(y, cx - h, cx + h + 1, clip, runs);
            continue;
        }
        // Pixels within m of the centre column have all four neighbours
        // inside; the rest of the row is outline.
        const int64_t m = std::min({h - 1, OvalHalfWidth(rx, ry, dy - 1), OvalHalfWidth(rx, ry, dy + 1)});
        if (m < 0) {
            AddRun(y, cx - h, cx + h + 1, clip, runs);
        } else {
            AddRun(y, cx - h, cx - m, clip, runs);
            AddRun(y, cx + m + 1, cx + h + 1, clip, runs);
        }
    }
}

void RasterTriangle(int x1, int y1, int x2, int y2, int x3, int y3, bool fill, const PixelRect &clip,
                    PixelRuns *runs)
{
    runs->clear();
    if (!fill) {
        const int xs[3] = {x1, x2, x3}, ys[3] = {y1, y2, y3};
        // RasterLine clears edge on each call, so one vector is reused for all three edges.
        PixelRuns edge;
        for (int i = 0; i < 3; ++i) {
            RasterLine(xs[i], ys[i], xs[(i + 1) % 3], ys[(i + 1) % 3], clip, &edge);
            runs->insert(runs->end(), edge.begin(), edge.end());
        }
        // The edges share their end pixels and may overlap, so merging leaves each pixel in only
        // one run.
        MergeRuns(runs);
        return;
    }
    struct Vertex {
        int64_t x, y;
    };
    const Vertex v[3] = {{x1, y1}, {x2, y2}, {x3, y3}};
    const int64_t top = std::min({v[0].y, v[1].y, v[2].y}), bottom = std::max({v[0].y, v[1].y, v[2].y});
    // Row y's centre line meets exactly two edges (half-open in y); the run
    // lies between their crossings, the left one's pixel included.
    const RowRange rows = ClipRows(top, bottom - 1, clip);
    for (int64_t y = rows.first; y <= rows.last; ++y) {
        int64_t columns[3];
        int found = 0;
        for (int i = 0; i < 3; ++i) {
            Vertex a = v[i], b = v[(i + 1) % 3];
            // Each edge is oriented downward to meet EdgeColumn's ya < yb. A horizontal edge never
            // passes the half-open row test.
            if (a.y > b.y) std::swap(a, b);
            if (a.y <= y && y < b.y) columns[found++] = EdgeColumn(a.x, a.y, b.x, b.y, y);
        }
        if (found < 2) continue;
        // The left crossing's column is included and the right one's excluded. Equal columns, as
        // on a zero-area triangle, give an empty run that AddRun drops.
        AddRun(y, std::min(columns[0], columns[1]), std::max(columns[0], columns[1]), clip, runs);
    }
}

void RasterShape(const ShapeParams &shape, const PixelRect &clip, PixelRuns *runs)
{
    const int *v = shape.v;
    switch (shape.kind) {
    case ShapeKind::Box: RasterBox(v[0], v[1], v[2], v[3], shape.fill, clip, runs); break;
    case ShapeKind::Line: RasterLine(v[0], v[1], v[2], v[3], clip, runs); break;
    case ShapeKind::Pixel: RasterPixel(v[0], v[1], clip, runs); break;
    case ShapeKind::Oval: RasterOval(v[0], v[1], v[2], v[3], shape.fill, clip, runs); break;
    case ShapeKind::Triangle: RasterTriangle(v[0], v[1], v[2], v[3], v[4], v[5], shape.fill, clip, runs); break;
    }
}

PixelRect BoundsOfRuns(const PixelRuns &runs)
{
    if (runs.empty()) return {0, 0, 0, 0};
    // The bounds start as the first run's own rectangle, so no sentinel values are needed.
    PixelRect r = {runs[0].left, runs[0].y, runs[0].right, runs[0].y + 1};
    for (const PixelRun &run : runs) {
        r.left = std::min(r.left, run.left);
        r.right = std::max(r.right, run.right);
        r.top = std::min(r.top, run.y);
        r.bottom = std::max(r.bottom, run.y + 1);
    }
    return r;
}

void FillRuns(const ColorData &screen, uint8_t *base, ptrdiff_t pitch, const uint8_t *readBase,
              ptrdiff_t readPitch, const PixelRuns &runs, uint32_t colour, int mode, int parameter)
{
    const int bytes = screen.bitDepth / 8;
    for (const PixelRun &run : runs) {
        BlitBuffers buffers = {};
        // Run coordinates are clip coordinates counted from base; each run is filled as a box one
        // row high.
        buffers.dst = base + run.y * pitch + static_cast<ptrdiff_t>(run.left) * bytes;
        buffers.dstPitch = pitch;
        buffers.dstRead = readBase + run.y * readPitch + static_cast<ptrdiff_t>(run.left) * bytes;
        buffers.dstReadPitch = readPitch;
        RunFillBox(screen, buffers, run.right - run.left, 1, colour, mode, parameter);
    }
}
