// Present rectangles, mode-change rules, the answer to desktop changes,
// back-buffer counts, MulTable and the built-in palette.
#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <tuple>
#include <vector>

#include "display/builtin_palette.h"
#include "display/mul_table.h"
#include "display/present_rect.h"
#include "display/screen_mode_rules.h"

namespace {

// The window's top-left corner and size, the desktop size, and the expected source (window pixels)
// and destination (desktop pixels). Both are given as left, top, right, bottom, with right and
// bottom exclusive: a full 640-wide source runs from 0 to 640.
struct ClipCase {
    int x, y, width, height, desktopWidth, desktopHeight;
    PresentRect source, destination;
};

// The clipped amount comes off the source. At (500, 400) a 640 x 480 window reaches 1140 x 880 on
// a 1024 x 768 desktop, 116 and 112 past it, so the source keeps 640 - 116 = 524 by 480 - 112 =
// 368 and the destination stops at the desktop edges.
TEST(PresentRect, ClipsToTheDesktop)
{
    const ClipCase cases[] = {
        {100, 50, 640, 480, 1024, 768, {0, 0, 640, 480}, {100, 50, 740, 530}},
        {-100, 0, 640, 480, 1024, 768, {100, 0, 640, 480}, {0, 0, 540, 480}},
        {0, -30, 640, 480, 1024, 768, {0, 30, 640, 480}, {0, 0, 640, 450}},
        {500, 400, 640, 480, 1024, 768, {0, 0, 524, 368}, {500, 400, 1024, 768}},
        {384, 288, 640, 480, 1024, 768, {0, 0, 640, 480}, {384, 288, 1024, 768}}, // touching the edges
        {2000, 0, 640, 480, 1024, 768, {0, 0, 0, 480}, {2000, 0, 2000, 480}},     // wholly off: empty
        // The desktop went from 1024 x 768 to 800 x 600 under a window
        // centred on the old one: cut at the new edges.
        {192, 144, 640, 480, 800, 600, {0, 0, 608, 456}, {192, 144, 800, 600}},
        // Off the left and top edges and past the right and bottom ones.
        {-100, -50, 640, 480, 500, 400, {100, 50, 600, 450}, {0, 0, 500, 400}},
    };
    for (const ClipCase &c : cases) {
        PresentRects rects = ClipPresentRect(c.x, c.y, c.width, c.height, c.desktopWidth, c.desktopHeight);
        // Packing the four edges into a tuple lets one EXPECT_EQ compare them all and print both
        // sides when they differ.
        auto tie = [](const PresentRect &r) { return std::make_tuple(r.left, r.top, r.right, r.bottom); };
        EXPECT_EQ(tie(c.source), tie(rects.source)) << c.x << "," << c.y;
        EXPECT_EQ(tie(c.destination), tie(rects.destination)) << c.x << "," << c.y;
    }
}

// A -1 argument keeps the current field and any other value replaces it, 0 included: (800, -1, 32,
// 0) on 640 x 480 x 16 at 60 gives 800 x 480 x 32 at refresh 0.
TEST(ScreenModeRules, MinusOneKeepsValues)
{
    ScreenMode current = {640, 480, 16, 60};
    EXPECT_TRUE(SameScreenMode({640, 480, 16, 60}, ResolveScreenMode(current, -1, -1, -1, -1)));
    EXPECT_TRUE(SameScreenMode({800, 480, 32, 0}, ResolveScreenMode(current, 800, -1, 32, 0)));
}

// A first argument of 0 counts as no earlier change. Otherwise the cases fit a wait of 2060 ms
// less the time since the last change, never under 60: at 12000, 2000 ms after 10000, that leaves
// 60, and at 15000 it stays 60.
TEST(ScreenModeRules, ChangesAreSpaced)
{
    EXPECT_EQ(60, ModeChangeWait(0, 5000));       // the first change
    EXPECT_EQ(1560, ModeChangeWait(10000, 10500)); // ends 2060 ms after the last
    EXPECT_EQ(60, ModeChangeWait(10000, 12000));
    EXPECT_EQ(60, ModeChangeWait(10000, 15000));
    EXPECT_EQ(2060, ModeChangeWait(10000, 10000));
    // Across the turn of the count from INT_MAX to INT_MIN: 500 ms apart.
    EXPECT_EQ(1560, ModeChangeWait(INT_MAX - 199, INT_MIN + 300));
}

// A device that accepts only the listed modes, recording every attempt; a
// listed window depth rewrites the mode as the desktop does.
struct FakeDevice {
    // Modes Apply reports as accepted.
    std::vector<ScreenMode> accepted;
    // Every mode asked for, recorded before any depth rewrite.
    std::vector<ScreenMode> tried;
    // When nonzero, it replaces the caller's depth before matching, so the caller sees the
    // rewritten mode.
    int desktopBits = 0;

    // Records the attempt, rewrites the depth, then succeeds only when the mode matches a listed
    // one by SameScreenMode.
    static bool Apply(void *context, ScreenMode *mode)
    {
        FakeDevice &self = *static_cast<FakeDevice *>(context);
        self.tried.push_back(*mode);
        if (self.desktopBits) mode->bits = self.desktopBits;
        for (const ScreenMode &m : self.accepted)
            if (SameScreenMode(m, *mode)) return true;
        return false;
    }
    // The applier holds this device's address, so the device must outlive every call through it.
    ModeApplier Applier() { return ModeApplier{Apply, this}; }
};

// The expected return code, the mode the chain records, and how many modes it tries.
struct ChainCase {
    const char *name;
    std::vector<ScreenMode> accepted;
    int result;
    ScreenMode recorded;
    size_t attempts;
};

// The order is the wanted mode, the wanted mode at refresh 0, the old mode and then 640 x 480 x
// 16. The "default refresh" case needs two attempts, so SameScreenMode tells refresh 75 from 0. In
// the "old mode" case the old mode is recorded with its refresh of 60, although the device accepts
// only refresh 0.
TEST(ScreenModeRules, LaterChainFallsBackInOrder)
{
    const ScreenMode wanted = {800, 600, 16, 75}, old = {1024, 768, 16, 60};
    const ChainCase cases[] = {
        {"wanted", {{800, 600, 16, 75}}, 0, {800, 600, 16, 75}, 1},
        {"default refresh", {{800, 600, 16, 0}}, 0, {800, 600, 16, 0}, 2},
        {"old mode", {{1024, 768, 16, 0}}, 0, {1024, 768, 16, 60}, 3},
        {"640x480x16", {{640, 480, 16, 0}}, -2, {640, 480, 16, 0}, 4},
        {"nothing", {}, kModeChainFailed, {640, 480, 16, 0}, 4},
    };
    for (const ChainCase &c : cases) {
        FakeDevice device{c.accepted, {}, 0};
        ScreenMode recorded = {};
        EXPECT_EQ(c.result, ApplyLaterModeChain(wanted, old, device.Applier(), &recorded)) << c.name;
        EXPECT_TRUE(SameScreenMode(c.recorded, recorded)) << c.name;
        EXPECT_EQ(c.attempts, device.tried.size()) << c.name;
    }
}

// This chain has no refresh-0 retry, and falling back to the old mode returns -1 rather than 0.
TEST(ScreenModeRules, FirstChainFallsBackInOrder)
{
    const ScreenMode wanted = {800, 600, 24, 0}, old = {640, 480, 32, 0};
    const ChainCase cases[] = {
        {"wanted", {{800, 600, 24, 0}}, 0, {800, 600, 24, 0}, 1},
        {"old mode", {{640, 480, 32, 0}}, -1, {640, 480, 32, 0}, 2},
        {"640x480x16", {{640, 480, 16, 0}}, -2, {640, 480, 16, 0}, 3},
        {"nothing", {}, kModeChainFailed, {640, 480, 16, 0}, 3},
    };
    for (const ChainCase &c : cases) {
        FakeDevice device{c.accepted, {}, 0};
        ScreenMode recorded = {};
        EXPECT_EQ(c.result, ApplyFirstModeChain(wanted, old, device.Applier(), &recorded)) << c.name;
        EXPECT_TRUE(SameScreenMode(c.recorded, recorded)) << c.name;
        EXPECT_EQ(c.attempts, device.tried.size()) << c.name;
    }
}

// Two attempts, not three: the old mode is not tried again when it equals the wanted mode.
TEST(ScreenModeRules, FirstChainSkipsTheOldModeWhenItWasJustRefused)
{
    // At display start old and wanted are the same mode: a refused 24-bit
    // full screen goes straight to 640 x 480 x 16.
    const ScreenMode same = {640, 480, 24, 0};
    FakeDevice device{{{640, 480, 16, 0}}, {}, 0};
    ScreenMode recorded = {};
    EXPECT_EQ(-2, ApplyFirstModeChain(same, same, device.Applier(), &recorded));
    EXPECT_EQ(2u, device.tried.size());
    EXPECT_TRUE(SameScreenMode({640, 480, 16, 0}, recorded));
}

// The device turns the requested 16 bits into 32 and accepts, so the chain returns 0. The recorded
// mode carries 32 bits, and judged against the request that counts as -1.
TEST(ScreenModeRules, WindowKeepsTheDesktopDepth)
{
    FakeDevice device{{{640, 480, 32, 0}}, {}, 32};
    ScreenMode recorded = {};
    ScreenMode requested = {640, 480, 16, 0}, before = {640, 480, 32, 0};
    EXPECT_EQ(0, ApplyFirstModeChain(requested, before, device.Applier(), &recorded));
    EXPECT_EQ(32, recorded.bits);
    EXPECT_EQ(-1, ScreenModeResult(requested, before, recorded));
}

// 0 when the recorded mode equals the request, -2 when it fell to 640 x 480 x 16 without that
// being asked for, and -1 for any other mode, including the same size at another depth.
TEST(ScreenModeRules, ResultCodes)
{
    const ScreenMode requested = {800, 600, 16, 0}, before = {1024, 768, 16, 0};
    EXPECT_EQ(0, ScreenModeResult(requested, before, {800, 600, 16, 0}));
    EXPECT_EQ(-1, ScreenModeResult(requested, before, {1024, 768, 16, 0}));
    EXPECT_EQ(-2, ScreenModeResult(requested, before, {640, 480, 16, 0}));
    EXPECT_EQ(-1, ScreenModeResult(requested, before, {800, 600, 32, 0}));
    // Asking for the fallback mode itself is a success.
    EXPECT_EQ(0, ScreenModeResult({640, 480, 16, 0}, before, {640, 480, 16, 0}));
}

// Nothing when the desktop's size and depth equal the screen's. Close when it is narrower or
// lower, or is 24 or 8 bits under a screen that is not 8-bit. Rebuild for any other size or depth.
TEST(ScreenModeRules, DesktopChangesUnderAWindow)
{
    const ScreenMode screen = {640, 480, 32, 0};
    const struct {
        ScreenMode desktop;
        DisplayChangeAction action;
    } cases[] = {
        {{640, 480, 32, 0}, DisplayChangeAction::Nothing},   // the screen fits as it is
        {{640, 480, 32, 75}, DisplayChangeAction::Nothing},  // refresh rates are not compared
        {{1024, 768, 32, 0}, DisplayChangeAction::Rebuild},  // larger
        {{800, 600, 16, 0}, DisplayChangeAction::Rebuild},   // another depth
        {{640, 480, 16, 0}, DisplayChangeAction::Rebuild},
        {{1024, 768, 24, 0}, DisplayChangeAction::Close},    // 24 bits
        {{1024, 768, 8, 0}, DisplayChangeAction::Close},     // to 8 bits
        {{639, 768, 32, 0}, DisplayChangeAction::Close},     // narrower than the screen
        {{1024, 479, 32, 0}, DisplayChangeAction::Close},    // lower
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.action, DecideDisplayChange(c.desktop, screen))
            << c.desktop.width << "x" << c.desktop.height << "x" << c.desktop.bits;
    // An 8-bit screen may stay at 8 bits on a larger desktop.
    EXPECT_EQ(DisplayChangeAction::Rebuild, DecideDisplayChange({1024, 768, 8, 0}, {640, 480, 8, 0}));
}

// The cases fit two buffers only when video memory reaches both 8 MiB and eight screens. One 640 x
// 480 x 16 screen is 614,400 bytes and eight are about 4.7 MiB, yet 7 MiB still gives one.
TEST(BackBuffers, TwoOnlyWithEnoughVideoMemory)
{
    // Unsigned long long keeps 4096 * MiB, which is 2^32 bytes, from overflowing.
    const unsigned long long MiB = 1024 * 1024;
    EXPECT_EQ(2, BackBufferCount(8 * MiB, 640, 480, 16));
    EXPECT_EQ(1, BackBufferCount(7 * MiB, 640, 480, 16));
    EXPECT_EQ(1, BackBufferCount(8 * MiB - 1, 640, 480, 16));
    // 1024 x 768 x 32 needs 24 MiB for eight screens.
    EXPECT_EQ(1, BackBufferCount(16 * MiB, 1024, 768, 32));
    EXPECT_EQ(2, BackBufferCount(24 * MiB, 1024, 768, 32));
    EXPECT_EQ(2, BackBufferCount(4096 * MiB, 640, 480, 16));
}

// Each entry is the product of its two indexes shifted right by eight: 255 * 255 = 65025 gives
// 254, and 255 * 128 = 32640 gives 127. FillMulTable has to run before the table is read.
TEST(MulTable, ProductsShiftedByEight)
{
    FillMulTable();
    const MulTableRow *table = GetMulTable();
    EXPECT_EQ(254, table[255][255]);
    EXPECT_EQ(1, table[128][2]);
    EXPECT_EQ(127, table[255][128]);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(0, table[0][i]);
        EXPECT_EQ(0, table[i][0]);
        EXPECT_EQ(table[i][17], table[17][i]);
    }
}

// Entry 0 is all zero, entry 1 is 14, 0, 0 and entry 255 is white. Brightness never falls from one
// entry to the next, every fourth byte is zero, and no two colours repeat.
TEST(BuiltinPalette, DarkToLightWithFixedEnds)
{
    uint8_t entries[256][4];
    FillBuiltinPalette(entries);
    EXPECT_EQ((std::vector<int>{0, 0, 0, 0}), (std::vector<int>{entries[0][0], entries[0][1], entries[0][2], entries[0][3]}));
    EXPECT_EQ((std::vector<int>{14, 0, 0}), (std::vector<int>{entries[1][0], entries[1][1], entries[1][2]}));
    EXPECT_EQ((std::vector<int>{255, 255, 255}), (std::vector<int>{entries[255][0], entries[255][1], entries[255][2]}));
    std::set<int> distinct;
    int previous = -1;
    for (int i = 0; i < 256; ++i) {
        // These are the Rec. 601 luma weights scaled by 1000; the largest sum, 255,000, fits an
        // int.
        int brightness = 299 * entries[i][0] + 587 * entries[i][1] + 114 * entries[i][2];
        EXPECT_LE(previous, brightness) << i;
        previous = brightness;
        EXPECT_EQ(0, entries[i][3]);
        // Packing the three channels into one int lets the set count distinct colours.
        distinct.insert(entries[i][0] << 16 | entries[i][1] << 8 | entries[i][2]);
    }
    EXPECT_EQ(256u, distinct.size());
}

} // namespace
