// Shapes as horizontal runs of pixels: boxes, lines, single pixels, ovals
// (circles are ovals with equal radii) and triangles, filled or outlined.
// Each shape is cut to a clipping rectangle while it is rasterised and comes
// out as runs that never overlap, so a blended shape touches every pixel
// exactly once. Both renderers draw the same runs: the software one through
// the box loops, Direct3D as one quad per run. Every coordinate may be any
// int; the arithmetic never overflows and the work is bounded by the clip
// rectangle, not by the shape's size. Platform-free.
#ifndef VEXLO_SOFT_SHAPE_RASTER_H
#define VEXLO_SOFT_SHAPE_RASTER_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "../graph/color_data.h"
#include "blit_clip.h"

struct PixelRun {
    int y, left, right; // pixels left..right-1 of row y
};
using PixelRuns = std::vector<PixelRun>;

// The largest radius an oval takes; larger ones draw nothing.
constexpr int kMaxOvalRadius = 0x3FFFFFFF;

// Box (x1, y1)-(x2, y2), right and bottom exclusive, corners in either
// order. The outline is the one-pixel border inside the box.
void RasterBox(int x1, int y1, int x2, int y2, bool fill, const PixelRect &clip, PixelRuns *runs);
// Line from (x1, y1) to (x2, y2), both ends drawn: one pixel per column when
// it is wider than tall, else one per row; the other coordinate is the
// exact position rounded half up, taken from the end with the smaller x
// (the smaller y when the ends share their x), so the same pixels come out
// whichever end is named first.
void RasterLine(int x1, int y1, int x2, int y2, const PixelRect &clip, PixelRuns *runs);
void RasterPixel(int x, int y, const PixelRect &clip, PixelRuns *runs);
// Oval around the pixel (cx, cy), 2 * rx + 1 pixels wide and 2 * ry + 1
// high: the pixels whose offsets (dx, dy) satisfy
// (2dx / (2rx + 1))^2 + (2dy / (2ry + 1))^2 <= 1. Radius 0 is a single pixel
// or a line of pixels. The outline is the pixels of the filled oval with a
// side-neighbour outside it. A negative radius or one above kMaxOvalRadius
// draws nothing.
void RasterOval(int cx, int cy, int rx, int ry, bool fill, const PixelRect &clip, PixelRuns *runs);
// Filled triangle: the pixels whose centres lie inside it, a centre on an
// edge counting when the inside is to its right (so triangles that share an
// edge share no pixel). A triangle without area draws nothing. The outline
// is its three edges drawn as lines, each pixel once.
void RasterTriangle(int x1, int y1, int x2, int y2, int x3, int y3, bool fill, const PixelRect &clip,
                    PixelRuns *runs);

// One shape as the public drawing calls describe it.
enum class ShapeKind { Box, Line, Pixel, Oval, Triangle };
struct ShapeParams {
    ShapeKind kind;
    int v[6];  // Box: x1 y1 x2 y2; Line: x1 y1 x2 y2; Pixel: x y;
               // Oval: cx cy rx ry; Triangle: x1 y1 x2 y2 x3 y3
    bool fill; // Box, Oval, Triangle
};
// The runs of the shape inside clip.
void RasterShape(const ShapeParams &shape, const PixelRect &clip, PixelRuns *runs);
// The smallest rectangle holding every run; empty for no runs.
PixelRect BoundsOfRuns(const PixelRuns &runs);

// Sorts runs by row and position and joins the ones that overlap or touch.
void MergeRuns(PixelRuns *runs);

// Fills the runs in colour (a screen value, already tinted) with the box
// loops under mode and parameter. base is the pixel of (0, 0) of the
// clipping coordinates in the destination, and also in read (the pixels
// blended with). Every run must lie inside the memory the caller locked.
void FillRuns(const ColorData &screen, uint8_t *base, ptrdiff_t pitch, const uint8_t *readBase,
              ptrdiff_t readPitch, const PixelRuns &runs, uint32_t colour, int mode, int parameter);

// floor(a * b / d) and the remainder (0 <= rem < d) for |a|, |b| < 2^34 and
// 0 < d < 2^34, exact where a * b does not fit 64 bits.
int64_t MulDivFloor(int64_t a, int64_t b, int64_t d, int64_t *rem);

#endif
