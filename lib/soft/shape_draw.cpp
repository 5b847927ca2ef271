// The public shape calls and pixel reads. Shapes go to Direct3D while its
// device is in use (as the filled box does), else to the software renderer;
// both draw the same runs of pixels. Pixels are read back from whichever
// surface holds them, as colour values in the screen's format.
#include <windows.h>
#include <ddraw.h>

#include "../Vexlo.h"
#include "../core/message.h"
#include "../d3d/d3d.h"
#include "../display/display.h"
#include "../graph/graph_table.h"
#include "../graph/screen_color.h"
#include "../graph/surface_tables.h"
#include "draw_state.h"
#include "shape_raster.h"
#include "soft_renderer.h"

namespace {

// Every public shape call comes through here and returns what it returns: 0 without drawing when
// the draw area is empty, checked before the wait and before the Direct3D or software path is
// chosen.
int DrawShape(const ShapeParams &shape, int colour)
{
    if (GetDrawState().areaEmpty) return 0;
    WaitWhileInactive();
    if (IsDirect3DInUse()) return DrawShape3D(shape, colour);
    return G_DDraw_DrawShape(shape, colour);
}

// Pixel (x, y) of a surface as a colour value of the screen; -1 when it
// lies outside the surface or the surface cannot be read.
int ReadSurfacePixel(IDirectDrawSurface7 *surface, int x, int y)
{
    if (!surface || x < 0 || y < 0) return -1;
    DDSURFACEDESC2 desc = {};
    desc.dwSize = sizeof desc;
    // A failed lock returns -1 straight away; nothing is locked, so there is nothing to unlock.
    if (FAILED(surface->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_READONLY, nullptr))) return -1;
    const DDPIXELFORMAT &pf = desc.ddpfPixelFormat;
    const int bits = static_cast<int>(pf.dwRGBBitCount);
    uint32_t raw = 0;
    // The point is checked against the locked surface's own size, and only whole-byte depths of 8
    // to 32 bits are read.
    bool inside = x < static_cast<int>(desc.dwWidth) && y < static_cast<int>(desc.dwHeight) && bits >= 8 &&
                  bits <= 32 && bits % 8 == 0 && desc.lpSurface != nullptr;
    if (inside) {
        const uint8_t *row = static_cast<const uint8_t *>(desc.lpSurface) + static_cast<ptrdiff_t>(y) * desc.lPitch;
        // Bytes are gathered lowest first; for example, a 24-bit pixel at x = 2 takes row bytes 6,
        // 7 and 8, with byte 6 in the low eight bits.
        for (int i = 0; i < bits / 8; ++i) raw |= static_cast<uint32_t>(row[x * (bits / 8) + i]) << (8 * i);
    }
    // The unlock comes before either return, so an out-of-range point still releases the surface;
    // everything after it works on the copied value.
    surface->Unlock(nullptr);
    if (!inside) return -1;
    // Palette surfaces give the index byte itself, not a colour.
    if (pf.dwFlags & DDPF_PALETTEINDEXED8) return static_cast<int>(raw);
    ColorData layout;
    SetColorDataFromMasks(&layout, bits, pf.dwRBitMask, pf.dwGBitMask, pf.dwBBitMask,
                          (pf.dwFlags & DDPF_ALPHAPIXELS) ? pf.dwRGBAlphaBitMask : 0);
    // Each channel is taken out through the surface's masks and widened, then passed to GetColor,
    // so the result is in the screen's colour format whatever the surface depth.
    return GetColor(ExpandChannel(raw, layout.redMask, layout.redShift, layout.redWidth),
                    ExpandChannel(raw, layout.greenMask, layout.greenShift, layout.greenWidth),
                    ExpandChannel(raw, layout.blueMask, layout.blueShift, layout.blueWidth));
}

} // namespace

extern "C" int DrawRectShape(int x1, int y1, int x2, int y2, int colour, int fill)
{
    // Any nonzero fill draws a filled box.
    return DrawShape({ShapeKind::Box, {x1, y1, x2, y2, 0, 0}, fill != 0}, colour);
}

extern "C" int DrawLineShape(int x1, int y1, int x2, int y2, int colour)
{
    return DrawShape({ShapeKind::Line, {x1, y1, x2, y2, 0, 0}, false}, colour);
}

extern "C" int DrawPointShape(int x, int y, int colour)
{
    return DrawShape({ShapeKind::Pixel, {x, y, 0, 0, 0, 0}, false}, colour);
}

extern "C" int DrawCircleShape(int x, int y, int radius, int colour, int fill)
{
    // A circle is an oval with both radii equal to the one given.
    return DrawShape({ShapeKind::Oval, {x, y, radius, radius, 0, 0}, fill != 0}, colour);
}

extern "C" int DrawOvalShape(int x, int y, int radiusX, int radiusY, int colour, int fill)
{
    return DrawShape({ShapeKind::Oval, {x, y, radiusX, radiusY, 0, 0}, fill != 0}, colour);
}

extern "C" int DrawTriangleShape(int x1, int y1, int x2, int y2, int x3, int y3, int colour, int fill)
{
    return DrawShape({ShapeKind::Triangle, {x1, y1, x2, y2, x3, y3}, fill != 0}, colour);
}

extern "C" int ReadScreenPixel(int x, int y)
{
    if (!HasDisplayDevice()) return -1;
    int width = 0, height = 0;
    GetDrawScreenSize(&width, &height);
    // The bounds test uses the draw screen's size and runs before any pending Direct3D drawing is
    // flushed.
    if (x < 0 || y < 0 || x >= width || y >= height) return -1;
    // Batched Direct3D drawing lands before the read.
    if (IsDirect3DInUse()) EndScene3D();
    int target = GetDrawScreen();
    // A texture target is read through its graph handle with the coordinates unchanged.
    if (IsDrawTargetTexture()) return ReadGraphPixel(target, x, y);
    RECT offset;
    GetDrawOffset(&offset);
    // On a surface target the draw offset moves the point into the surface.
    return ReadSurfacePixel(GetDrawSurface(), x + offset.left, y + offset.top);
}

extern "C" int ReadGraphPixel(int graphHandle, int x, int y)
{
    GraphSlot *slot = GetGraphSlot(graphHandle);
    if (!slot || x < 0 || y < 0 || x >= slot->width || y >= slot->height) return -1;
    if (IsDirect3DInUse()) EndScene3D();
    // For texture graphs the lookup returns the surface holding the point and the point's
    // coordinates within it; -1 when none is found.
    if (slot->texture) {
        int tx = 0, ty = 0;
        IDirectDrawSurface7 *texture = FindGraphTexturePixel(slot, x, y, &tx, &ty);
        return texture ? ReadSurfacePixel(texture, tx, ty) : -1;
    }
    // Other graphs are read from their first piece, offset by where that piece sits in its
    // surface.
    const BmpData *piece = slot->pieceCount > 0 ? GetBmpData(slot->pieces[0]) : nullptr;
    const SurfaceData *data = piece ? GetSurfaceData(piece->surfaceData) : nullptr;
    if (!data || !data->surface) return -1;
    return ReadSurfacePixel(data->surface, piece->xInSurface + x, piece->yInSurface + y);
}
