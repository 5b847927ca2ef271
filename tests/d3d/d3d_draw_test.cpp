// The Direct3D renderer on the display in a window (a 32-bit desktop): each
// texture draw is compared, within one step of 255 per channel (the
// rasteriser's rounding), with the software renderer's result for the same
// draw of the same pixels, or with the exact result where the software
// renderer's own arithmetic rounds differently (subtract, per-pixel alpha);
// the batch, clipping and render-target paths are checked on the pixels
// they leave in the back screen.
#include <gtest/gtest.h>
#include <windows.h>
#include <ddraw.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Vexlo.h"
#include "d3d/d3d.h"
#include "d3d/d3d_state.h"
#include "display/display.h"
#include "graph/graph_manage.h"
#include "font/font.h"
#include "font/font_data.h"
#include "graph/graph_table.h"
#include "soft/draw_state.h"
#include "soft/soft_renderer.h"
#include "support/back_screen.h"
#include "support/checks.h"
#include "support/child_process.h"
#include "support/log_lines.h"

namespace {

// The back screen read once the scene is drawn.
class SceneBackScreen : public BackScreen {
public:
    void Read()
    {
        EndScene3D();
        BackScreen::Read();
    }
};

int ChannelDistance(uint32_t a, uint32_t b)
{
    int most = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        int d = std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF));
        if (d > most) most = d;
    }
    return most;
}

// The first pixel of the w x h region at (ax, ay) that differs by more than
// the tolerance from the region at (bx, by); "" when none does.
std::string RegionDifference(const BackScreen &s, int ax, int ay, int bx, int by, int w, int h, int tolerance = 1)
{
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t a = s.At(ax + x, ay + y), b = s.At(bx + x, by + y);
            if (ChannelDistance(a, b) > tolerance)
                return "at +" + std::to_string(x) + ",+" + std::to_string(y) + ": " + Hex(a) + " against " + Hex(b);
        }
    return "";
}

// The first pixel of the w x h region at (ax, ay) that is more than one step
// of 255 from the exact result expected(x, y) gives as real channel values
// (red, green, blue); "" when none is.
template <typename Expected>
std::string ExactDifference(const BackScreen &s, int ax, int ay, int w, int h, Expected expected)
{
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t seen = s.At(ax + x, ay + y);
            double want[3];
            expected(x, y, want);
            for (int c = 0; c < 3; ++c) {
                double channel = (seen >> (16 - 8 * c)) & 0xFF;
                if (channel - want[c] > 1.0 || want[c] - channel > 1.0) {
                    char note[80];
                    std::snprintf(note, sizeof note, " against exact %.2f,%.2f,%.2f", want[0], want[1], want[2]);
                    return "at +" + std::to_string(x) + ",+" + std::to_string(y) + ": " + Hex(seen) + note;
                }
            }
        }
    return "";
}

// A pixel of Pattern (below) as red, green, blue; its alpha in *alpha.
void PatternPixel(int x, int y, int width, bool alpha, double rgb[3], double *alphaOut)
{
    bool corner = x < 4 && y < 4;
    rgb[0] = corner ? 0 : 60 + (x + y) * 2;
    rgb[1] = corner ? 0 : 200 - y * 5;
    rgb[2] = corner ? 0 : 40 + x * 3;
    *alphaOut = alpha && !corner ? x * 255 / (width - 1) : 255;
}

// A test image: colour ramps, with alpha rising left to right when asked,
// and black (the default transparent colour) in its top-left 4 x 4 corner.
GraphImage Pattern(int width, int height, bool alpha)
{
    GraphImage image = {};
    AllocateGraphImage(&image, &Bgra32Layout(), width, height, width * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t *p = static_cast<uint8_t *>(image.pixels) + y * image.pitch + x * 4;
            bool corner = x < 4 && y < 4;
            p[0] = corner ? 0 : static_cast<uint8_t>(40 + x * 3);
            p[1] = corner ? 0 : static_cast<uint8_t>(200 - y * 5);
            p[2] = corner ? 0 : static_cast<uint8_t>(60 + (x + y) * 2);
            // The transparent corner stays opaque: a texture's colour key
            // matches only pixels of full alpha.
            p[3] = alpha && !corner ? static_cast<uint8_t>(x * 255 / (width - 1)) : 255;
        }
    if (!alpha) image.colorData.alphaWidth = 0, image.colorData.alphaMask = 0;
    return image;
}

// The same pixels as a texture graph and as a software graph.
struct GraphPair {
    int texture = -1, soft = -1;
};

GraphPair MakePair(int width, int height, bool alpha)
{
    GraphImage image = Pattern(width, height, alpha);
    GraphPair pair;
    pair.texture = CreateGraphFromImage(&image, nullptr, 1, 0, 0);
    pair.soft = CreateGraphFromImage(&image, nullptr, 0, 0, 0);
    ReleaseGraphImage(&image);
    return pair;
}

bool IsTexture(int graph)
{
    const GraphSlot *slot = GetGraphSlot(graph);
    return slot && slot->texture;
}

void Background(uint32_t colour)
{
    SetDrawBlendMode(BLEND_NONE, 0);
    SetDrawArea(0, 0, 640, 480);
    ClearDrawScreen();
    if (colour != 0) {
        // A software box, so that both renderers blend with the same pixels.
        FlushVertexBatch();
        G_DDraw_DrawFillBox(0, 0, 640, 480, static_cast<int>(colour));
    }
}

bool StartInWindow()
{
    ChangeWindowMode(1);
    SetUse3DFlag(1);
    if (InitLibrary() != 0) return false;
    SetDrawScreen(SCREEN_BACK);
    return IsDirect3DInUse() && GetScreenColorDataOfDisplay()->bitDepth == 32;
}

CHILD_SCENARIO(d3d_draw_run)
{
    Checks check;
    if (!StartInWindow()) return 90;
    SceneBackScreen screen;
    GraphPair plain = MakePair(40, 24, false);
    GraphPair alpha = MakePair(40, 24, true);
    check(IsTexture(plain.texture) && !IsTexture(plain.soft), "a texture graph and a software graph");

    // Every blend mode, keyed and not, against the software renderer.
    struct Mode {
        int mode, parameter;
        const char *name;
    } modes[] = {{BLEND_NONE, 0, "none"},  {BLEND_ALPHA, 128, "alpha 128"}, {BLEND_ADD, 200, "add 200"},
                 {BLEND_SUB, 255, "sub 255"}, {BLEND_SUB, 100, "sub 100"},   {BLEND_MUL, 0, "mul"}};
    for (const Mode &m : modes) {
        for (int trans = 0; trans < 2; ++trans) {
            Background(0x8060A0);
            SetDrawBlendMode(m.mode, m.parameter);
            check(DrawGraph(10, 10, plain.texture, trans) == 0, std::string(m.name) + ": texture draw result");
            DrawGraph(100, 10, plain.soft, trans);
            screen.Read();
            std::string d;
            if (m.mode == BLEND_SUB) {
                // The software subtract keeps guard bits between the channels
                // and weighs by T[P][s] = P x s >> 8, so it lands above the
                // exact difference (the two renderers were up to 3 apart);
                // the device's is held against the exact one: the target less
                // source x parameter / 255, floored at 0 (the black corner
                // subtracts nothing, keyed or not).
                const double background[3] = {0x80, 0x60, 0xA0};
                d = ExactDifference(screen, 10, 10, 40, 24, [&](int x, int y, double want[3]) {
                    double source[3], alpha;
                    PatternPixel(x, y, 40, false, source, &alpha);
                    for (int c = 0; c < 3; ++c)
                        want[c] = std::max(0.0, background[c] - source[c] * m.parameter / 255.0);
                });
            } else {
                d = RegionDifference(screen, 10, 10, 100, 10, 40, 24);
            }
            check(d.empty(), std::string(m.name) + (trans ? " keyed" : "") + ": " + d);
        }
    }
    // The colour key keeps the background; unkeyed, the corner is black.
    Background(0x8060A0);
    DrawGraph(10, 10, plain.texture, 1);
    DrawGraph(60, 10, plain.texture, 0);
    screen.Read();
    check(screen.At(11, 11) == 0x8060A0, "keyed corner shows the background: " + Hex(screen.At(11, 11)));
    check(screen.At(61, 11) == 0, "unkeyed corner is black: " + Hex(screen.At(61, 11)));

    // Per-pixel alpha in the plain mode blends at full strength.
    Background(0x2040C0);
    DrawGraph(10, 10, alpha.texture, 1);
    DrawGraph(100, 10, alpha.soft, 1);
    screen.Read();
    // Per-pixel alpha: the software blend weighs by alpha / 256 and shifts
    // the rest away, so it lands below the exact blend (the two renderers
    // were up to 2 apart); the device's is held against the exact one:
    // source x alpha / 255 + target x (255 - alpha) / 255, the keyed black
    // corner keeping the target.
    std::string d = ExactDifference(screen, 10, 10, 40, 24, [](int x, int y, double want[3]) {
        const double background[3] = {0x20, 0x40, 0xC0};
        double source[3], alpha;
        PatternPixel(x, y, 40, true, source, &alpha);
        bool keyed = x < 4 && y < 4;
        for (int c = 0; c < 3; ++c)
            want[c] = keyed ? background[c] : (source[c] * alpha + background[c] * (255 - alpha)) / 255.0;
    });
    check(d.empty(), "texture alpha: " + d);
    check(GetDrawState().blendParameter == 256, "the plain mode records full strength: " +
                                                    std::to_string(GetDrawState().blendParameter));

    // Half-pixel clip at the area's edges: exactly the area's pixels change,
    // starting from the graph's pixel (2, 1).
    Background(0x8060A0);
    SetDrawArea(100, 100, 120, 110);
    DrawGraph(98, 99, plain.texture, 0);
    SetDrawArea(0, 0, 640, 480);
    DrawGraph(300, 100, plain.soft, 0);
    screen.Read();
    d = RegionDifference(screen, 100, 100, 302, 101, 20, 10);
    check(d.empty(), "clipped draw: " + d);
    check(screen.At(99, 105) == 0x8060A0 && screen.At(120, 105) == 0x8060A0 && screen.At(110, 99) == 0x8060A0 &&
              screen.At(110, 110) == 0x8060A0,
          "clipped draw stays inside the area");

    // Mirrored on one axis and on both, against the software scaler.
    Background(0x8060A0);
    DrawExtendGraph(50, 10, 10, 34, plain.texture, 0);
    DrawExtendGraph(140, 10, 100, 34, plain.soft, 0);
    DrawExtendGraph(50, 84, 10, 60, plain.texture, 0);
    DrawExtendGraph(140, 84, 100, 60, plain.soft, 0);
    screen.Read();
    d = RegionDifference(screen, 10, 10, 100, 10, 40, 24);
    check(d.empty(), "mirrored left to right: " + d);
    d = RegionDifference(screen, 10, 60, 100, 60, 40, 24);
    check(d.empty(), "mirrored on both axes: " + d);

    // Filled boxes in every mode, against the software box. In the subtract
    // mode the device's box is the inversion that the subtract of texture
    // graphs is made of: colour x (1 - target).
    for (const Mode &m : modes) {
        Background(0x8060A0);
        if (m.mode == BLEND_SUB) {
            SetDrawBlendMode(m.mode, m.parameter);
            DrawBox3D(10, 10, 30, 20, GetColor(200, 100, 50));
            screen.Read();
            uint32_t inverted = (200u * (255 - 0x80) / 255) << 16 | (100u * (255 - 0x60) / 255) << 8 |
                                (50u * (255 - 0xA0) / 255);
            check(ChannelDistance(screen.At(15, 15), inverted) <= 1,
                  std::string("box ") + m.name + ": " + Hex(screen.At(15, 15)) + " against " + Hex(inverted));
            continue;
        }
        SetDrawBlendMode(m.mode, m.parameter);
        check(DrawBox3D(10, 10, 30, 20, GetColor(200, 100, 50)) == 0, std::string(m.name) + ": box result");
        FlushVertexBatch();
        EndScene3D();
        G_DDraw_DrawFillBox(100, 10, 120, 20, GetColor(200, 100, 50));
        screen.Read();
        d = RegionDifference(screen, 10, 10, 100, 10, 20, 10);
        check(d.empty(), std::string("box ") + m.name + ": " + d);
        check(screen.At(30, 15) == 0x8060A0 && screen.At(20, 20) == 0x8060A0, std::string("box ") + m.name + " edges");
    }
    SetDrawBlendMode(BLEND_NONE, 0);

    // A graph wider than the largest texture is drawn from several tiles
    // without seams.
    const int largest = D3D().maximumTextureSize;
    D3D().maximumTextureSize = 32;
    GraphPair wide = MakePair(100, 40, false);
    D3D().maximumTextureSize = largest;
    const GraphSlot *wideSlot = GetGraphSlot(wide.texture);
    check(wideSlot && wideSlot->pieceCount == 8, "100 x 40 in tiles of at most 32: " +
                                                     std::to_string(wideSlot ? wideSlot->pieceCount : -1));
    Background(0x8060A0);
    DrawGraph(10, 10, wide.texture, 0);
    DrawGraph(200, 10, wide.soft, 0);
    screen.Read();
    d = RegionDifference(screen, 10, 10, 200, 10, 100, 40);
    check(d.empty(), "tiled graph: " + d);

    // 500 quads in one batch, all drawn; the 501st starts the next batch.
    Background(0);
    GraphPair dot = MakePair(8, 8, false);
    DeviceSlot *device = CurrentDevice();
    FlushVertexBatch();
    for (int i = 0; i < 500; ++i) DrawGraph((i % 25) * 20 + 20, (i / 25) * 20 + 20, dot.texture, 0);
    check(device->batch.count == 3000, "500 quads fill the batch: " + std::to_string(device->batch.count));
    DrawGraph(600, 460, dot.texture, 0);
    check(device->batch.count == 6, "the 501st quad starts a new batch: " + std::to_string(device->batch.count));
    screen.Read();
    int drawn = 0;
    for (int i = 0; i < 500; ++i) drawn += screen.At((i % 25) * 20 + 25, (i / 25) * 20 + 25) != 0;
    check(drawn == 500, std::to_string(drawn) + " of 500 quads drawn");

    // A render-target texture: drawn into, then drawn.
    GraphSettings().drawValid = 1;
    int target = CreateGraph(64, 32, 1, 0);
    GraphSettings().drawValid = 0;
    check(IsTexture(target), "the render target is a texture graph");
    check(SetDrawScreen(target) == 0, "a render-target texture as the draw screen");
    ClearDrawScreen();
    DrawGraph(8, 4, plain.texture, 0);
    SetDrawScreen(SCREEN_BACK);
    Background(0);
    DrawGraph(10, 10, target, 0);
    DrawGraph(108, 14, plain.soft, 0);
    screen.Read();
    d = RegionDifference(screen, 18, 14, 108, 14, 40, 24);
    check(d.empty(), "drawn through a render-target texture: " + d);
    check(screen.At(12, 12) == 0, "the target's cleared part is black");
    // A texture graph that is not a render target cannot be the draw screen.
    check(SetDrawScreen(plain.texture) == -1, "a plain texture graph is no draw screen");

    // A movie's frame: a system-memory surface of our own, in the screen's
    // format, copied into a texture graph's tiles.
    DDSURFACEDESC2 frameDesc = {};
    frameDesc.dwSize = sizeof frameDesc;
    frameDesc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    frameDesc.dwWidth = 40;
    frameDesc.dwHeight = 24;
    frameDesc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    IDirectDrawSurface7 *frame = nullptr;
    check(SUCCEEDED(GetDisplayDevice()->CreateSurface(&frameDesc, &frame, nullptr)) && frame, "a frame surface");
    if (frame) {
        DDSURFACEDESC2 locked = {};
        locked.dwSize = sizeof locked;
        GraphImage pattern = Pattern(40, 24, false);
        if (SUCCEEDED(frame->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr))) {
            const ColorData *screenLayout = GetScreenColorDataOfDisplay();
            ImageRect whole = {0, 0, 40, 24};
            ConvertPixels(locked.lpSurface, static_cast<int>(locked.lPitch), screenLayout, pattern.pixels, pattern.pitch,
                          &pattern.colorData, nullptr, 0, nullptr, 0, 0, &whole, 0, 0, 0);
            frame->Unlock(nullptr);
        }
        ReleaseGraphImage(&pattern);
        int movie = CreateGraph(40, 24, 1, 0);
        GraphSlot *movieSlot = GetGraphSlot(movie);
        check(movieSlot && movieSlot->texture && RefreshTexturesFromMovie(frame, movieSlot) == 0,
              "a frame copied into a texture graph");
        Background(0);
        DrawGraph(10, 10, movie, 0);
        DrawGraph(100, 10, plain.soft, 0);
        screen.Read();
        d = RegionDifference(screen, 10, 10, 100, 10, 40, 24);
        check(d.empty(), "movie frame: " + d);
        frame->Release();
    }
    return check.failures;
}

// Lit pixels (not black) of a region.
int LitPixels(const BackScreen &s, int x0, int y0, int w, int h)
{
    int lit = 0;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) lit += s.At(x, y) != 0;
    return lit;
}

// Strings from a texture-mode glyph cache against the same font's bitmap
// cache drawn by the software path: plain and edged, added and subtracted.
CHILD_SCENARIO(d3d_text_run)
{
    Checks check;
    if (!StartInWindow()) return 90;
    SceneBackScreen screen;
    // No spaces: a texture cache gives the space half the font size, the
    // bitmap cache the width GDI measures.
    const char *line = "Vexlo\x83\x65\x83\x4c\x83\x58\x83\x67\x81\x41" "AZ0123"; // "Vexloテキスト、AZ0123"
    const int white = GetColor(255, 255, 255);
    for (int type : {0, 1}) {
        GraphSettings().use3D = 1;
        int textureFont = CreateFontToHandle(nullptr, 16, 6, type, 1, -1, -1);
        GraphSettings().use3D = 0;
        int bitmapFont = CreateFontToHandle(nullptr, 16, 6, type, 1, -1, -1);
        GraphSettings().use3D = 1;
        const FontData *texture = FindFontData(textureFont);
        const FontData *bitmap = FindFontData(bitmapFont);
        const std::string name = type ? "edged" : "plain";
        check(texture && texture->textureMode && bitmap && !bitmap->textureMode,
              name + ": one font in texture mode, one in bitmap mode");
        if (!texture || !bitmap) continue;

        Background(0);
        DrawStringToHandle(10, 100, line, white, textureFont, GetColor(255, 0, 0), 0);
        DrawStringToHandle(10, 140, line, white, bitmapFont, GetColor(255, 0, 0), 0);
        screen.Read();
        std::string d = RegionDifference(screen, 10, 100, 10, 140, 300, 24);
        check(d.empty(), name + " text: " + d);
        check(LitPixels(screen, 10, 100, 300, 24) > 150, name + " text is drawn: " +
                                                             std::to_string(LitPixels(screen, 10, 100, 300, 24)));

        // Subtracted: the device inverts the line's band, adds the text and
        // inverts it back. The software path draws strings unblended, so its
        // line tells which pixels are text and which edge.
        Background(0x808080);
        const int edgeColour = GetColor(64, 0, 0);
        SetDrawBlendMode(BLEND_SUB, 255);
        DrawStringToHandle(10, 100, line, white, textureFont, edgeColour, 0);
        SetDrawBlendMode(BLEND_NONE, 0);
        DrawStringToHandle(10, 140, line, white, bitmapFont, edgeColour, 0);
        screen.Read();
        std::string wrong;
        for (int y = 96; y < 126 && wrong.empty(); ++y)
            for (int x = 0; x < 640 && wrong.empty(); ++x) {
                uint32_t plainPixel = screen.At(x, y + 40);
                uint32_t want = plainPixel == 0xFFFFFF ? 0x000000 : plainPixel == 0x400000 ? 0x408080 : 0x808080;
                if (ChannelDistance(screen.At(x, y), want) > 1)
                    wrong = "at " + std::to_string(x) + "," + std::to_string(y) + ": " + Hex(screen.At(x, y)) +
                            ", expected " + Hex(want);
            }
        check(wrong.empty(), name + " subtracted text: " + wrong);
        DeleteFontToHandle(textureFont);
        DeleteFontToHandle(bitmapFont);
    }
    // The default font is made in texture mode while Direct3D draws graphs.
    const FontData *defaultFont = FindFontData(GetDefaultFontHandle());
    check(defaultFont && defaultFont->textureMode, "the default font has a texture cache");
    return check.failures;
}

} // namespace

TEST(Direct3DRenderer, TextureDrawsMatchTheSoftwareRenderer)
{
    std::string dir = MakeTestDirectory("d3d_draw");
    ChildResult child = RunChildScenario("d3d_draw_run", dir);
    ASSERT_TRUE(child.finished);
    EXPECT_EQ(child.exitCode, 0) << "90: no Direct3D on a 32-bit window screen; otherwise the number of failed checks";
    std::string log = ReadWholeFile(dir + "AppLog.txt");
    EXPECT_NE(log.find("Direct3D 関連の初期化は正常に終了しました"), std::string::npos);
}

TEST(Direct3DRenderer, TextureGlyphCachesDrawAsTheBitmapCachesDo)
{
    std::string dir = MakeTestDirectory("d3d_text");
    ChildResult child = RunChildScenario("d3d_text_run", dir);
    ASSERT_TRUE(child.finished);
    EXPECT_EQ(child.exitCode, 0) << "90: no Direct3D on a 32-bit window screen; otherwise the number of failed checks";
}
