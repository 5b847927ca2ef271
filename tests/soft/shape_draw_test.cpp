// The everyday calls on a 32-bit window screen: shapes through the software
// renderer against the runs they are made of (and nothing else changed),
// the same shapes through Direct3D against the software result, pixel
// reads, string widths against the pixels the drawing lights, the
// transparent colour of new graphs, and the frame rate.
#include <gtest/gtest.h>
#include <windows.h>
#include <ddraw.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Vexlo.h"
#include "d3d/d3d.h"
#include "display/display.h"
#include "graph/graph_image.h"
#include "graph/graph_manage.h"
#include "graph/graph_table.h"
#include "soft/draw_state.h"
#include "soft/shape_raster.h"
#include "soft/soft_renderer.h"
#include "support/back_screen.h"
#include "support/checks.h"
#include "support/child_process.h"

namespace {

// Ends any open Direct3D scene before reading, so that queued device drawing is on the back screen
// when it is read.
class SceneBackScreen : public BackScreen {
public:
    void Read()
    {
        if (IsDirect3DInUse()) EndScene3D();
        BackScreen::Read();
    }
};

// Compares only the low three bytes; for example, 0x102030 and 0x112032 are 2 apart.
int ChannelDistance(uint32_t a, uint32_t b)
{
    int most = 0;
    for (int shift = 0; shift < 24; shift += 8)
        most = std::max(most, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
    return most;
}

bool StartInWindow(bool use3D)
{
    // The window mode and the 3D flag are set before InitLibrary.
    ChangeWindowMode(1);
    SetUse3DFlag(use3D ? 1 : 0);
    if (InitLibrary() != 0) return false;
    SetDrawScreen(SCREEN_BACK);
    // False when the screen is not 32-bit or when the 3D use differs from the request; the
    // scenarios then return 90.
    return GetScreenColorDataOfDisplay()->bitDepth == 32 && (IsDirect3DInUse() != 0) == use3D;
}

void Background(uint32_t colour)
{
    // The blend mode and draw area are reset first so that a previous shape's settings do not
    // shape the clear or the fill.
    SetDrawBlendMode(BLEND_NONE, 0);
    SetDrawArea(0, 0, 640, 480);
    ClearDrawScreen();
    // Queued vertices are flushed before the software fill so they cannot land on top of it.
    if (IsDirect3DInUse()) FlushVertexBatch();
    G_DDraw_DrawFillBox(0, 0, 640, 480, static_cast<int>(colour));
}

struct NamedShape {
    const char *name;
    ShapeParams params;
};

// Shapes inside a 280 x 200 field at the origin, some cut by its area
// (10, 10)-(270, 190).
const NamedShape kShapes[] = {
    {"box", {ShapeKind::Box, {20, 30, 120, 90, 0, 0}, true}},
    {"box outline", {ShapeKind::Box, {130, 30, 200, 95, 0, 0}, false}},
    {"box cut", {ShapeKind::Box, {-30, 150, 60, 400, 0, 0}, true}},
    {"line", {ShapeKind::Line, {15, 15, 260, 170, 0, 0}, false}},
    {"steep line", {ShapeKind::Line, {250, 12, 210, 188, 0, 0}, false}},
    {"line leaving the area", {ShapeKind::Line, {100, 100, 900, 130, 0, 0}, false}},
    {"line with equal ends", {ShapeKind::Line, {77, 66, 77, 66, 0, 0}, false}},
    {"pixel", {ShapeKind::Pixel, {140, 120, 0, 0, 0, 0}, false}},
    {"circle", {ShapeKind::Oval, {80, 110, 40, 40, 0, 0}, true}},
    {"circle outline", {ShapeKind::Oval, {200, 130, 45, 45, 0, 0}, false}},
    {"circle cut", {ShapeKind::Oval, {260, 20, 30, 30, 0, 0}, true}},
    {"oval", {ShapeKind::Oval, {140, 60, 100, 20, 0, 0}, true}},
    {"oval outline", {ShapeKind::Oval, {140, 100, 30, 70, 0, 0}, false}},
    {"triangle", {ShapeKind::Triangle, {20, 180, 140, 15, 265, 140}, true}},
    {"triangle outline", {ShapeKind::Triangle, {30, 20, 250, 60, 90, 185}, false}},
    {"triangle cut", {ShapeKind::Triangle, {-100, -50, 400, 100, 50, 500}, true}},
};
// The same rectangle is given to SetDrawArea and to RasterShape, so the screen and the expected
// runs are clipped alike.
const PixelRect kField = {10, 10, 270, 190};

ShapeParams Shifted(ShapeParams s, int dx)
{
    // v[0] is an x for every kind; v[2] is a second x only for boxes, lines and triangles (for
    // ovals it is a radius), and v[4] is the third triangle x.
    s.v[0] += dx;
    if (s.kind == ShapeKind::Box || s.kind == ShapeKind::Line || s.kind == ShapeKind::Triangle) s.v[2] += dx;
    if (s.kind == ShapeKind::Triangle) s.v[4] += dx;
    return s;
}

// The public call for a shape.
int DrawPublic(const ShapeParams &s, int colour)
{
    // Ovals with equal radii go through the circle call; a kind with no case returns -1.
    const int *v = s.v;
    switch (s.kind) {
    case ShapeKind::Box: return DrawRectShape(v[0], v[1], v[2], v[3], colour, s.fill);
    case ShapeKind::Line: return DrawLineShape(v[0], v[1], v[2], v[3], colour);
    case ShapeKind::Pixel: return DrawPointShape(v[0], v[1], colour);
    case ShapeKind::Oval:
        return v[2] == v[3] ? DrawCircleShape(v[0], v[1], v[2], colour, s.fill)
                            : DrawOvalShape(v[0], v[1], v[2], v[3], colour, s.fill);
    case ShapeKind::Triangle: return DrawTriangleShape(v[0], v[1], v[2], v[3], v[4], v[5], colour, s.fill);
    }
    return -1;
}

// The expected pixel of a blend of colour c over d on a 32-bit screen.
uint32_t Blend32(int mode, int p, uint32_t c, uint32_t d)
{
    // Example: alpha 128 on red 0xC8 over 0x80 gives 100 + 64 = 164; add 200 gives 128 + 156,
    // which clamps to 255; any other mode writes the colour as is.
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        int cv = (c >> shift) & 0xFF, dv = (d >> shift) & 0xFF, v = cv;
        if (mode == BLEND_ALPHA) v = ((cv * p) >> 8) + ((dv * (256 - p)) >> 8);
        if (mode == BLEND_ADD) v = std::min(255, dv + ((cv * p) >> 8));
        out |= static_cast<uint32_t>(v) << shift;
    }
    return out;
}

struct Mode {
    int mode, parameter;
    const char *name;
};
const Mode kModes[] = {{BLEND_NONE, 0, "none"}, {BLEND_ALPHA, 128, "alpha 128"}, {BLEND_ADD, 200, "add 200"}};

GraphImage TwoColourImage(uint32_t left, uint32_t right)
{
    GraphImage image = {};
    // A 16 × 8 image with a 32-bit pixel layout; the left eight columns take one colour and the
    // right eight the other.
    AllocateGraphImage(&image, &Bgra32Layout(), 16, 8, 64);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
            uint32_t v = x < 8 ? left : right;
            // Rows are addressed by the image's pitch, not by 16 × 4 bytes.
            std::memcpy(static_cast<uint8_t *>(image.pixels) + y * image.pitch + x * 4, &v, 4);
        }
    // The alpha fields are cleared, so the graph carries no alpha channel.
    image.colorData.alphaWidth = 0;
    image.colorData.alphaMask = 0;
    return image;
}

int MakeGraph(uint32_t left, uint32_t right, int textureWish)
{
    GraphImage image = TwoColourImage(left, right);
    int graph = CreateGraphFromImage(&image, nullptr, textureWish, 0, 0);
    // The image is released right after the graph is made; a failed make returns -1, which the
    // caller checks.
    ReleaseGraphImage(&image);
    return graph;
}

// A graph made after SetTransparentColour is keyed by that colour; one made
// before keeps its own key.
void CheckTransparentColour(Checks &check, SceneBackScreen &screen, int textureWish)
{
    // The label tells whether the graph was made as a texture or as software.
    const std::string kind = textureWish ? "texture graph: " : "software graph: ";
    // Black is set before blackKeyed is made, and magenta before magentaKeyed, which is the
    // ordering the checks rely on.
    SetTransparentColour(0, 0, 0);
    const int blackKeyed = MakeGraph(0x000000, 0x00FF00, textureWish);
    check(SetTransparentColour(255, 0, 255) == 0, "SetTransparentColour result");
    int r = -1, g = -1, b = -1;
    GetTransparentColour(&r, &g, &b);
    check(r == 255 && g == 0 && b == 255, "GetTransparentColour gives what was set");
    const int magentaKeyed = MakeGraph(0xFF00FF, 0x00FF00, textureWish);
    check(blackKeyed != -1 && magentaKeyed != -1, kind + "graphs made");
    Background(0x203080);
    DrawGraph(100, 100, magentaKeyed, 1);
    DrawGraph(200, 100, magentaKeyed, 0);
    DrawGraph(300, 100, blackKeyed, 1);
    screen.Read();
    // The graph drawn at (100, 100) puts image column 3 (left half, magenta) at x 103 and column
    // 12 (right half, green) at x 112; a last DrawGraph argument of 1 draws keyed, 0 draws
    // unkeyed.
    check(screen.At(103, 103) == 0x203080, kind + "keyed magenta shows the background: " + Hex(screen.At(103, 103)));
    check(screen.At(112, 103) == 0x00FF00, kind + "the other half is drawn: " + Hex(screen.At(112, 103)));
    check(screen.At(203, 103) == 0xFF00FF, kind + "unkeyed, magenta is drawn: " + Hex(screen.At(203, 103)));
    check(screen.At(303, 103) == 0x203080, kind + "the graph made before keeps black: " + Hex(screen.At(303, 103)));
    // And in the next frame: a keyed blit keys every time, not only first.
    Background(0x203080);
    DrawGraph(140, 100, magentaKeyed, 1);
    screen.Read();
    check(screen.At(143, 103) == 0x203080, kind + "keyed again in the next frame: " + Hex(screen.At(143, 103)));
    // Its pixels read back as colour values.
    check(ReadGraphPixel(magentaKeyed, 12, 3) == GetColor(0, 255, 0), kind + "graph pixel read");
    // A keyed pixel still reads back as magenta.
    check(ReadGraphPixel(magentaKeyed, 2, 3) == GetColor(255, 0, 255), kind + "keyed pixel read");
    // Column 16 is one past the 16-column width, and row -1 is above the graph.
    check(ReadGraphPixel(magentaKeyed, 16, 0) == -1 && ReadGraphPixel(magentaKeyed, 0, -1) == -1,
          kind + "outside the graph: -1");
    DeleteGraph(magentaKeyed, 0);
    DeleteGraph(blackKeyed, 0);
    check(ReadGraphPixel(magentaKeyed, 1, 1) == -1, kind + "a deleted graph: -1");
    // Black is restored as the key for what runs next.
    SetTransparentColour(0, 0, 0);
}

// Software renderer: each shape in each mode against its runs.
CHILD_SCENARIO(shapes_soft_run)
{
    Checks check;
    // 90 tells RunScenario that the display did not start as needed.
    if (!StartInWindow(false)) return 90;
    SceneBackScreen screen;
    CheckTransparentColour(check, screen, 0);
    const uint32_t background = 0x8060A0, colour = 0xC86432;
    for (const Mode &m : kModes) {
        for (const NamedShape &shape : kShapes) {
            const std::string what = std::string(shape.name) + ", " + m.name;
            Background(background);
            // The area is set after Background, because Background resets it to the whole screen.
            SetDrawArea(kField.left, kField.top, kField.right, kField.bottom);
            SetDrawBlendMode(m.mode, m.parameter);
            check(DrawPublic(shape.params, GetColor(0xC8, 0x64, 0x32)) == 0, what + ": result");
            screen.Read();
            PixelRuns runs;
            RasterShape(shape.params, kField, &runs);
            // A map of every screen pixel the runs cover; any pixel outside it must still be the
            // background.
            std::vector<uint8_t> covered(640 * 480, 0);
            for (const PixelRun &run : runs)
                for (int x = run.left; x < run.right; ++x) covered[run.y * 640 + x] = 1;
            int wrong = 0;
            // Reporting stops at three wrong pixels per shape to keep the output short.
            for (int y = 0; y < 480 && wrong < 3; ++y)
                for (int x = 0; x < 640 && wrong < 3; ++x) {
                    uint32_t want = covered[y * 640 + x] ? Blend32(m.mode, m.parameter, colour, background) : background;
                    if (screen.At(x, y) != want) {
                        check(false, what + ": pixel " + std::to_string(x) + "," + std::to_string(y) + " is " +
                                         Hex(screen.At(x, y)) + ", expected " + Hex(want));
                        ++wrong;
                    }
                }
            if (!runs.empty()) {
                // A middle run, so that a one-pixel shape is still tested.
                const PixelRun &run = runs[runs.size() / 2];
                const uint32_t want = Blend32(m.mode, m.parameter, colour, background);
                const int read = ReadScreenPixel(run.left, run.y);
                // The screen pixel is read back as a GetColor value built from the expected blend.
                check(read == GetColor(want >> 16, want >> 8 & 0xFF, want & 0xFF),
                      what + ": ReadScreenPixel gives the drawn colour: " + Hex(static_cast<uint32_t>(read)));
            }
        }
    }
    // One pixel past each edge: left, right and bottom.
    check(ReadScreenPixel(-1, 0) == -1 && ReadScreenPixel(640, 0) == -1 && ReadScreenPixel(0, 480) == -1,
          "ReadScreenPixel outside the screen: -1");
    // Once more, after all those blits and locks of the back screen.
    CheckTransparentColour(check, screen, 0);
    return check.failures;
}

// Direct3D: the same shapes through the device on the left half, the
// software renderer on the right half, within one step of 255.
CHILD_SCENARIO(shapes_3d_run)
{
    Checks check;
    if (!StartInWindow(true)) return 90;
    SceneBackScreen screen;
    const int colour = GetColor(0xC8, 0x64, 0x32);
    const uint32_t background = 0x8060A0;
    for (const Mode &m : kModes) {
        for (const NamedShape &shape : kShapes) {
            const std::string what = std::string(shape.name) + ", " + m.name;
            Background(background);
            SetDrawBlendMode(m.mode, m.parameter);
            SetDrawArea(kField.left, kField.top, kField.right, kField.bottom);
            check(DrawPublic(shape.params, colour) == 0, what + ": Direct3D result");
            // The device drawing is flushed and its scene ended before the software draw on the
            // right half, so the two outputs do not interleave.
            FlushVertexBatch();
            EndScene3D();
            // The area and the shape both move right by 320, so each software pixel sits 320
            // columns from its Direct3D pixel.
            SetDrawArea(kField.left + 320, kField.top, kField.right + 320, kField.bottom);
            check(G_DDraw_DrawShape(Shifted(shape.params, 320), colour) == 0, what + ": software result");
            screen.Read();
            int wrong = 0;
            for (int y = 0; y < 200 && wrong < 3; ++y)
                for (int x = 0; x < 320 && wrong < 3; ++x) {
                    uint32_t a = screen.At(x, y), b = screen.At(x + 320, y);
                    // Up to one step per channel is tolerated between the device and the software
                    // result.
                    if (ChannelDistance(a, b) > 1) {
                        check(false, what + ": at " + std::to_string(x) + "," + std::to_string(y) + " Direct3D " +
                                         Hex(a) + ", software " + Hex(b));
                        ++wrong;
                    }
                }
            // Rows 200 and below must still hold the background after both draws.
            check(screen.WrittenOutside({0, 0, 640, 200}, background).empty(), what + ": nothing drawn below");
        }
    }
    CheckTransparentColour(check, screen, 1);
    EndLibrary();
    return check.failures;
}

// Text widths: the pixels a string lights span its measured width, give or
// take the side bearings of its first and last characters; a string placed
// at centre - width / 2 is centred.
CHILD_SCENARIO(text_width_run)
{
    Checks check;
    if (!StartInWindow(false)) return 90;
    SceneBackScreen screen;
    const int sjis = CreateFontToHandle(nullptr, 24, -1, FONT_PLAIN, 1, -1, -1);
    const int utf16 = CreateFontToHandle(nullptr, 24, -1, FONT_PLAIN, 2, -1, -1);
    check(sjis != -1 && utf16 != -1, "fonts made");
    struct Case {
        const char *name;
        const char *text;
        int font;
    } cases[] = {
        {"Shift-JIS", "Vexlo ゲーム", sjis},
        {"UTF-16", reinterpret_cast<const char *>(L"Vexlo 世界です"), utf16},
    };
    // Pixels of slack allowed for the side bearings at each end of the string.
    const int bearing = 3;
    for (const Case &c : cases) {
        const int width = MeasureStringWidthToHandle(c.text, -1, c.font);
        check(width > 40 && width < 400, std::string(c.name) + ": width " + std::to_string(width));
        const int x = 320 - width / 2;
        Background(0);
        // White on a black background, so any non-zero pixel counts as lit.
        DrawStringToHandle(x, 200, c.text, GetColor(255, 255, 255), c.font, 0, 0);
        screen.Read();
        int left = 640, right = -1;
        // Rows 190 to 239 cover the 24-pixel font drawn at y 200.
        for (int y = 190; y < 240; ++y)
            for (int px = 0; px < 640; ++px)
                if (screen.At(px, y) != 0) left = std::min(left, px), right = std::max(right, px);
        const std::string span = std::string(c.name) + ": lit " + std::to_string(left) + ".." + std::to_string(right) +
                                 ", drawn at " + std::to_string(x) + " width " + std::to_string(width);
        check(right >= 0, span + ": something drawn");
        check(std::abs(left - x) <= bearing, span + ": left edge");
        // right is the last lit column, so right + 1 is the exclusive end that is compared with x
        // + width.
        check(std::abs(right + 1 - (x + width)) <= bearing, span + ": right edge");
        // A span centred on 320 has left + right + 1 equal to 640.
        check(std::abs((left + right + 1) - 640) <= 2 * bearing, span + ": centred on 320");
        // Part of the text: its first units only.
        const int part = MeasureStringWidthToHandle(c.text, 5, c.font);
        check(part > 0 && part < width, std::string(c.name) + ": the first 5 units are narrower");
    }
    // A handle that no font has must give -1.
    check(MeasureStringWidthToHandle("abc", -1, 0x7FFF1234) == -1, "a handle that names no font: -1");
    check(MeasureStringWidth("", -1) == 0, "empty text: 0");
    check(MeasureStringWidth("Vexlo", -1) > 0, "the default font measures");
    return check.failures;
}

// Presented frames in the last second.
CHILD_SCENARIO(frame_rate_run)
{
    Checks check;
    if (!StartInWindow(false)) return 90;
    // After more than a second with no presents, the count must be 0.
    WaitMilliseconds(1100);
    check(GetFrameRate() == 0, "no frames presented: " + std::to_string(GetFrameRate()));
    const int start = GetMilliCount(0);
    for (int i = 0; i < 5; ++i) FlipScreen();
    const int rate = GetFrameRate();
    // If the five flips took under 900 ms, all five must count; otherwise some may already be
    // older than a second, so 1 to 5.
    if (GetMilliCount(0) - start < 900) check(rate == 5, "5 frames in the last second: " + std::to_string(rate));
    else check(rate >= 1 && rate <= 5, "some of 5 frames: " + std::to_string(rate));
    WaitMilliseconds(1100);
    check(GetFrameRate() == 0, "a second later: " + std::to_string(GetFrameRate()));
    // The frames of one start are not counted after its end (however long
    // the end took: frames older than a second are never counted).
    for (int i = 0; i < 5; ++i) FlipScreen();
    // Frames presented just before EndLibrary must not be counted after it.
    EndLibrary();
    const int ended = GetFrameRate();
    check(ended == 0, "after EndLibrary: " + std::to_string(ended));
    return check.failures;
}

void RunScenario(const char *scenario, const char *dir)
{
    // Each scenario runs in a child process with its own test directory; exit code 0 means every
    // check passed.
    ChildResult child = RunChildScenario(scenario, MakeTestDirectory(dir));
    ASSERT_TRUE(child.finished);
    EXPECT_EQ(child.exitCode, 0) << "90: the display did not start as needed; otherwise the failed checks";
}

} // namespace

TEST(Shapes, SoftwareShapesAreTheirRunsAndNothingElse) { RunScenario("shapes_soft_run", "shapes_soft"); }
TEST(Shapes, Direct3DShapesEqualTheSoftwareShapes) { RunScenario("shapes_3d_run", "shapes_3d"); }
TEST(Text, MeasuredWidthSpansTheLitPixels) { RunScenario("text_width_run", "text_width"); }
TEST(FrameRate, CountsThePresentsOfTheLastSecond) { RunScenario("frame_rate_run", "frame_rate"); }
