// A library program for the end-to-end test of the mouse: every frame it
// writes "x y turns" to mouse.txt in its working directory (the position
// from GetMousePosition, the wheel's turns summed from TakeMouseWheelTurns)
// until Esc or the window's close. Argument "full": full screen 640 x 480;
// otherwise a window. At the start it hides the cursor and shows it again,
// noting in AppLog.txt whether the system saw it hidden and shown.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "Vexlo.h"

namespace {

int CursorShowing()
{
    CURSORINFO info = {};
    info.cbSize = sizeof info;
    if (!GetCursorInfo(&info)) return -1;
    return (info.flags & CURSOR_SHOWING) ? 1 : 0;
}

} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int)
{
    const bool full = commandLine && std::strstr(commandLine, "full") != nullptr;
    ChangeWindowMode(full ? 0 : 1);
    SetScreenMode(640, 480, 16, -1);
    if (InitLibrary() == -1) return 1;
    SetDrawScreen(SCREEN_BACK);
    ShowMouseCursor(0);
    const int hidden = CursorShowing();
    ShowMouseCursor(1);
    const int shown = CursorShowing();
    AddAppLogFormat("probe: cursor hidden %d shown %d", hidden, shown);
    int turns = 0, lastX = -100000, lastY = -100000, lastTurns = 0;
    AddAppLog("probe: running\n");
    while (ProcessMessage() == 0 && CheckKey(1) == 0) {
        int x = 0, y = 0;
        GetMousePosition(&x, &y);
        turns += TakeMouseWheelTurns();
        if (x != lastX || y != lastY || turns != lastTurns) {
            FILE *file = std::fopen("mouse.tmp", "w");
            if (file) {
                std::fprintf(file, "%d %d %d\n", x, y, turns);
                std::fclose(file);
                MoveFileExA("mouse.tmp", "mouse.txt", MOVEFILE_REPLACE_EXISTING);
            }
            lastX = x, lastY = y, lastTurns = turns;
        }
        ClearDrawScreen();
        DrawRectShape(x - 2, y - 2, x + 3, y + 3, GetColor(255, 255, 255), 1);
        FlipScreen();
    }
    EndLibrary();
    return 0;
}
