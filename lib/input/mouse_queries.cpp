// The mouse's position over the client area, the wheel's turns and the
// cursor's visibility.
#include <windows.h>

#include "../Vexlo.h"
#include "../core/core_state.h"
#include "../core/main_window.h"
#include "../display/display.h"

extern "C" int GetMousePosition(int *x, int *y)
{
    POINT point = {0, 0};
    HWND window = Core().window.mainWindow;
    if (!GetCursorPos(&point)) return -1;
    // Client coordinates are draw-screen coordinates: in a window the client
    // area shows the screen at 1:1, in full screen it is the whole screen.
    if (window && !ScreenToClient(window, &point)) return -1;
    if (x) *x = point.x;
    if (y) *y = point.y;
    return 0;
}

extern "C" int TakeMouseWheelTurns(void)
{
    CoreWindowState &window = Core().window;
    int turns = window.wheelCount;
    window.wheelCount = 0;
    return turns;
}

extern "C" int ShowMouseCursor(int show)
{
    return SetCursorVisible(show ? 1 : 0);
}
