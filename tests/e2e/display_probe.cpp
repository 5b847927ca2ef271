// A library program for the end-to-end tests of the display. It notes what
// it sees in AppLog.txt with lines that start with "probe:".
// Argument (one word):
//   present  full screen 640 x 480 x 16; clears, draws "Player.png" (when
//            the working directory has it) with its top-left at (295, 215)
//            and flips until its window is closed, noting every 30th frame
//   toggle   starts in a window, switches to full screen and back with
//            ChangeWindowMode, then presents until closed; Alt+Enter is
//            allowed to switch as well
//   modes    full screen; tries screen modes with SetScreenMode and ends
//   focus    as present, and besides the sprite draws a graph it made from
//            its own pixels (alpha varying per pixel) and then drew the
//            sprite into, with its top-left at (80, 60), and a line of text
//            in an antialiased, edged font at (80, 300); notes the first
//            frame after ProcessMessage held it for 100 ms or more (as it
//            does while the program is inactive)
#include <windows.h>

#include <cstdint>
#include <cstring>

#include "Vexlo.h"
#include "graph/graph_manage.h"

namespace {

int g_frames;
int g_sprite = -1; // drawn every frame when loaded
int g_drawn = -1;  // made from the program's pixels, drawn every frame when made
int g_font = -1;   // the line of text is drawn every frame with it when made

void NoteMode(const char *when)
{
    AddAppLogFormat("probe: %s frames %d", when, g_frames);
}

void Toggled(int)
{
    AddAppLog("probe: toggled by the user\n");
}

void DrawFrame()
{
    ClearDrawScreen();
    if (g_sprite != -1) DrawGraph(295, 215, g_sprite, 1);
    if (g_drawn != -1) DrawGraph(80, 60, g_drawn, 0);
    if (g_font != -1)
        DrawStringToHandle(80, 300, "Focus comes back: 0123456789", GetColor(255, 255, 0), g_font,
                           GetColor(0, 0, 255), 0);
    FlipScreen();
    ++g_frames;
    if (g_frames % 30 == 0) NoteMode("presented");
}

// One cleared frame presented; false once the window is gone.
bool PresentFrame()
{
    if (ProcessMessage() != 0) return false;
    DrawFrame();
    return true;
}

int RunPresent()
{
    g_sprite = LoadGraph("Player.png");
    while (PresentFrame()) {
    }
    return 0;
}

// 96 x 64 pixels of colour ramps whose alpha rises from 0 at the left to 250
// at the right; then the sprite is drawn into it. No file holds the result.
int MakeDrawnGraph()
{
    const int width = 96, height = 64;
    GraphImage image = {};
    if (AllocateGraphImage(&image, &Bgra32Layout(), width, height, width * 4) != 0) return -1;
    auto *p = static_cast<uint8_t *>(image.pixels);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x, p += 4) {
            p[0] = static_cast<uint8_t>(x * 2);
            p[1] = static_cast<uint8_t>(y * 4);
            p[2] = static_cast<uint8_t>(255 - x * 2);
            p[3] = static_cast<uint8_t>(x * 250 / (width - 1));
        }
    }
    int graph = CreateGraphFromImage(&image, nullptr, 0, 0, 0);
    ReleaseGraphImage(&image);
    if (graph != -1 && g_sprite != -1) {
        SetDrawScreen(graph);
        DrawGraph(40, 7, g_sprite, 1);
        SetDrawScreen(SCREEN_BACK);
    }
    return graph;
}

int RunFocus()
{
    g_sprite = LoadGraph("Player.png");
    g_drawn = MakeDrawnGraph();
    g_font = CreateFontToHandle(nullptr, 24, 6, FONT_ANTIALIASED_EDGED, 0, -1, -1);
    for (;;) {
        int start = GetMilliCount(0);
        if (ProcessMessage() != 0) break;
        int held = GetMilliCount(0) - start;
        DrawFrame();
        if (held >= 100) AddAppLogFormat("probe: frame after a wait of %d ms", held);
    }
    return 0;
}

int RunToggle()
{
    for (int i = 0; i < 30 && PresentFrame(); ++i) {
    }
    AddAppLogFormat("probe: ChangeWindowMode(0) = %d", ChangeWindowMode(0));
    SetDrawScreen(SCREEN_BACK);
    for (int i = 0; i < 60 && PresentFrame(); ++i) {
    }
    AddAppLogFormat("probe: ChangeWindowMode(1) = %d", ChangeWindowMode(1));
    SetDrawScreen(SCREEN_BACK);
    for (int i = 0; i < 60 && PresentFrame(); ++i) {
    }
    AddAppLog("probe: waiting for Alt+Enter\n");
    while (PresentFrame()) {
    }
    return 0;
}

int RunModes()
{
    struct Wish {
        int width, height, bits;
    };
    const Wish wishes[] = {{640, 480, 24}, {800, 600, 16}, {800, 600, 32}, {640, 480, 16}};
    for (const Wish &wish : wishes) {
        int result = SetScreenMode(wish.width, wish.height, wish.bits, -1);
        SetDrawScreen(SCREEN_BACK);
        for (int i = 0; i < 10 && PresentFrame(); ++i) {
        }
        AddAppLogFormat("probe: SetScreenMode(%d, %d, %d) = %d", wish.width, wish.height, wish.bits, result);
    }
    return 0;
}

} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int)
{
    bool toggle = std::strstr(commandLine, "toggle") != nullptr;
    SetScreenMode(640, 480, 16, -1);
    ChangeWindowMode(toggle ? 1 : 0);
    if (toggle) SetAllowWindowModeToggle(1, Toggled, 0);
    if (InitLibrary() == -1) return -1;
    SetDrawScreen(SCREEN_BACK);
    int result = 0;
    if (toggle)
        result = RunToggle();
    else if (std::strstr(commandLine, "modes"))
        result = RunModes();
    else if (std::strstr(commandLine, "focus"))
        result = RunFocus();
    else
        result = RunPresent();
    EndLibrary();
    return result;
}
