/*
 * Keeps the one drawing state in a file-level DrawState and provides the ways to change it: the
 * blend mode and parameter, the tint and the draw area. LimitDrawArea orders and clamps the
 * requested corners before StoreDrawArea records them and notes whether they enclose nothing.
 * kStartState is both the value at start and what ResetDrawState restores.
 */
#include "draw_state.h"

#include <algorithm>
#include <utility>

namespace {

// In field order: an empty area marked empty, BLEND_NONE with parameter 0, no tint (-1), mask flag
// 1, not in video memory.
const DrawState kStartState = {{0, 0, 0, 0}, 1, BLEND_NONE, 0, -1, 1, 0};
DrawState g_drawState = kStartState;

int ClampTo(int v, int low, int high) { return std::min(std::max(v, low), high); }

} // namespace

const DrawState &GetDrawState() { return g_drawState; }

void ResetDrawState() { g_drawState = kStartState; }

bool BlendModeDiffers(int mode, int parameter)
{
    // The raw parameter is compared with the stored, clamped one, so with 255 stored a call with
    // 300 counts as different and is stored again.
    return mode != g_drawState.blendMode || parameter != g_drawState.blendParameter;
}

void StoreBlendMode(int mode, int parameter)
{
    if (mode == BLEND_KEEP) return;
    g_drawState.blendMode = mode;
    g_drawState.blendParameter = ClampTo(parameter, 0, 255);
}

void StoreBlendParameterUnclamped(int parameter) { g_drawState.blendParameter = parameter; }

void SetTintColour(int tintColour) { g_drawState.tintColour = tintColour; }

PixelRect LimitDrawArea(int x1, int y1, int x2, int y2, const DrawAreaLimit &limit)
{
    // A set minimum replaces the requested edge whatever was asked.
    if (limit.minLeft >= 0) x1 = limit.minLeft;
    if (limit.minTop >= 0) y1 = limit.minTop;
    // Swapping after the replacement lets a replaced left edge become the right edge.
    if (x2 < x1) std::swap(x1, x2);
    if (y2 < y1) std::swap(y1, y2);
    // A negative limit becomes 0, so the clamp's low never exceeds its high and the area collapses
    // to empty.
    int width = std::max(limit.width, 0), height = std::max(limit.height, 0);
    // With a 640x480 limit, (700,-5,100,200) swaps to x 100..700 and clamps to (100,0,640,200).
    return {ClampTo(x1, 0, width), ClampTo(y1, 0, height), ClampTo(x2, 0, width), ClampTo(y2, 0, height)};
}

DrawAreaLimit FrontScreenLimit(int screenWidth, int screenHeight, int originX, int originY, int desktopWidth,
                               int desktopHeight)
{
    DrawAreaLimit limit = {screenWidth, screenHeight, -1, -1};
    // The 64-bit sum cannot overflow; with originY 300, height 480 and desktop height 768, 780 >=
    // 768 gives height 468.
    if (static_cast<long long>(originY) + limit.height >= desktopHeight) limit.height = desktopHeight - originY;
    // With originX -50, minLeft is 50, the first column lying on the desktop.
    if (originX < 0) limit.minLeft = -originX;
    if (originY < 0) limit.minTop = -originY;
    if (static_cast<long long>(originX) + limit.width >= desktopWidth) limit.width = desktopWidth - originX;
    return limit;
}

void StoreDrawArea(const PixelRect &area)
{
    g_drawState.drawArea = area;
    // Only equal edges count as empty.
    g_drawState.areaEmpty = (area.left == area.right || area.top == area.bottom) ? 1 : 0;
}

BlendSettings CurrentBlendSettings(bool useKey, uint32_t key)
{
    return {g_drawState.blendMode, g_drawState.blendParameter, g_drawState.tintColour, useKey, key};
}
