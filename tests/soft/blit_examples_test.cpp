// The worked examples of the blend rules, the routes a draw takes, and the
// steps and skips of the scaled draw.
#include <gtest/gtest.h>

#include "draw_helpers.h"
#include "soft/blit_loops.h"

namespace {

using testbuf::Surface;

// One source pixel over one destination pixel; the destination afterwards.
uint32_t BlendOne(const reference::Layout &l, uint32_t src, uint32_t dst, int mode, int parameter,
                  int tint = -1, bool useKey = false, uint32_t key = 0)
{
    // Each surface is 1 by 1 with the layout's bytes per pixel, so the draw touches exactly one
    // source pixel and one destination pixel.
    Surface s(1, 1, l.bytes), d(1, 1, l.bytes);
    s.Set(0, 0, src);
    d.Set(0, 0, dst);
    // The destination pixel fills both of the first two buffer slots; the last pair, left null
    // here, is the per-pixel alpha buffer that AlphaByteZeroLeavesTheDestinationInEveryMode fills.
    BlitBuffers b{d.At(0, 0), d.pitch, d.At(0, 0), d.pitch, s.At(0, 0), s.pitch, nullptr, 0};
    RunUnscaledBlit(reference::ColorDataOf(l), b, 1, 1, {mode, parameter, tint, useKey, key});
    return d.Get(0, 0);
}

uint32_t BoxOne(const reference::Layout &l, uint32_t colour, uint32_t dst, int mode, int parameter)
{
    Surface d(1, 1, l.bytes);
    d.Set(0, 0, dst);
    // A fill has no source, so both the source and alpha pairs are null and the colour comes in as
    // an argument.
    BlitBuffers b{d.At(0, 0), d.pitch, d.At(0, 0), d.pitch, nullptr, 0, nullptr, 0};
    RunFillBox(reference::ColorDataOf(l), b, 1, 1, colour, mode, parameter);
    return d.Get(0, 0);
}

TEST(BlendExamples, WorkedExamplesHold)
{
    const reference::Layout l32 = reference::Of32(), l565 = reference::Of565();
    // At 128 each channel mixes to 0x7F: red from the source's 255 and blue from the destination's
    // 255.
    EXPECT_EQ(0x7F007Fu, BlendOne(l32, 0xFF0000, 0x0000FF, BLEND_ALPHA, 128) & 0xFFFFFF);
    // 5:6:5 red 31 over red 0 at 128: T[128][31] + T[127][0] = 15.
    EXPECT_EQ(15u, BlendOne(l565, 31u << 11, 0, BLEND_ALPHA, 128) >> 11);
    // Add: 0xC0 + 0x80 = 0x140 in every channel, which saturates at 0xFF.
    EXPECT_EQ(0xFFFFFFu, BlendOne(l32, 0xC0C0C0, 0x808080, BLEND_ADD, 255) & 0xFFFFFF);
    // Subtract at 255 takes a little less than the source channel: green 0x50 - 0x40 leaves 0x13
    // rather than 0x10, blue 0x60 - 0x20 leaves 0x41; red 0x40 - 0x60 floors at 0.
    EXPECT_EQ(0x001341u, BlendOne(l32, 0x604020, 0x405060, BLEND_SUB, 255) & 0xFFFFFF);
}

TEST(BlendExamples, SubtractBoxOfWhiteFromWhite)
{
    // Boxes of white subtracted from white leave 1 in each field: 0x010101 on 32 bits, red 1 and
    // blue 1 with green 0 on 5:6:5, and 1 in all three fields on 5:5:5.
    EXPECT_EQ(0x010101u, BoxOne(reference::Of32(), 0xFFFFFFFF, 0xFFFFFFFF, BLEND_SUB, 255) & 0xFFFFFF);
    EXPECT_EQ(0x0801u, BoxOne(reference::Of565(), 0xFFFF, 0xFFFF, BLEND_SUB, 255));
    EXPECT_EQ(0x0421u, BoxOne(reference::Of555(), 0x7FFF, 0x7FFF, BLEND_SUB, 255));
    // Only the colour bits count: a destination of just alpha bits loses nothing and stays black.
    EXPECT_EQ(0u, BoxOne(reference::Of32(), 0xFFFFFFFF, 0xFF000000, BLEND_SUB, 255) & 0xFFFFFF);
    // At strength 0 the box leaves the destination as it was.
    EXPECT_EQ(0x1234u, BoxOne(reference::Of565(), 0xFFFF, 0x1234, BLEND_SUB, 0));
}

TEST(BlendExamples, FullAndZeroStrength)
{
    const reference::Layout l = reference::Of565();
    // Alpha at 255 copies the source exactly, with no rounding loss.
    EXPECT_EQ(0xABCDu, BlendOne(l, 0xABCD, 0x1234, BLEND_ALPHA, 255));
    for (int mode : {BLEND_ALPHA, BLEND_ADD, BLEND_SUB}) EXPECT_EQ(0x1234u, BlendOne(l, 0xABCD, 0x1234, mode, 0));
    // Multiply makes no key test; exclusive or draws nothing on 32-bit screens.
    EXPECT_EQ(0x8410u, BlendOne(l, 0x8410, 0xFFFF, BLEND_MUL, 0, -1, true, 0x8410));
    EXPECT_EQ(0x123456u, BlendOne(reference::Of32(), 0xFFFFFF, 0x123456, BLEND_XOR, 0) & 0xFFFFFF);
    // On 16 bits exclusive or applies the source bits even at parameter 0.
    EXPECT_EQ(0x1234u ^ 0xFFFFu, BlendOne(l, 0xFFFF, 0x1234, BLEND_XOR, 0));
}

TEST(BlendExamples, AlphaByteZeroLeavesTheDestinationInEveryMode)
{
    const reference::Layout l = reference::Of32();
    for (int mode : {BLEND_NONE, BLEND_ALPHA, BLEND_ADD, BLEND_SUB}) {
        for (int tint : {-1, 0x808080}) {
            // Two pixels of one row; the one-byte-per-pixel alpha surface gives pixel 0 alpha 0
            // and pixel 1 alpha 255, so each run checks that the draw happened at all, not just
            // that pixel 0 was skipped.
            Surface s(2, 1, 4), d(2, 1, 4), a(2, 1, 1);
            s.Set(0, 0, 0xFFFFFF);
            s.Set(1, 0, 0xFFFFFF);
            d.Set(0, 0, 0x102030);
            d.Set(1, 0, 0x102030);
            a.Set(0, 0, 0);
            a.Set(1, 0, 255);
            BlitBuffers b{d.At(0, 0), d.pitch, d.At(0, 0), d.pitch, s.At(0, 0), s.pitch, a.At(0, 0), a.pitch};
            RunUnscaledBlit(reference::ColorDataOf(l), b, 2, 1, {mode, 200, tint, false, 0});
            EXPECT_EQ(0x102030u, d.Get(0, 0)) << "mode " << mode << " tint " << tint;
            EXPECT_NE(0x102030u, d.Get(1, 0) & 0xFFFFFF) << "mode " << mode << " tint " << tint;
        }
    }
}

ColorData Depth(int bits)
{
    ColorData c{};
    // Depth 8 gets no masks; any depth other than 8, 24 or 16 becomes 32-bit 8:8:8.
    if (bits == 8) SetColorDataFromMasks(&c, 8, 0, 0, 0, 0);
    else if (bits == 24) SetColorDataFromMasks(&c, 24, 0xFF0000, 0xFF00, 0xFF, 0);
    else if (bits == 16) SetColorDataFromMasks(&c, 16, 0xF800, 0x7E0, 0x1F, 0);
    else SetColorDataFromMasks(&c, 32, 0xFF0000, 0xFF00, 0xFF, 0);
    return c;
}

TEST(BlendExamples, RouteOfEachDraw)
{
    struct Case {
        int bits, mode, parameter, tint;
        bool alpha;
        BlitRoute route;
    };
    // The cases show that a tint or an alpha buffer moves a plain draw onto the blend route, that
    // alpha 255 is a plain copy and alpha 0 draws nothing, that 8-bit draws stay plain in any mode
    // and 24-bit blends draw nothing, and that exclusive or, raw add and the unknown mode 42 draw
    // nothing on 32 bits while exclusive or blends on 16.
    const Case cases[] = {
        {16, BLEND_NONE, 0, -1, false, BlitRoute::Plain},
        {16, BLEND_NONE, 0, 0xFFFFFF, false, BlitRoute::Blend},
        {16, BLEND_NONE, 0, -1, true, BlitRoute::Blend},
        {32, BLEND_ALPHA, 255, -1, false, BlitRoute::Plain},
        {32, BLEND_ALPHA, 0, -1, false, BlitRoute::Nothing},
        {32, BLEND_ALPHA, 128, -1, false, BlitRoute::Blend},
        {32, BLEND_XOR, 128, -1, false, BlitRoute::Nothing},
        {16, BLEND_XOR, 128, -1, false, BlitRoute::Blend},
        {32, BLEND_ADD_RAW, 128, -1, false, BlitRoute::Nothing},
        {32, 42, 128, -1, false, BlitRoute::Nothing},
        {8, BLEND_ADD, 128, -1, true, BlitRoute::Plain},
        {24, BLEND_NONE, 0, -1, false, BlitRoute::Plain},
        {24, BLEND_ALPHA, 128, -1, false, BlitRoute::Nothing},
    };
    for (const Case &c : cases) {
        BlendSettings s = {c.mode, c.parameter, c.tint, false, 0};
        EXPECT_EQ(c.route, ChooseUnscaledRoute(Depth(c.bits), s, c.alpha))
            << c.bits << "-bit mode " << c.mode << " P " << c.parameter;
    }
}

// 16-bit layouts other than 5:6:5 and 5:5:5 blend through their own fields.
TEST(BlendExamples, MaskedLayoutExamples)
{
    // 4:4:4 with the top nibble as alpha, a layout that has no fixed 5:6:5 or 5:5:5 path.
    const reference::Layout l444 = reference::Of16(0x0F00, 0x00F0, 0x000F, 0xF000);
    // Red 15 over red 0 at 128: T[128][15] + T[127][0] = 7.
    EXPECT_EQ(0x0700u, BlendOne(l444, 0x0F00, 0x0000, BLEND_ALPHA, 128));
    // Add at 255 of white onto grey 8: s' = 14 per channel, each saturates at
    // 15 (the carry out of red lands in the alpha bits).
    EXPECT_EQ(0x0FFFu, BlendOne(l444, 0x0FFF, 0x0888, BLEND_ADD, 255) & 0x0FFF);
    // Subtract at 255: s' = T[255][3] = 2 from 15 is exactly 13; 14 from 8 floors at 0.
    EXPECT_EQ(0x0DDDu, BlendOne(l444, 0x0333, 0x0FFF, BLEND_SUB, 255));
    // White subtracts 14 from 8 in each field, and each floors at 0.
    EXPECT_EQ(0x0000u, BlendOne(l444, 0x0FFF, 0x0888, BLEND_SUB, 255));
    // A tint scales the channels: T[128][15] = 7.
    EXPECT_EQ(0x0777u, BlendOne(l444, 0x0FFF, 0x1234, BLEND_NONE, 0, 0x808080));
    // The box subtracts channel by channel: (8 * 256 - 15 * 64) >> 8 = 4;
    // white from white at 255 leaves (15 * 256 - 15 * 255) >> 8 = 0.
    EXPECT_EQ(0x0444u, BoxOne(l444, 0x0FFF, 0x0888, BLEND_SUB, 64));
    EXPECT_EQ(0x0000u, BoxOne(l444, 0x0FFF, 0x0FFF, BLEND_SUB, 255));

    // 3:3:2: blue (2 bits) saturates at 3 when 3 + T[255][3] = 5 overflows;
    // its carry stays in green's lowest bit, as on 5:6:5.
    const reference::Layout l332 = reference::Of16(0xE0, 0x1C, 0x03, 0xFF00);
    // 0x07 is blue at 3 plus the carry in green's lowest bit.
    EXPECT_EQ(0x07u, BlendOne(l332, 0x03, 0x03, BLEND_ADD, 255));
    // 5:5:5:1: blue sits at bits 1-5; 16 x 16 / 31 = 8.
    const reference::Layout l5551 = reference::Of16(0xF800, 0x07C0, 0x003E, 0x0001);
    // 0x20 is blue 16 in the field at bits 1-5; 16 x 16 / 31 = 8, shifted up by one bit, gives
    // 0x10.
    EXPECT_EQ(0x0010u, BlendOne(l5551, 0x0020, 0x0020, BLEND_MUL, 0));
    // A layout without green: its multiply leaves green 0 and divides nothing by 0.
    const reference::Layout noGreen = reference::Of16(0xF800, 0, 0x001F, 0);
    // With no green mask, white times white keeps red 31 and blue 31 only.
    EXPECT_EQ(0xF81Fu, BlendOne(noGreen, 0xFFFF, 0xFFFF, BLEND_MUL, 0));
    // Red 31 at 128 over 0 gives 15, or 0x7800 in the red field.
    EXPECT_EQ(0x7800u, BlendOne(noGreen, 0xF800, 0x0000, BLEND_ALPHA, 128) & 0xF800);
}

TEST(BlendExamples, RouteOnAMaskedLayout)
{
    ColorData screen{};
    SetColorDataFromMasks(&screen, 16, 0x0F00, 0x00F0, 0x000F, 0xF000);
    struct Case {
        int mode, parameter, tint;
        bool alpha;
        BlitRoute route;
    };
    // On a masked 16-bit layout multiply and exclusive or go through the blend route; raw add
    // still draws nothing.
    const Case cases[] = {
        {BLEND_NONE, 0, -1, false, BlitRoute::Plain},   {BLEND_NONE, 0, 0x808080, false, BlitRoute::Blend},
        {BLEND_NONE, 0, -1, true, BlitRoute::Blend},    {BLEND_ALPHA, 128, -1, false, BlitRoute::Blend},
        {BLEND_ADD, 128, -1, true, BlitRoute::Blend},   {BLEND_MUL, 0, -1, false, BlitRoute::Blend},
        {BLEND_XOR, 0, -1, false, BlitRoute::Blend},    {BLEND_ADD_RAW, 128, -1, false, BlitRoute::Nothing},
    };
    for (const Case &c : cases) {
        BlendSettings s = {c.mode, c.parameter, c.tint, false, 0};
        EXPECT_EQ(c.route, ChooseUnscaledRoute(screen, s, c.alpha)) << "mode " << c.mode << " P " << c.parameter;
    }
}

// ---- The scaled draw --------------------------------------------------------------

const PixelRect kWide = {0, 0, 1000, 1000};

TEST(ScaledSteps, DoublingCoversTwoPixelsEachWay)
{
    ScaledPlan plan;
    ASSERT_EQ(ScaledPlanResult::Draw, PlanScaledBlit(0, 0, 4, 2, 2, 1, kWide, &plan));
    // Steps are the destination size over the source size in 16.16 fixed point: 4 / 2 = 2.0, or
    // 131072; rows 2 / 1 give the same.
    EXPECT_EQ(131072, plan.stepX);
    EXPECT_EQ(131072, plan.stepY);
    const reference::Layout l = reference::Of32();
    Surface src(2, 1, 4), dst(4, 2, 4);
    src.Set(0, 0, 0xA);
    src.Set(1, 0, 0xB);
    drawtest::DrawScaled(l, dst, {&src, nullptr}, 0, 0, 4, 2, kWide, {BLEND_NONE, 0, -1, false, 0});
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(x < 2 ? 0xAu : 0xBu, dst.Get(x, y)) << x << ", " << y;
}

TEST(ScaledSteps, HalvingSkipsEverySecondColumn)
{
    ScaledPlan plan;
    // 2 / 4 = 0.5, or 32768.
    ASSERT_EQ(ScaledPlanResult::Draw, PlanScaledBlit(0, 0, 2, 2, 4, 4, kWide, &plan));
    EXPECT_EQ(32768, plan.stepX);
    const reference::Layout l = reference::Of565();
    Surface src(4, 4, 2), dst(2, 2, 2);
    // Each source pixel holds 10 * y + x, so a destination value names the row and column it came
    // from.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) src.Set(x, y, static_cast<uint32_t>(10 * y + x));
    drawtest::DrawScaled(l, dst, {&src, nullptr}, 0, 0, 2, 2, kWide, {BLEND_NONE, 0, -1, false, 0});
    // Columns and rows 0 and 2 are taken, 1 and 3 skipped: 0, 2, 20 and 22.
    EXPECT_EQ(0u, dst.Get(0, 0));
    EXPECT_EQ(2u, dst.Get(1, 0));
    EXPECT_EQ(20u, dst.Get(0, 1));
    EXPECT_EQ(22u, dst.Get(1, 1));
}

TEST(ScaledSteps, LeftClipAtScaleTwoStartsInsideASourcePixel)
{
    ScaledPlan plan;
    const PixelRect area = {0, 0, 100, 100};
    // 8 destination columns from -3 on 4 source columns is scale 2; the 3 clipped columns are one
    // whole source column (skipX 1) and one destination pixel into column 1, held in fracX as
    // 65536.
    ASSERT_EQ(ScaledPlanResult::Draw, PlanScaledBlit(-3, 0, 5, 1, 4, 1, area, &plan));
    EXPECT_EQ(1, plan.skipX);
    EXPECT_EQ(65536, plan.fracX);
    Surface src(4, 1, 4), dst(5, 1, 4);
    // Source column x holds x + 1, so a value names its column.
    for (int x = 0; x < 4; ++x) src.Set(x, 0, static_cast<uint32_t>(x + 1));
    drawtest::DrawScaled(reference::Of32(), dst, {&src, nullptr}, -3, 0, 5, 1, area, {BLEND_NONE, 0, -1, false, 0});
    // The second half of column 1, then column 2 twice, then column 3 twice.
    const uint32_t expected[] = {2, 3, 3, 4, 4};
    for (int x = 0; x < 5; ++x) EXPECT_EQ(expected[x], dst.Get(x, 0)) << x;
}

TEST(ScaledSteps, TurnedDrawMirrorsColumnsAndReversedRowsStartAtTheBottom)
{
    Surface src(3, 2, 2), dst(3, 2, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) src.Set(x, y, static_cast<uint32_t>(0x10 * (y + 1) + x));
    BlendSettings none = {BLEND_NONE, 0, -1, false, 0};
    // x1 3 above x2 0 mirrors the columns: destination column 0 shows source column 2.
    drawtest::DrawScaled(reference::Of565(), dst, {&src, nullptr}, 3, 0, 0, 2, kWide, none);
    EXPECT_EQ(0x12u, dst.Get(0, 0));
    EXPECT_EQ(0x11u, dst.Get(1, 0));
    EXPECT_EQ(0x10u, dst.Get(2, 0));
    // y1 2 above y2 0 turns the rows over: destination row 0 shows source row 1 (0x20).
    drawtest::DrawScaled(reference::Of565(), dst, {&src, nullptr}, 0, 2, 3, 0, kWide, none);
    EXPECT_EQ(0x20u, dst.Get(0, 0));
    EXPECT_EQ(0x10u, dst.Get(0, 1));
}

TEST(ScaledSteps, NaturalSizeIsThePlainDrawAndEmptyRectanglesDrawNothing)
{
    ScaledPlan plan;
    // 4 by 3 from 5,5 to 9,8 is the source's own size, so the plain draw can do it.
    EXPECT_EQ(ScaledPlanResult::SameAsUnscaled, PlanScaledBlit(5, 5, 9, 8, 4, 3, kWide, &plan));
    // The same size reversed in x still needs the scaled draw, which mirrors.
    EXPECT_EQ(ScaledPlanResult::Draw, PlanScaledBlit(9, 5, 5, 8, 4, 3, kWide, &plan));
    EXPECT_EQ(ScaledPlanResult::Empty, PlanScaledBlit(5, 5, 5, 8, 4, 3, kWide, &plan));
    EXPECT_EQ(ScaledPlanResult::Empty, PlanScaledBlit(5, 5, 9, 5, 4, 3, kWide, &plan));
    // A rectangle wholly right of the 1000-wide clip area is as empty as one of zero size.
    EXPECT_EQ(ScaledPlanResult::Empty, PlanScaledBlit(2000, 5, 2010, 8, 4, 3, kWide, &plan));
}

} // namespace
