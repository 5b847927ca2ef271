// Every combination of layout, blend mode, alpha memory, tint, key and
// parameter: the loops give the pixels of the plain per-pixel reference.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "draw_helpers.h"

namespace {

using drawtest::Source;
using testbuf::Sequence;
using testbuf::Surface;

// Modes 5 to 7 and 42 have no case in reference::Unscaled or reference::Scaled, so the reference
// leaves the destination unchanged for them, and mode 8 only has an unscaled rule; the loops must
// match that.
const int kModes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 42};
// 0 and 255 are the parameters the reference treats specially (mode 1 leaves the pixel at 0 and
// becomes a plain copy at 255; modes 2 and 3 do nothing at 0), while 1, 127, 128 and 254 sit one
// step from those edges and the midpoint.
const int kParameters[] = {0, 1, 127, 128, 254, 255};
// Read through reference's TintByte, this gives the red factor 0xE0, the green factor 0xA0 and the
// blue factor 0x10; the tests pass -1 instead when no tint is wanted.
const int kTint = 0x00E0A010;

// A layout paired with the label that Describe puts in failure messages.
struct LayoutCase {
    const char *name;
    reference::Layout layout;
};
// The layouts with vector kernels (5:5:5 also with an alpha bit above it),
// then 16-bit layouts known only by their masks: alpha bits above the
// channels, a blue field narrower than red, a blue field that does not start
// at bit 0, and red at the bottom.
const std::vector<LayoutCase> kVectorLayouts = {
    {"32-bit", reference::Of32()},
    {"5:6:5", reference::Of565()},
    {"5:5:5", reference::Of555()},
};
// The 16-bit layouts built by Of16 get their shifts and maxima from the masks; for example, the
// 3:3:2 red mask 0x00E0 gives shift 5 and maximum 7, and blue 0x0003 gives shift 0 and maximum 3.
const std::vector<LayoutCase> kAllLayouts = {
    kVectorLayouts[0],
    kVectorLayouts[1],
    kVectorLayouts[2],
    {"1:5:5:5", reference::Of16(0x7C00, 0x03E0, 0x001F, 0x8000)},
    {"4:4:4 with alpha", reference::Of16(0x0F00, 0x00F0, 0x000F, 0xF000)},
    {"3:3:2 with alpha", reference::Of16(0x00E0, 0x001C, 0x0003, 0xFF00)},
    {"5:5:5:1", reference::Of16(0xF800, 0x07C0, 0x003E, 0x0001)},
    {"blue-green-red 5:6:5", reference::Of16(0x001F, 0x07E0, 0xF800, 0)},
};

// A source with key-coloured pixels sprinkled in and alpha bytes that
// include 0, 1, 128 and 255.
struct Sprite {
    Surface pixels, alpha;
    uint32_t key;

    // The caller's seed drives both fills, so each combination gets its own pixels, yet a rerun
    // reproduces them exactly.
    Sprite(const reference::Layout &l, int w, int h, uint32_t seed)
        : pixels(w, h, l.bytes, 12, 64), alpha(w, h, 1, 3, 64)
    {
        // A single sequence feeds the pixel fill and then the alpha fill, so the alpha bytes
        // continue where the pixel values stopped.
        Sequence seq(seed);
        pixels.Fill(seq);
        alpha.Fill(seq);
        // The reference compares the whole pixel value against the key, so the key is sized to the
        // layout: four bytes for 32-bit screens and two for 16-bit ones.
        key = l.bytes == 4 ? 0xFF123456u : 0x5A5Au;
        const uint8_t special[] = {0, 255, 1, 128, 255};
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                // Every fifth pixel of a row becomes the key, starting one step further along each
                // row: row 0 at x = 0, 5, 10 and row 1 at x = 3, 8, 13.
                if ((x + 2 * y) % 5 == 0) pixels.Set(x, y, key);
                // Taking x + y = 0, 3, 6, 9, 12 picks special[0], [3], [1], [4] and [2], that is
                // 0, 128, 255, 255 and 1, so all four alpha edge values occur.
                if ((x + y) % 3 == 0) alpha.Set(x, y, special[(x + y) % 5]);
            }
        }
    }
};

// The body runs 8 layouts × 10 modes × 6 parameters × 8 flag sets, which is 3840 times.
template <class Body> void ForEveryCombination(Body body)
{
    for (const LayoutCase &lc : kAllLayouts)
        for (int mode : kModes)
            for (int parameter : kParameters)
                for (int flags = 0; flags < 8; ++flags) {
                    // Bit 0 of flags turns on the alpha memory, bit 1 the tint and bit 2 the
                    // colour key, so the eight values cover every on/off mix.
                    bool alphaMemory = flags & 1, tint = flags & 2, key = flags & 4;
                    body(lc, mode, parameter, alphaMemory, tint, key);
                }
}

// Builds the label that identifies a failing combination, such as "5:6:5 mode 2 P 128 alpha key".
std::string Describe(const LayoutCase &lc, int mode, int parameter, bool alphaMemory, bool tint, bool key)
{
    return std::string(lc.name) + " mode " + std::to_string(mode) + " P " + std::to_string(parameter) +
           (alphaMemory ? " alpha" : "") + (tint ? " tint" : "") + (key ? " key" : "");
}

TEST(BlitReference, UnscaledLoopsMatchTheReferenceForEveryCombination)
{
    // Only the first ten differences are reported, but every one is counted so the final check
    // still fails.
    int failures = 0;
    ForEveryCombination([&](const LayoutCase &lc, int mode, int parameter, bool alphaMemory, bool tint, bool key) {
        const reference::Layout &l = lc.layout;
        // The 37 × 4 source drawn at (5, 2) covers x 5 to 41 and y 2 to 5 of the 45 × 8
        // destination, leaving a border that Compare checks stays untouched.
        Sprite sprite(l, 37, 4, 7u + static_cast<uint32_t>(mode * 131 + parameter));
        Source src = {&sprite.pixels, alphaMemory ? &sprite.alpha : nullptr};
        // Half of the draws blend with a separate copy of the destination.
        bool separateRead = (mode + parameter) % 2 == 0;
        Surface dst(45, 8, l.bytes, 4, 64), read(45, 8, l.bytes, 0, 0);
        // read is filled from the same sequence after dst, so it holds different pixels; this lets
        // a blend that reads the wrong surface show up.
        Sequence seq(99u + static_cast<uint32_t>(parameter));
        dst.Fill(seq);
        read.Fill(seq);
        // The reference result is built on a copy taken before the draw.
        Surface expected = dst;
        BlendSettings s = {mode, parameter, tint ? kTint : -1, key, sprite.key};
        PixelRect area = {0, 0, 45, 8};
        drawtest::DrawUnscaled(l, dst, separateRead ? &read : nullptr, src, 5, 2, area, s);
        // With no separate read surface, the reference blends against expected itself, matching a
        // draw that reads the pixel it writes.
        drawtest::ExpectUnscaled(l, expected, separateRead ? read : expected, src, 5, 2, area, s);
        // An empty string means the two surfaces are identical.
        std::string diff = drawtest::Compare(l, dst, expected);
        if (!diff.empty() && ++failures <= 10) ADD_FAILURE() << Describe(lc, mode, parameter, alphaMemory, tint, key) << ": " << diff;
    });
    EXPECT_EQ(0, failures);
}

TEST(BlitReference, ScaledLoopsMatchTheReferenceForEveryCombination)
{
    // Enlarged by 1.5 and mirrored left-right, shrunk and mirrored upside
    // down, doubled; each partly outside the draw area.
    struct Geometry {
        int x1, y1, x2, y2;
    };
    // A first x larger than the second mirrors left to right, and a first y larger than the second
    // mirrors upside down; all three rectangles stick out past the area {1, 1, 38, 11}.
    const Geometry geometries[] = {{40, -2, -5, 9}, {3, 12, 14, 1}, {-6, -3, 32, 11}};
    int failures = 0;
    ForEveryCombination([&](const LayoutCase &lc, int mode, int parameter, bool alphaMemory, bool tint, bool key) {
        const reference::Layout &l = lc.layout;
        // The source is a 19 × 6 sprite, and its seed changes with the mode and parameter.
        Sprite sprite(l, 19, 6, 11u + static_cast<uint32_t>(mode * 17 + parameter));
        Source src = {&sprite.pixels, alphaMemory ? &sprite.alpha : nullptr};
        for (const Geometry &g : geometries) {
            // A fresh destination for each geometry, so a fault in one geometry's draw cannot
            // spill into the next comparison.
            Surface dst(40, 12, l.bytes, 8, 64);
            Sequence seq(5u + static_cast<uint32_t>(parameter));
            dst.Fill(seq);
            Surface expected = dst;
            BlendSettings s = {mode, parameter, tint ? kTint : -1, key, sprite.key};
            // The area leaves a one-pixel border at the top and left, and a wider border at the
            // right and bottom; Compare checks the whole surface, so any write outside the area is
            // caught.
            PixelRect area = {1, 1, 38, 11};
            drawtest::DrawScaled(l, dst, src, g.x1, g.y1, g.x2, g.y2, area, s);
            drawtest::ExpectScaled(l, expected, src, g.x1, g.y1, g.x2, g.y2, area, s);
            std::string diff = drawtest::Compare(l, dst, expected);
            if (!diff.empty() && ++failures <= 10)
                ADD_FAILURE() << Describe(lc, mode, parameter, alphaMemory, tint, key) << " into (" << g.x1 << ", "
                              << g.y1 << ", " << g.x2 << ", " << g.y2 << "): " << diff;
        }
    });
    EXPECT_EQ(0, failures);
}

// A source laid out in runs of eight pixels, so that the vector kernels
// meet whole groups of transparent, opaque, mixed and key-coloured pixels,
// and (drawn from other source columns) groups that straddle the runs. Every
// wholly opaque run holds one key-coloured pixel, so that a group of eight
// opaque alpha bytes also meets the key.
struct RunSprite {
    Surface pixels, alpha;
    uint32_t key;

    // Its fixed seed and layout give one sprite that serves every mode, parameter and flag set of
    // a test.
    RunSprite(const reference::Layout &l, int w, int h, uint32_t seed)
        : pixels(w, h, l.bytes, 6, 64), alpha(w, h, 1, 5, 64)
    {
        Sequence seq(seed);
        pixels.Fill(seq);
        // As in Sprite, the key has the pixel's own width because the reference compares whole
        // pixel values.
        key = l.bytes == 4 ? 0x00345678u : 0x3456u;
        const uint8_t special[] = {0, 255, 1, 128, 254};
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                // Runs are eight columns wide, and each row moves the run kind on by one, so a
                // given column sees a different run kind in each row.
                int run = x / 8 + y;
                // A value is drawn for every pixel so the sequence advances the same way whatever
                // the run kind; it is kept only in kind-2 runs at columns where x % 3 is not 0.
                uint32_t a = static_cast<uint8_t>(seq.Next());
                if (run % 4 == 0) a = 0;
                else if (run % 4 == 1) a = 255;
                else if (run % 4 == 3) a = x % 8 == 5 ? 0 : 255;
                else if (x % 3 == 0) a = special[x % 5];
                alpha.Set(x, y, a);
                // Whole runs are key-coloured when keyRun is 0, and one pixel in seven is when it
                // is 1.
                int keyRun = (x / 8 + 2 * y) % 3;
                bool opaqueRun = run % 4 == 1;
                if (keyRun == 0 || (keyRun == 1 && x % 7 == 2) || (opaqueRun && x % 8 == 3)) pixels.Set(x, y, key);
            }
        }
    }
};

TEST(BlitReference, UnscaledKernelsMatchTheReferenceForEveryWidthAndStart)
{
    // Widths from one pixel to past two vector steps of eight with every
    // remainder, at four destination starts (so also at addresses that are
    // not multiples of the vector size) and three source columns.
    const int kKernelModes[] = {BLEND_NONE, BLEND_ALPHA, BLEND_ADD, BLEND_SUB, BLEND_MUL, BLEND_XOR};
    // 100 exercises the partial-strength paths, and 255 the full-strength ones; mode 1 at 255
    // turns into a plain copy.
    const int kKernelParameters[] = {100, 255};
    int failures = 0, draws = 0;
    for (const LayoutCase &lc : kVectorLayouts) {
        const reference::Layout &l = lc.layout;
        RunSprite sprite(l, 48, 4, 41u);
        for (int mode : kKernelModes) {
            for (int parameter : kKernelParameters) {
                // Bit 0 of flags turns on the alpha memory and bit 1 the key; the tint is always
                // off here.
                for (int flags = 0; flags < 4; ++flags) {
                    bool alphaMemory = flags & 1, key = flags & 2;
                    Source src = {&sprite.pixels, alphaMemory ? &sprite.alpha : nullptr};
                    // Widths 1 to 26 cover zero, one and two full steps of eight plus a remainder,
                    // reaching 3 × 8 + 2.
                    for (int width = 1; width <= 26; ++width) {
                        for (int start = 0; start < 4; ++start) {
                            // The widest draw ends at column 3 + 26 = 29, inside the 36 columns.
                            Surface dst(36, 5, l.bytes, 2, 64);
                            Sequence seq(static_cast<uint32_t>(width * 31 + start));
                            dst.Fill(seq);
                            Surface expected = dst;
                            BlendSettings s = {mode, parameter, -1, key, sprite.key};
                            // Rows 1 to 4 only, so source row 0, drawn at y 0, is clipped away and
                            // the other rows are drawn.
                            PixelRect area = {start, 1, start + width, 5};
                            // skip is 0, 5 or 10, so the first visible source column falls at a
                            // run edge or inside a run; for example, width 4 and start 1 give 5 %
                            // 3 × 5 = 10, so source column 10 lands at destination column 1.
                            int skip = (width + start) % 3 * 5;
                            // With no read surface, the draw blends against the destination it
                            // writes.
                            drawtest::DrawUnscaled(l, dst, nullptr, src, start - skip, 0, area, s);
                            drawtest::ExpectUnscaled(l, expected, expected, src, start - skip, 0, area, s);
                            ++draws;
                            std::string diff = drawtest::Compare(l, dst, expected);
                            if (!diff.empty() && ++failures <= 10)
                                ADD_FAILURE() << Describe(lc, mode, parameter, alphaMemory, false, key) << " width "
                                              << width << " start " << start << ": " << diff;
                        }
                    }
                }
            }
        }
    }
    EXPECT_EQ(0, failures);
    // 3 × 6 × 2 × 4 × 26 × 4 = 14976, which proves no loop was cut short.
    EXPECT_EQ(3 * 6 * 2 * 4 * 26 * 4, draws);
}

TEST(BlitReference, BoxesMatchTheReferenceForEveryWidthAndStart)
{
    // Every mode the vector box kernels cover.
    const int kBoxModes[] = {BLEND_NONE, BLEND_ALPHA, BLEND_ADD, BLEND_SUB, BLEND_MUL, BLEND_XOR};
    int failures = 0;
    for (const LayoutCase &lc : kVectorLayouts) {
        const reference::Layout &l = lc.layout;
        // White (the colour the string drawing subtracts), and a colour with
        // bits outside the channels.
        const uint32_t colours[] = {l.bytes == 4 ? 0xFFFFFFFFu : (l.mask[1] == 0x7E0 ? 0xFFFFu : 0x7FFFu),
                                    l.bytes == 4 ? 0xA3C08041u : 0xC3A5u};
        // The first colour is all channel bits set for the layout: 0xFFFF for 5:6:5 (green mask
        // 0x7E0) and 0x7FFF for 5:5:5.
        for (uint32_t colour : colours) {
            for (int mode : kBoxModes) {
                for (int parameter : {1, 128, 255}) {
                    for (int width = 1; width <= 26; ++width) {
                        for (int start = 0; start < 4; ++start) {
                            // The box fills rows 1 to 3 from start to start + width; the area is
                            // the whole surface, so only the box's own edges clip it.
                            Surface dst(34, 4, l.bytes, 2, 64);
                            Sequence seq(static_cast<uint32_t>(width * 7 + start + parameter));
                            dst.Fill(seq);
                            Surface expected = dst;
                            PixelRect area = {0, 0, 34, 4};
                            drawtest::DrawBox(l, dst, start, 1, start + width, 4, area, colour, mode, parameter);
                            drawtest::ExpectBox(l, expected, start, 1, start + width, 4, area, colour, mode, parameter);
                            std::string diff = drawtest::Compare(l, dst, expected);
                            if (!diff.empty() && ++failures <= 10)
                                ADD_FAILURE() << lc.name << " box colour 0x" << std::hex << colour << std::dec
                                              << " mode " << mode << " P " << parameter << " width " << width
                                              << " start " << start << ": " << diff;
                        }
                    }
                }
            }
        }
    }
    EXPECT_EQ(0, failures);
}

TEST(BlitReference, ScaledDrawsThatRepeatSourceRowsMatchTheReference)
{
    // Enlargements where consecutive destination rows take the same source
    // row: whole-number and fractional factors, mirrored upside down,
    // entering the draw area part-way through a source row, and shrinking.
    struct Geometry {
        int x1, y1, x2, y2;
    };
    // Visible widths 37, 38, 32, 18, 29, 18, 36 and 11: every remainder of
    // the four-pixel steps of the 32-bit gather.
    const Geometry geometries[] = {{0, 0, 38, 12}, {-7, -5, 40, 13}, {3, 30, 35, -4}, {0, -1, 19, 40},
                                   {2, 0, 31, 35}, {0, 0, 19, 3},    {37, 1, 0, 29},  {5, 3, 16, 20}};
    struct Settings {
        int mode, parameter;
    };
    // BLEND_ALPHA 255 takes the reference's copy route, and 128 the table blend or alpha blend
    // route.
    const Settings kSettings[] = {{BLEND_NONE, 0}, {BLEND_ALPHA, 255}, {BLEND_ALPHA, 128}, {BLEND_ADD, 128}};
    int failures = 0;
    for (const LayoutCase &lc : kAllLayouts) {
        const reference::Layout &l = lc.layout;
        // The same run-structured sprite as the kernel test, at 19 × 6, so that a repeated source
        // row brings whole runs again.
        RunSprite sprite(l, 19, 6, 5u);
        for (const Settings &st : kSettings) {
            for (int flags = 0; flags < 8; ++flags) {
                bool alphaMemory = flags & 1, tint = flags & 2, key = flags & 4;
                Source src = {&sprite.pixels, alphaMemory ? &sprite.alpha : nullptr};
                for (const Geometry &g : geometries) {
                    Surface dst(40, 32, l.bytes, 8, 64);
                    // A fixed seed, so every draw starts from the same destination.
                    Sequence seq(17u);
                    dst.Fill(seq);
                    Surface expected = dst;
                    BlendSettings s = {st.mode, st.parameter, tint ? kTint : -1, key, sprite.key};
                    // The area leaves a border of one or more pixels on every side, which must
                    // stay unchanged.
                    PixelRect area = {1, 2, 39, 31};
                    drawtest::DrawScaled(l, dst, src, g.x1, g.y1, g.x2, g.y2, area, s);
                    drawtest::ExpectScaled(l, expected, src, g.x1, g.y1, g.x2, g.y2, area, s);
                    std::string diff = drawtest::Compare(l, dst, expected);
                    if (!diff.empty() && ++failures <= 10)
                        ADD_FAILURE() << Describe(lc, st.mode, st.parameter, alphaMemory, tint, key) << " into ("
                                      << g.x1 << ", " << g.y1 << ", " << g.x2 << ", " << g.y2 << "): " << diff;
                }
            }
        }
    }
    EXPECT_EQ(0, failures);
}

TEST(BlitReference, BoxesMatchTheReferenceForEveryModeAndParameter)
{
    int failures = 0;
    for (const LayoutCase &lc : kAllLayouts) {
        for (int mode : kModes) {
            for (int parameter : kParameters) {
                // Each layout is tried with every mode and parameter, against the same box.
                const reference::Layout &l = lc.layout;
                // A colour, and white (what the string drawing subtracts).
                for (uint32_t colour : {l.bytes == 4 ? 0xFFC08040u : 0xC3A5u, l.bytes == 4 ? 0xFFFFFFFFu : 0xFFFFu}) {
                    // The box from (-4, 2) to (25, 40) is cut by the area {2, 1, 27, 7} on the
                    // left and at the bottom, but ends inside it on the right.
                    Surface dst(30, 7, l.bytes, 6, 64);
                    Sequence seq(3u + static_cast<uint32_t>(mode * 7 + parameter));
                    dst.Fill(seq);
                    Surface expected = dst;
                    PixelRect area = {2, 1, 27, 7};
                    drawtest::DrawBox(l, dst, -4, 2, 25, 40, area, colour, mode, parameter);
                    drawtest::ExpectBox(l, expected, -4, 2, 25, 40, area, colour, mode, parameter);
                    std::string diff = drawtest::Compare(l, dst, expected);
                    if (!diff.empty() && ++failures <= 10)
                        ADD_FAILURE() << lc.name << " box colour 0x" << std::hex << colour << std::dec << " mode "
                                      << mode << " P " << parameter << ": " << diff;
                }
            }
        }
    }
    EXPECT_EQ(0, failures);
}

} // namespace
