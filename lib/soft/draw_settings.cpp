// The public draw settings, SetDrawBlendMode and SetDrawArea, and the
// queries the display uses around presenting and target changes.
#include <windows.h>

#include "../Vexlo.h"
#include "../core/main_window.h"
#include "../core/message.h"
#include "../display/display.h"
#include "../display/display_needs.h"
#include "draw_state.h"
#include "../d3d/d3d.h"

namespace {

// The limit of the current target; false for a graph target that is gone.
bool CurrentDrawAreaLimit(DrawAreaLimit *limit)
{
    int target = GetDrawScreen();
    int width = 0, height = 0;
    if (target == SCREEN_FRONT) {
        GetScreenSize(&width, &height);
        RECT client;
        GetWindowClientRect(&client);
        int desktopWidth = 0, desktopHeight = 0;
        GetDesktopMode(&desktopWidth, &desktopHeight, nullptr);
        *limit = FrontScreenLimit(width, height, client.left, client.top, desktopWidth, desktopHeight);
        return true;
    }
    if (target == SCREEN_BACK) {
        GetScreenSize(&width, &height);
        *limit = {width, height, -1, -1};
        return true;
    }
    GraphDrawTarget graph = {};
    // A -1 here returns false, and SetDrawArea then leaves the stored area as it was.
    if (GetGraphDrawTarget(target, &graph) == -1) return false;
    *limit = {graph.width, graph.height, -1, -1};
    return true;
}

} // namespace

extern "C" int SetDrawBlendMode(int mode, int parameter)
{
    // An unchanged pair returns at once, without waiting while inactive or touching the device.
    if (!BlendModeDiffers(mode, parameter)) return 0;
    WaitWhileInactive();
    StoreBlendMode(mode, parameter);
    if (IsDirect3DInUse()) SetDeviceBlendMode(mode, parameter);
    return 0;
}

extern "C" int SetDrawArea(int x1, int y1, int x2, int y2)
{
    WaitWhileInactive();
    // The request is recorded before the limit is known, so it is kept even when the target graph
    // is gone and the stored area stays unchanged.
    RecordDrawAreaRequest(x1, y1, x2, y2);
    DrawAreaLimit limit;
    if (!CurrentDrawAreaLimit(&limit)) return 0;
    StoreDrawArea(LimitDrawArea(x1, y1, x2, y2, limit));
    const PixelRect &area = GetDrawState().drawArea;
    // An empty area sets no viewport, so the previous viewport stays; for example, (10,10,10,50)
    // has no width and is marked empty.
    if (!GetDrawState().areaEmpty && IsDirect3DInUse())
        ApplyDrawAreaViewport(RECT{area.left, area.top, area.right, area.bottom});
    return 0;
}

int GetDrawArea(RECT *area)
{
    // Reports the stored, clamped area, not the recorded request.
    const PixelRect &a = GetDrawState().drawArea;
    *area = {a.left, a.top, a.right, a.bottom};
    return 0;
}

int GetDrawBlendMode(int *mode, int *parameter)
{
    *mode = GetDrawState().blendMode;
    *parameter = GetDrawState().blendParameter;
    return 0;
}
