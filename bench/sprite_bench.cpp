// Sprite benchmark (Windows, run under wine by scripts/sprite_bench.sh):
// frames of N 64x64 sprites at fixed pseudo-random positions on a 640x480
// back screen in a window, each frame cleared, drawn and presented, through
// the Direct3D renderer or (with "soft") the software renderer. Three rows:
// a colour-keyed sprite, the same sprite keyed with constant alpha 128, and
// a sprite with per-pixel alpha. bench/sdl_sprites.c does the same work
// natively with SDL2's OpenGL renderer.
//
//   sprite_bench.exe d3d|soft DEPTH FRAMES RUNS SPRITES SPRITE_DIR [DUMP_DIR]
// DEPTH is the screen depth asked for (the window takes the desktop's; the
// depth in force is printed). Output, one "key value..." line each:
//   renderer NAME / depth BITS / direct3d 0|1
//   flip_ms VSYNC_ON NO_WAIT   (an empty frame's present, with and without
//                               the library's vertical-blank wait)
//   row NAME SPRITES_PER_SECOND LIT_PIXELS DRAW_PRIMITIVES_PER_FRAME
//       DRAW_MS PRESENT_MS   (a frame's milliseconds in the draw calls and
//                             in FlipScreen, in the best run)
// With DUMP_DIR, each row's counted frame is written there as
// RENDERER-DEPTH-ROW.ppm, to compare the implementations' pictures.
// Throughput is measured with the vertical-blank wait off (the SDL2 side
// runs without vsync); the best of RUNS runs of FRAMES frames.
#include <windows.h>
#include <ddraw.h>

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

#include "seconds_clock.h"

namespace {

const int kScreenWidth = 640;
const int kScreenHeight = 480;
const int kSpriteSize = 64;

struct Position {
    int x, y;
};

// The same generator and seed as bench/sdl_sprites.c: every sprite lies
// wholly on the screen, so no implementation clips.
std::vector<Position> SpritePositions(int count)
{
    std::vector<Position> positions(static_cast<size_t>(count));
    uint32_t state = 12345u;
    auto next = [&state](int range) {
        state = state * 1103515245u + 12345u;
        return static_cast<int>((state >> 8) % static_cast<uint32_t>(range));
    };
    for (Position &p : positions) {
        p.x = next(kScreenWidth - kSpriteSize + 1);
        p.y = next(kScreenHeight - kSpriteSize + 1);
    }
    return positions;
}

// Pixels of the back screen that are not black.
long CountLitPixels(int depth)
{
    IDirectDrawSurface7 *back = GetBackScreen();
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof desc;
    if (FAILED(back->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_READONLY, nullptr))) return -1;
    long lit = 0;
    for (unsigned y = 0; y < desc.dwHeight; ++y) {
        const uint8_t *row = static_cast<const uint8_t *>(desc.lpSurface) + y * desc.lPitch;
        for (unsigned x = 0; x < desc.dwWidth; ++x) {
            if (depth == 16)
                lit += reinterpret_cast<const uint16_t *>(row)[x] != 0;
            else
                lit += (reinterpret_cast<const uint32_t *>(row)[x] & 0xFFFFFFu) != 0;
        }
    }
    back->Unlock(nullptr);
    return lit;
}

// Writes the back screen as a binary PPM (8 bits a channel).
void DumpBackScreen(const std::string &path)
{
    IDirectDrawSurface7 *back = GetBackScreen();
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof desc;
    if (FAILED(back->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_READONLY, nullptr))) return;
    FILE *out = std::fopen(path.c_str(), "wb");
    if (out) {
        const DDPIXELFORMAT &f = desc.ddpfPixelFormat;
        std::fprintf(out, "P6\n%u %u\n255\n", static_cast<unsigned>(desc.dwWidth), static_cast<unsigned>(desc.dwHeight));
        auto channel = [](uint32_t pixel, uint32_t mask) {
            if (mask == 0) return 0;
            int shift = 0;
            while (!((mask >> shift) & 1)) ++shift;
            uint32_t top = mask >> shift;
            return static_cast<int>(((pixel & mask) >> shift) * 255 / top);
        };
        for (unsigned y = 0; y < desc.dwHeight; ++y) {
            const uint8_t *row = static_cast<const uint8_t *>(desc.lpSurface) + y * desc.lPitch;
            for (unsigned x = 0; x < desc.dwWidth; ++x) {
                uint32_t pixel = f.dwRGBBitCount == 16 ? reinterpret_cast<const uint16_t *>(row)[x]
                                                       : reinterpret_cast<const uint32_t *>(row)[x];
                std::fputc(channel(pixel, f.dwRBitMask), out);
                std::fputc(channel(pixel, f.dwGBitMask), out);
                std::fputc(channel(pixel, f.dwBBitMask), out);
            }
        }
        std::fclose(out);
    }
    back->Unlock(nullptr);
}

// Waits until the frames handed to the device are drawn: a read-only lock
// of the back screen cannot complete before its pending drawing.
void FinishDrawing()
{
    IDirectDrawSurface7 *back = GetBackScreen();
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof desc;
    if (SUCCEEDED(back->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_READONLY, nullptr))) back->Unlock(nullptr);
}

// Where a frame's time goes: the calls up to the last DrawGraph, and
// FlipScreen (which hands the batched quads to the device and presents).
struct FrameSplit {
    double drawing, presenting;
};

void DrawFrame(const std::vector<Position> &positions, int graph, FrameSplit *split = nullptr)
{
    double start = split ? Now() : 0;
    ProcessMessage();
    ClearDrawScreen();
    for (const Position &p : positions) DrawGraph(p.x, p.y, graph, TRUE);
    double drawn = split ? Now() : 0;
    FlipScreen();
    if (split) {
        split->drawing += drawn - start;
        split->presenting += Now() - drawn;
    }
}

// Milliseconds per present of an empty frame.
double EmptyFrameMilliseconds(int frames)
{
    double start = Now();
    for (int i = 0; i < frames; ++i) {
        ProcessMessage();
        ClearDrawScreen();
        FlipScreen();
    }
    FinishDrawing();
    return (Now() - start) * 1e3 / frames;
}

struct Row {
    const char *name;
    const char *file;
    int blendMode, blendParameter;
};

} // namespace

int main(int argc, char **argv)
{
    if (argc < 7) {
        std::printf("usage: sprite_bench d3d|soft DEPTH FRAMES RUNS SPRITES SPRITE_DIR\n");
        return 2;
    }
    const bool soft = std::strcmp(argv[1], "soft") == 0;
    const int wantedDepth = std::atoi(argv[2]);
    const int frames = std::atoi(argv[3]);
    const int runs = std::atoi(argv[4]);
    const int sprites = std::atoi(argv[5]);
    const std::string directory = argv[6];
    const std::string dumpDirectory = argc > 7 ? argv[7] : "";

    SetLogDisabled(1);
    SetMainWindowTitle("sprite_bench");
    SetRunWhileInactive(1);
    ChangeWindowMode(1);
    SetWindowPosition(0, 0);
    SetScreenMode(kScreenWidth, kScreenHeight, wantedDepth, -1);
    if (soft) SetUse3DFlag(0);
    if (InitLibrary() != 0) {
        std::printf("error InitLibrary failed\n");
        return 1;
    }
    SetDrawScreen(SCREEN_BACK);
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof desc;
    GetBackScreen()->GetSurfaceDesc(&desc);
    const int depth = static_cast<int>(desc.ddpfPixelFormat.dwRGBBitCount);
    std::printf("renderer %s\ndepth %d\ndirect3d %d\n", soft ? "soft" : "d3d", depth, IsDirect3DInUse());

    const Row rows[] = {
        {"keyed", "keyed.png", BLEND_NONE, 0},
        {"keyed_alpha128", "keyed.png", BLEND_ALPHA, 128},
        {"pixel_alpha", "alpha.png", BLEND_NONE, 0},
    };
    int graphs[3];
    for (int i = 0; i < 3; ++i) {
        graphs[i] = LoadGraph((directory + "\\" + rows[i].file).c_str());
        if (graphs[i] == -1) {
            std::printf("error cannot load %s\n", rows[i].file);
            EndLibrary();
            return 1;
        }
    }

    // The library presents on the vertical blank; how long that makes an
    // empty frame here, against the same frame without the wait.
    EmptyFrameMilliseconds(5);
    const double vsyncMs = EmptyFrameMilliseconds(30);
    SetVSyncWaitFlag(0);
    EmptyFrameMilliseconds(5);
    const double noWaitMs = EmptyFrameMilliseconds(30);
    std::printf("flip_ms %.3f %.3f\n", vsyncMs, noWaitMs);
    std::fflush(stdout);

    const std::vector<Position> positions = SpritePositions(sprites);
    int status = 0;
    for (int i = 0; i < 3; ++i) {
        const Row &row = rows[i];
        SetDrawBlendMode(row.blendMode, row.blendParameter);
        for (int w = 0; w < 3; ++w) DrawFrame(positions, graphs[i]);
        // One frame on its own: what it drew, and its DrawPrimitive calls.
        const unsigned before = D3D().drawPrimitiveCalls;
        DrawFrame(positions, graphs[i]);
        const unsigned primitives = D3D().drawPrimitiveCalls - before;
        const long lit = CountLitPixels(depth);
        if (lit <= 0) status = 3;
        if (!dumpDirectory.empty())
            DumpBackScreen(dumpDirectory + "\\" + (soft ? "soft" : "d3d") + "-" + std::to_string(depth) + "-" +
                           row.name + ".ppm");

        double best = 0;
        FrameSplit bestSplit = {};
        for (int r = 0; r < runs; ++r) {
            FrameSplit split = {};
            double start = Now();
            for (int f = 0; f < frames; ++f) DrawFrame(positions, graphs[i], &split);
            double drawn = Now();
            FinishDrawing();
            split.presenting += Now() - drawn;
            double perSecond = static_cast<double>(frames) * sprites / (Now() - start);
            if (perSecond > best) {
                best = perSecond;
                bestSplit = split;
            }
        }
        SetDrawBlendMode(BLEND_NONE, 0);
        std::printf("row %s %.0f %ld %u %.3f %.3f\n", row.name, best, lit, primitives,
                    bestSplit.drawing * 1e3 / frames, bestSplit.presenting * 1e3 / frames);
        std::fflush(stdout);
    }
    for (int graph : graphs) DeleteGraph(graph, 0);
    EndLibrary();
    if (status != 0) std::printf("error a row drew nothing\n");
    return status;
}
