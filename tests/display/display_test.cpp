// The display in window mode, through InitLibrary on the test desktop: the
// screen format, presenting by blit, the frame counter and screen-mode
// changes after start. Full screen needs a wine virtual desktop and is
// checked end to end (tests/e2e/display_*.sh).
#include <gtest/gtest.h>
#include <windows.h>
#include <ddraw.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Vexlo.h"
#include "core/library.h"
#include "core/main_window.h"
#include "d3d/d3d.h"
#include "display/display.h"
#include "graph/screen_color.h"
#include "soft/soft_renderer.h"
#include "support/checks.h"
#include "support/child_process.h"
#include "support/log_lines.h"
#include "support/wine_desktop.h"

namespace {

// Pixels of a surface, read or written through Lock.
class LockedSurface {
public:
    explicit LockedSurface(IDirectDrawSurface7 *surface) : surface_(surface)
    {
        desc_.dwSize = sizeof desc_;
        locked_ = surface_ && SUCCEEDED(surface_->Lock(nullptr, &desc_, DDLOCK_WAIT, nullptr));
    }
    ~LockedSurface()
    {
        if (locked_) surface_->Unlock(nullptr);
    }
    bool Locked() const { return locked_; }
    int BytesPerPixel() const { return static_cast<int>(desc_.ddpfPixelFormat.dwRGBBitCount / 8); }
    const DDPIXELFORMAT &Format() const { return desc_.ddpfPixelFormat; }
    uint32_t Get(int x, int y) const
    {
        uint32_t value = 0;
        std::memcpy(&value, Address(x, y), static_cast<size_t>(BytesPerPixel()));
        return value;
    }
    void Set(int x, int y, uint32_t value) { std::memcpy(Address(x, y), &value, static_cast<size_t>(BytesPerPixel())); }

private:
    unsigned char *Address(int x, int y) const
    {
        return static_cast<unsigned char *>(desc_.lpSurface) + static_cast<ptrdiff_t>(y) * desc_.lPitch +
               x * BytesPerPixel();
    }
    IDirectDrawSurface7 *surface_;
    DDSURFACEDESC2 desc_ = {};
    bool locked_ = false;
};

// A pattern that differs in every row and column and is never 0.
uint32_t PatternAt(int x, int y) { return 0x00102030u + static_cast<uint32_t>(x * 7 + y * 131) % 0xE0u * 0x010101u + 1; }

std::string ColourLine(int desktopBits)
{
    return desktopBits == 16 ? "A:00000000  B:0000f800  G:000007e0  B:0000001f"
                             : "A:00000000  B:00ff0000  G:0000ff00  B:000000ff";
}

int CountLines(const LogLines &log, const std::string &text)
{
    int count = 0;
    for (const std::string &line : log.lines)
        if (line.find(text) != std::string::npos) ++count;
    return count;
}

// The desktop as the system reports it now.
void ReadDesktopSize(int *width, int *height)
{
    *width = GetSystemMetrics(SM_CXSCREEN);
    *height = GetSystemMetrics(SM_CYSCREEN);
}

// Writes the pattern into the back screen, presents and compares the
// window's part of the front screen that lies on the desktop; false with a
// note on the first miss.
::testing::AssertionResult PresentShowsPattern(int width, int height)
{
    {
        LockedSurface back(GetBackScreen());
        if (!back.Locked()) return ::testing::AssertionFailure() << "back screen not locked";
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) back.Set(x, y, PatternAt(x, y));
    }
    if (FlipScreen() != 0) return ::testing::AssertionFailure() << "FlipScreen failed";
    RECT client;
    GetWindowClientRect(&client);
    LockedSurface front(GetFrontScreen());
    if (!front.Locked()) return ::testing::AssertionFailure() << "front screen not locked";
    uint32_t mask = front.BytesPerPixel() == 4 ? 0x00FFFFFFu : 0xFFFFu;
    int desktopWidth = 0, desktopHeight = 0;
    ReadDesktopSize(&desktopWidth, &desktopHeight);
    int lastX = std::min<int>(width, desktopWidth - client.left) - 1;
    int lastY = std::min<int>(height, desktopHeight - client.top) - 1;
    const int points[][2] = {{0, 0}, {1, 0}, {0, 1}, {width / 2, height / 3}, {lastX, lastY}, {lastX, 0}, {0, lastY}};
    for (const auto &p : points) {
        uint32_t expected = PatternAt(p[0], p[1]) & mask;
        uint32_t seen = front.Get(client.left + p[0], client.top + p[1]) & mask;
        if (seen != expected)
            return ::testing::AssertionFailure() << "at " << p[0] << "," << p[1] << ": " << std::hex << seen
                                                 << " instead of " << expected;
    }
    return ::testing::AssertionSuccess();
}

int BlackAtClient(int x, int y)
{
    RECT client;
    GetWindowClientRect(&client);
    LockedSurface front(GetFrontScreen());
    return front.Locked() && front.Get(client.left + x, client.top + y) == 0;
}

LogLines ReadLog(const std::string &dir) { return SplitLogLines(ReadWholeFile(dir + "AppLog.txt")); }

// One library run in a window: start, present, then screen-mode changes.
// Returns 0 when every check passed; the failures are printed.
CHILD_SCENARIO(window_display_run)
{
    int failures = 0;
    auto check = [&failures](bool ok, const char *what) {
        if (!ok) {
            std::printf("check failed: %s\n", what);
            ++failures;
        }
    };
    check(SetScreenMode(640, 480, 16, -1) == 0, "SetScreenMode before start");
    int width = 0, height = 0;
    GetScreenSize(&width, &height);
    check(width == 640 && height == 480 && GetRequestedScreenBitDepth() == 16, "stored mode");
    check(!HasDisplayDevice(), "no device before start");
    ChangeWindowMode(1);
    if (InitLibrary() != 0) return 90;

    int desktopBits = ReadDesktopColourBits();
    check(GetScreenBitDepth() == desktopBits, "the window runs at the desktop depth");
    check(StartDisplay() == -1, "second StartDisplay refused");
    check(SetDrawScreen(SCREEN_BACK) == 0, "SetDrawScreen(SCREEN_BACK)");
    check(GetDrawScreen() == SCREEN_BACK, "draw screen recorded");

    unsigned long long framesBefore = GetFrameCount();
    ::testing::AssertionResult shown = PresentShowsPattern(640, 480);
    if (!shown) std::printf("%s\n", shown.message());
    check(static_cast<bool>(shown), "present by blit shows the back screen");
    check(GetFrameCount() == framesBefore + 1, "one present counted");
    ClearDrawScreen();
    FlipScreen();
    check(BlackAtClient(0, 0) && BlackAtClient(639, 479) && BlackAtClient(320, 240), "cleared frame presented");

    // A 16-bit wish in a window takes the desktop's depth and reports -1.
    int result = SetScreenMode(640, 480, 16, -1);
    check(result == (desktopBits == 16 ? 0 : -1), "SetScreenMode(640, 480, 16) in a window");
    check(GetScreenBitDepth() == desktopBits, "depth after the 16-bit wish");
    check(SetScreenMode(-1, -1, -1, -1) == 0, "SetScreenMode(-1, -1, -1, -1)");
    check(SetScreenMode(800, 600, -1, -1) == 0, "SetScreenMode(800, 600)");
    check(GetFrameCount() == 0, "frame counter reset by the change");
    GetScreenSize(&width, &height);
    RECT client;
    GetWindowClientRect(&client);
    check(width == 800 && height == 600 && client.right - client.left == 800 && client.bottom - client.top == 600,
          "800 x 600 window");
    check(SetDrawScreen(SCREEN_BACK) == 0, "SetDrawScreen after the change");
    shown = PresentShowsPattern(800, 600);
    if (!shown) std::printf("%s\n", shown.message());
    check(static_cast<bool>(shown), "present after the change");
    EndLibrary();
    return failures;
}

TEST(WindowDisplay, StartsPresentsAndChangesModes)
{
    std::string dir = MakeTestDirectory("window_display");
    ChildResult child = RunChildScenario("window_display_run", dir);
    ASSERT_TRUE(child.finished);
    EXPECT_EQ(0, child.exitCode);
    LogLines log = ReadLog(dir);
    int desktopBits = 0;
    {
        HDC screen = GetDC(nullptr);
        desktopBits = GetDeviceCaps(screen, PLANES) * GetDeviceCaps(screen, BITSPIXEL);
        ReleaseDC(nullptr, screen);
    }
    EXPECT_EQ(1, CountLines(log, "ウインドウモードにします"));
    EXPECT_TRUE(log.Contains("DirectDraw 関連の初期化は正常に終了しました"));
    EXPECT_TRUE(log.Contains("DirectDraw 関連の終了処理は正常に終了しました"));
    // The start and the changes that differ ran the sequence; a change to
    // the mode in force did not (on a 16-bit desktop the 16-bit wish is one).
    int changes = desktopBits == 16 ? 1 : 2;
    EXPECT_EQ(1 + changes, CountLines(log, "画面モード変更処理を開始します"));
    EXPECT_EQ(1 + changes, CountLines(log, "１フレーム"));
    EXPECT_EQ(1 + changes, CountLines(log, "サーフェス間転送には "));
    EXPECT_EQ(1 + changes, CountLines(log, "カラー情報"));
    EXPECT_EQ(1 + changes, CountLines(log, ColourLine(desktopBits))) << "desktop depth " << desktopBits;
    // Later changes renew the device; the end releases it once more.
    EXPECT_EQ(changes + 1, CountLines(log, "ＤｉｒｅｃｔＤｒａｗオブジェクトを解放しました"));
}

CHILD_SCENARIO(desktop_too_small)
{
    SetScreenMode(4000, 3000, -1, -1);
    ChangeWindowMode(1);
    InitLibrary();
    return 0; // not reached: the desktop is smaller
}

TEST(WindowDisplay, DesktopSmallerThanTheScreenEndsTheProgram)
{
    std::string dir = MakeTestDirectory("desktop_too_small");
    ChildResult child = RunChildScenario("desktop_too_small", dir);
    ASSERT_TRUE(child.finished);
    EXPECT_EQ(-1, child.exitCode);
    LogLines log = ReadLog(dir);
    EXPECT_EQ(1, CountLines(log, "デスクトップ画面のサイズが足りません、ソフトを終了します"));
    EXPECT_FALSE(log.lines.empty());
    if (!log.lines.empty()) {
        // Written at the depth of the failed step.
        EXPECT_EQ("\t\tソフトをエラー終了します", log.lines.back());
    }
}

// ---- The desktop's mode changes under a window ----------------------------------

// Xvfb cannot change its depth, but inside a wine virtual desktop a program
// can change the desktop's size and depth with ChangeDisplaySettings, and
// its own windows then receive WM_DISPLAYCHANGE (measured under wine 8: a
// second program's change reaches neither the depth other programs see nor
// their windows). So the scenario changes the desktop itself, the way a user
// would in the display settings, and runs on a virtual desktop of its own.
const char kChangeDesktop[] = "vexlo-desktop-change";

bool RunsUnderWine()
{
    return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
}

bool SetDesktopMode(int width, int height, int bits)
{
    DEVMODEA mode = {};
    mode.dmSize = sizeof mode;
    mode.dmPelsWidth = static_cast<DWORD>(width);
    mode.dmPelsHeight = static_cast<DWORD>(height);
    mode.dmBitsPerPel = static_cast<DWORD>(bits);
    mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL;
    return ChangeDisplaySettingsA(&mode, 0) == DISP_CHANGE_SUCCESSFUL;
}

struct Rgb {
    int r, g, b;
};

const int kImageWidth = 8, kImageHeight = 4;
const int kImageX = 10, kImageY = 20;

Rgb ImagePixel(int x, int y) { return {40 * x + 3, 60 * y + 7, 200 - 20 * x}; }

void PutLittleEndian(std::vector<uint8_t> &bytes, uint32_t value, int size)
{
    for (int i = 0; i < size; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// ImagePixel as a 24-bit bottom-up BMP.
bool WriteImageBmp(const char *fileName)
{
    const int stride = (kImageWidth * 3 + 3) / 4 * 4;
    std::vector<uint8_t> bytes = {'B', 'M'};
    PutLittleEndian(bytes, 54 + stride * kImageHeight, 4);
    PutLittleEndian(bytes, 0, 4);
    PutLittleEndian(bytes, 54, 4);
    const uint32_t header[][2] = {{40, 4}, {kImageWidth, 4}, {kImageHeight, 4}, {1, 2}, {24, 2}, {0, 4},
                                  {static_cast<uint32_t>(stride * kImageHeight), 4}, {2835, 4}, {2835, 4}, {0, 4}, {0, 4}};
    for (const auto &field : header) PutLittleEndian(bytes, field[0], static_cast<int>(field[1]));
    for (int y = kImageHeight - 1; y >= 0; --y) {
        for (int x = 0; x < kImageWidth; ++x) {
            Rgb c = ImagePixel(x, y);
            bytes.insert(bytes.end(), {static_cast<uint8_t>(c.b), static_cast<uint8_t>(c.g), static_cast<uint8_t>(c.r)});
        }
        bytes.resize(bytes.size() + static_cast<size_t>(stride - kImageWidth * 3));
    }
    FILE *file = std::fopen(fileName, "wb");
    if (!file) return false;
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

int LowestBit(uint32_t mask)
{
    int shift = 0;
    while (mask != 0 && (mask & 1u) == 0) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

// A channel value in a mask's place: v is 8-bit, the mask keeps its top bits.
uint32_t PlaceChannel(uint32_t mask, int v)
{
    int shift = LowestBit(mask);
    int width = 0;
    while (width < 32 && (mask >> shift >> width) & 1u) ++width;
    return (static_cast<uint32_t>(v) >> (8 - width) << shift) & mask;
}

uint32_t ColourMask(const DDPIXELFORMAT &f) { return f.dwRBitMask | f.dwGBitMask | f.dwBBitMask; }

// The colour in the surface's own format, without the unused bits.
uint32_t Packed(const DDPIXELFORMAT &f, Rgb c)
{
    return PlaceChannel(f.dwRBitMask, c.r) | PlaceChannel(f.dwGBitMask, c.g) | PlaceChannel(f.dwBBitMask, c.b);
}

// Every channel of a packed pixel weighed by 128 of 256, as alpha 128 over
// black leaves it.
uint32_t Halved(const DDPIXELFORMAT &f, uint32_t pixel)
{
    uint32_t result = 0;
    for (uint32_t mask : {f.dwRBitMask, f.dwGBitMask, f.dwBBitMask}) {
        uint32_t v = (pixel & mask) >> LowestBit(mask);
        result |= (v * 128 >> 8) << LowestBit(mask);
    }
    return result;
}

// True when every channel of the two pixels is equal, or, for pixels the
// Direct3D renderer drew, at most one step of the format apart (its
// rasteriser rounds blends and 8-to-5-bit conversions its own way).
bool SamePixel(const DDPIXELFORMAT &f, uint32_t seen, uint32_t want)
{
    if (seen == want) return true;
    if (!IsDirect3DInUse()) return false;
    for (uint32_t mask : {f.dwRBitMask, f.dwGBitMask, f.dwBBitMask}) {
        int a = static_cast<int>((seen & mask) >> LowestBit(mask)), b = static_cast<int>((want & mask) >> LowestBit(mask));
        if (a - b > 1 || b - a > 1) return false;
    }
    return true;
}

// Compares the whole back screen with `expected`, which gives the colour
// bits of every pixel; notes the first miss.
template <typename Expected>
void ExpectBackScreen(Checks &check, int width, int height, Expected expected, const std::string &what)
{
    EndScene3D(); // batched quads reach the surface
    LockedSurface back(GetBackScreen());
    if (!back.Locked()) return check(false, what + ": back screen not locked");
    const DDPIXELFORMAT &f = back.Format();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint32_t seen = back.Get(x, y) & ColourMask(f), want = expected(f, x, y);
            if (!SamePixel(f, seen, want)) {
                char note[120];
                std::snprintf(note, sizeof note, ": %08x instead of %08x at %d,%d", static_cast<unsigned>(seen),
                              static_cast<unsigned>(want), x, y);
                return check(false, what + note);
            }
        }
    }
}

bool InImage(int x, int y, int left, int top, int width, int height)
{
    return x >= left && x < left + width && y >= top && y < top + height;
}

// The screen, the colour functions, a loaded graph (plain and through the
// blend loops), a graph made blank and a present, all at the desktop's
// current size and depth.
void CheckScreenOnDesktop(Checks &check, int desktopWidth, int desktopHeight, int bits, int image, int blank)
{
    std::string at = " at " + std::to_string(desktopWidth) + "x" + std::to_string(desktopHeight) + "x" +
                     std::to_string(bits);
    int width = 0, height = 0, recordedWidth = 0, recordedHeight = 0, recordedBits = 0;
    GetScreenSize(&width, &height);
    check(GetScreenBitDepth() == bits, "screen depth" + at);
    GetDesktopMode(&recordedWidth, &recordedHeight, &recordedBits);
    check(recordedWidth == desktopWidth && recordedHeight == desktopHeight && recordedBits == bits,
          "desktop size and depth recorded" + at);
    const ColorData &layout = *GetScreenColorData();
    check(layout.bitDepth == bits && layout.bytesPerPixel == bits / 8, "colour layout" + at);
    {
        LockedSurface back(GetBackScreen());
        check(back.Locked() && back.BytesPerPixel() == bits / 8, "back screen depth" + at);
        if (back.Locked()) {
            uint32_t spare = (bits == 32 ? 0xFFFFFFFFu : 0xFFFFu) & ~ColourMask(back.Format());
            check(static_cast<uint32_t>(GetColor(255, 0, 0)) == (Packed(back.Format(), {255, 0, 0}) | spare),
                  "GetColor(255, 0, 0)" + at);
        }
    }

    check(SetDrawScreen(SCREEN_BACK) == 0, "SetDrawScreen" + at);
    ClearDrawScreen();
    check(DrawGraph(kImageX, kImageY, image, 0) == 0, "DrawGraph" + at);
    auto imageOrBlack = [](const DDPIXELFORMAT &f, int x, int y) {
        return InImage(x, y, kImageX, kImageY, kImageWidth, kImageHeight)
                   ? Packed(f, ImagePixel(x - kImageX, y - kImageY))
                   : 0u;
    };
    ExpectBackScreen(check, width, height, imageOrBlack, "loaded graph drawn" + at);

    ClearDrawScreen();
    SetDrawBlendMode(BLEND_ALPHA, 128);
    check(DrawGraph(kImageX, kImageY, image, 0) == 0, "DrawGraph with alpha 128" + at);
    SetDrawBlendMode(BLEND_NONE, 0);
    ExpectBackScreen(
        check, width, height,
        [&imageOrBlack](const DDPIXELFORMAT &f, int x, int y) { return Halved(f, imageOrBlack(f, x, y)); },
        "loaded graph drawn with alpha 128" + at);

    ClearDrawScreen();
    check(FillGraphColor(blank, 255, 0, 255, 255) == 0, "FillGraphColor" + at);
    check(DrawGraph(100, 100, blank, 0) == 0, "DrawGraph of the blank graph" + at);
    ExpectBackScreen(
        check, width, height,
        [](const DDPIXELFORMAT &f, int x, int y) { return InImage(x, y, 100, 100, 4, 4) ? Packed(f, {255, 0, 255}) : 0u; },
        "filled graph drawn" + at);

    ::testing::AssertionResult shown = PresentShowsPattern(width, height);
    if (!shown) std::printf("%s\n", shown.message());
    check(static_cast<bool>(shown), "present" + at);
}

CHILD_SCENARIO(desktop_change_run)
{
    Checks check;
    // The desktop starts as every other test's; this desktop keeps a mode
    // while it lives.
    if (!SetDesktopMode(1024, 768, 32)) return 90;
    if (!WriteImageBmp("image.bmp")) return 91;
    SetScreenMode(640, 480, 16, -1);
    ChangeWindowMode(1);
    if (InitLibrary() != 0) return 92;
    int image = LoadGraph("image.bmp");
    int blank = CreateGraph(4, 4, 0, 0);
    check(image != -1 && blank != -1, "graphs made");
    CheckScreenOnDesktop(check, 1024, 768, 32, image, blank);

    // First smaller only: the window, centred on the larger desktop, now
    // reaches past its right and bottom edges. Then 16 bits only: every
    // graph lives on at the new depth. Then back, size and depth at once.
    const struct {
        int width, height, bits;
    } changes[] = {{800, 600, 32}, {800, 600, 16}, {1024, 768, 32}};
    for (const auto &c : changes) {
        std::string mode = std::to_string(c.width) + "x" + std::to_string(c.height) + "x" + std::to_string(c.bits);
        check(SetDesktopMode(c.width, c.height, c.bits), "desktop changed to " + mode);
        RECT client;
        GetWindowClientRect(&client);
        if (c.width == 800) check(client.right > 800 && client.bottom > 600, "the window reaches past " + mode);
        CheckScreenOnDesktop(check, c.width, c.height, c.bits, image, blank);
    }
    EndLibrary();
    return check.failures;
}

TEST(WindowDisplay, FollowsTheDesktopsSizeAndDepth)
{
    if (!RunsUnderWine()) GTEST_SKIP() << "changes the desktop's mode inside a wine virtual desktop only";
    SizeWineDesktop(kChangeDesktop, "1024x768");
    std::string dir = MakeTestDirectory("desktop_change");
    ChildResult child = RunChildScenario("desktop_change_run", dir, "", 90000, kChangeDesktop);
    ASSERT_TRUE(child.finished);
    EXPECT_EQ(0, child.exitCode) << "90: the desktop's mode cannot be set; 91: no image file; 92: no start; "
                                    "otherwise the number of failed checks";
    LogLines log = ReadLog(dir);
    // Each change rebuilt the display and reloaded the graph from its file;
    // the two that changed the depth recorded the new format.
    EXPECT_EQ(1, CountLines(log, ColourLine(16)));
    EXPECT_EQ(2, CountLines(log, ColourLine(32)));
    EXPECT_EQ(3, CountLines(log, "グラフィックを復帰します"));
    EXPECT_EQ(3, CountLines(log, "ファイル:image.bmp をロードします"));
    EXPECT_EQ(0, CountLines(log, "復元関数が登録されていないためか"));
}

// The blitters refuse a surface of another depth than the recorded screen
// format. No path leaves the record stale any more, so the test stands in
// for one by recording the layout of the other depth over the screen.
CHILD_SCENARIO(stale_format_run)
{
    Checks check;
    ChangeWindowMode(1);
    if (InitLibrary() != 0) return 90;
    SetDrawScreen(SCREEN_BACK);
    int graph = CreateGraph(4, 4, 0, 0);
    FillGraphColor(graph, 255, 255, 255, 255);
    ClearDrawScreen();
    ColorData recorded = *GetScreenColorData();
    ColorData stale = {};
    if (recorded.bitDepth == 32)
        SetColorDataFromMasks(&stale, 16, 0xF800, 0x07E0, 0x001F, 0);
    else
        SetColorDataFromMasks(&stale, 32, 0xFF0000, 0xFF00, 0xFF, 0);
    SetScreenColorData(&stale, nullptr);
    SetDrawBlendMode(BLEND_ADD, 255);
    check(DrawGraph(0, 0, graph, 0) == -1, "DrawGraph refused");
    check(DrawExtendGraph(0, 0, 8, 8, graph, 0) == -1, "DrawExtendGraph refused");
    check(G_DDraw_DrawFillBox(0, 0, 8, 8, 0xFFFF) == -1, "G_DDraw_DrawFillBox refused");
    SetScreenColorData(&recorded, nullptr);
    SetDrawBlendMode(BLEND_NONE, 0);
    ExpectBackScreen(check, 640, 480, [](const DDPIXELFORMAT &, int, int) { return 0u; }, "nothing written");
    EndLibrary();
    return check.failures;
}

TEST(WindowDisplay, BlittersRefuseASurfaceOfAnotherDepth)
{
    std::string dir = MakeTestDirectory("stale_format");
    ChildResult child = RunChildScenario("stale_format_run", dir);
    ASSERT_TRUE(child.finished);
    EXPECT_EQ(0, child.exitCode) << "90: no start; otherwise the number of failed checks";
}

} // namespace
