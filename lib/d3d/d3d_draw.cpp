// Drawing through the Direct3D device: graphs as textured quads clipped to
// the draw area, filled boxes, and the per-draw texture states.
#include "d3d.h"

#include <algorithm>

#include "../Vexlo.h"
#include "../display/display.h"
#include "../graph/graph_table.h"
#include "../graph/screen_color.h"
#include "../graph/surface_data.h"
#include "../soft/draw_state.h"
#include "../soft/soft_renderer.h"
#include "d3d_state.h"

namespace {

// Colour keying and texture alpha for one graph draw, from its first tile.
void SetTileState(DeviceSlot &slot, const SurfaceData &entry, int transFlag)
{
    const int keyed = transFlag ? 1 : 0;
    // A transparent colour stored as alpha 0 needs no colour key.
    SetColourKeyEnable3D(entry.alphaTest ? 0 : keyed);
    const DrawState &state = GetDrawState();
    const int wanted = entry.alphaTest ? keyed : (entry.alphaChannel ? 1 : 0);
    // A plain draw of a graph with texture alpha blends at full strength; the
    // device stays in that state across such draws instead of leaving it
    // and coming back for each one (which would draw every sprite alone).
    const bool plainWithTextureAlpha = state.blendMode == BLEND_NONE && slot.blend.mode == BLEND_ALPHA &&
                                       slot.blend.parameter == 256 && wanted == 1;
    if (state.blendMode != slot.blend.mode && !plainWithTextureAlpha)
        SetDeviceBlendMode(state.blendMode, state.blendParameter);
    if (wanted != slot.blend.textureAlpha) SetDeviceBlendMode(BLEND_KEEP, wanted);
}

// Where the next quad's corners are written: the batch's end (drawn first
// when full), or the slot's scratch quad without batching.
TexVertex *QuadPlace(DeviceSlot &slot, TexVertex (&scratch)[4])
{
    if (!slot.batching) return scratch;
    if (!BatchHasRoom(slot.batch)) FlushVertexBatch();
    return NextQuadPlace(slot.batch);
}

void AddQuad(DeviceSlot &slot, TexVertex *corners)
{
    if (IsDrawSurfaceFrontInWindow()) {
        RECT offset;
        GetDrawOffset(&offset);
        OffsetQuad(corners, static_cast<float>(offset.left), static_cast<float>(offset.top));
    }
    if (!slot.batching) {
        slot.device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1, corners, 4, 0);
        ++D3D().drawPrimitiveCalls;
        return;
    }
    CommitQuad(slot.batch);
}

ClipEdges AreaEdges(float shift)
{
    const PixelRect &area = GetDrawState().drawArea;
    return {static_cast<float>(area.left) + shift, static_cast<float>(area.top) + shift,
            static_cast<float>(area.right) + shift, static_cast<float>(area.bottom) + shift};
}

uint32_t CurrentDiffuse()
{
    const DrawState &state = GetDrawState();
    return DrawDiffuse(state.tintColour, state.blendMode, state.blendParameter);
}

// The untextured colour of a box: the draw diffuse (tint, blend parameter)
// times the colour's channels.
uint32_t BoxDiffuse(int colour)
{
    uint32_t diffuse = CurrentDiffuse();
    int r = 0, g = 0, b = 0;
    GetColorRGB(static_cast<uint32_t>(colour), &r, &g, &b);
    return (diffuse & 0xFF000000u) | ((diffuse >> 16 & 0xFF) * static_cast<uint32_t>(r) / 255) << 16 |
           ((diffuse >> 8 & 0xFF) * static_cast<uint32_t>(g) / 255) << 8 |
           ((diffuse & 0xFF) * static_cast<uint32_t>(b) / 255);
}

void AddBoxQuad(DeviceSlot &slot, int left, int top, int right, int bottom, uint32_t diffuse)
{
    TexVertex scratch[4];
    TexVertex *place = QuadPlace(slot, scratch);
    MakeBoxVertices(static_cast<float>(left), static_cast<float>(top), static_cast<float>(right),
                    static_cast<float>(bottom), diffuse, place);
    AddQuad(slot, place);
}

void EndDrawOnFront()
{
    if (!D3D().endAfterDraw) return;
    EndScene3D();
    // Drawn onto the front screen: the picture must show now. Wine puts a
    // front buffer's new pixels on the window only when the surface is next
    // unlocked or blitted to, not after a scene; a lock without change does it
    // (and costs nothing where the picture is already there).
    IDirectDrawSurface7 *front = GetFrontScreen();
    DDSURFACEDESC2 desc = {};
    desc.dwSize = sizeof desc;
    if (front && SUCCEEDED(front->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr))) front->Unlock(nullptr);
}

} // namespace

namespace {

// One quad per tile of a graph, each placed (and clipped) by place(corners,
// texture width, texture height, quad), which answers whether the quad is to
// be drawn. -1 for a missing first tile or an invalid tile handle; the tiles
// before it are drawn.
template <typename Place>
int DrawGraphTiles(DeviceSlot &slot, const GraphSlot *graph, int transFlag, Place place)
{
    BeginScene3D();
    const SurfaceData *first = FirstTileSurface(graph);
    if (!first) return -1;
    SetTileState(slot, *first, transFlag);
    TexVertex scratch[4];
    for (int i = 0; i < graph->pieceCount; ++i) {
        IDirectDrawSurface7 *texture = nullptr;
        int textureWidth = 0, textureHeight = 0;
        const TexVertex *corners = GetTexDataVertices(graph->pieces[i], &texture, &textureWidth, &textureHeight);
        if (!corners) return -1;
        SetTexture3D(texture);
        TexVertex *quad = QuadPlace(slot, scratch);
        if (place(corners, static_cast<float>(textureWidth), static_cast<float>(textureHeight), quad))
            AddQuad(slot, quad);
    }
    EndDrawOnFront();
    return 0;
}

} // namespace

int DrawGraph3D(int x, int y, GraphSlot *graph, int transFlag)
{
    DeviceSlot *slot = CurrentDevice();
    if (!slot || !graph) return -1;
    if (D3D().targetNotRenderable) return 0;
    const float fx = static_cast<float>(x) - 0.5f, fy = static_cast<float>(y) - 0.5f;
    const ClipEdges edges = AreaEdges(0.0f);
    const uint32_t diffuse = CurrentDiffuse();
    return DrawGraphTiles(*slot, graph, transFlag, [&](const TexVertex *corners, float tw, float th, TexVertex *quad) {
        // A tile wholly outside the area collapses and is skipped.
        return PlaceTile(corners, fx, fy, diffuse, edges, tw, th, quad);
    });
}

int DrawExtendGraph3D(int x1, int y1, int x2, int y2, GraphSlot *graph, int transFlag)
{
    DeviceSlot *slot = CurrentDevice();
    if (!slot || !graph) return -1;
    if (D3D().targetNotRenderable) return 0;
    if (x2 - x1 == graph->width && y2 - y1 == graph->height) return DrawGraph3D(x1, y1, graph, transFlag);
    if (x1 == x2 || y1 == y2) return -1;
    const float scaleX = static_cast<float>(x2 - x1) / static_cast<float>(graph->width);
    const float scaleY = static_cast<float>(y2 - y1) / static_cast<float>(graph->height);
    const ClipEdges edges = AreaEdges(-0.5f);
    const uint32_t diffuse = CurrentDiffuse();
    return DrawGraphTiles(*slot, graph, transFlag, [&](const TexVertex *corners, float tw, float th, TexVertex *quad) {
        PlaceScaledTile(corners, scaleX, scaleY, x1, y1, diffuse, edges, tw, th, quad);
        return true;
    });
}

int DrawBox3D(int x1, int y1, int x2, int y2, int colour)
{
    DeviceSlot *slot = CurrentDevice();
    if (!slot) return -1;
    if (D3D().targetNotRenderable) return G_DDraw_DrawFillBox(x1, y1, x2, y2, colour);
    if (x2 < x1) std::swap(x1, x2);
    if (y2 < y1) std::swap(y1, y2);
    const PixelRect &area = GetDrawState().drawArea;
    x1 = std::clamp(x1, area.left, area.right);
    x2 = std::clamp(x2, area.left, area.right);
    y1 = std::clamp(y1, area.top, area.bottom);
    y2 = std::clamp(y2, area.top, area.bottom);
    if (x1 == x2 || y1 == y2) return 0;
    SetTexture3D(nullptr);
    BeginScene3D();
    AddBoxQuad(*slot, x1, y1, x2, y2, BoxDiffuse(colour));
    EndDrawOnFront();
    return 0;
}

int DrawShape3D(const ShapeParams &shape, int colour)
{
    DeviceSlot *slot = CurrentDevice();
    if (!slot) return -1;
    if (D3D().targetNotRenderable) return G_DDraw_DrawShape(shape, colour);
    PixelRuns runs;
    RasterShape(shape, GetDrawState().drawArea, &runs);
    if (runs.empty()) return 0;
    // One quad per run: the same pixels as the software renderer's.
    auto draw = [&]() {
        SetTexture3D(nullptr);
        BeginScene3D();
        const uint32_t diffuse = BoxDiffuse(colour);
        for (const PixelRun &run : runs) AddBoxQuad(*slot, run.left, run.y, run.right, run.y + 1, diffuse);
        EndDrawOnFront();
        return 0;
    };
    if (GetDrawState().blendMode != BLEND_SUB) return draw();
    const PixelRect bounds = BoundsOfRuns(runs);
    return SubtractByInversion(bounds.left, bounds.top, bounds.right, bounds.bottom, draw);
}

int FillGraphColor3D(GraphSlot *graph, int r, int g, int b, int a)
{
    if (!CurrentDevice() || !graph) return -1;
    if (D3D().targetNotRenderable) return 0;
    for (int i = 0; i < graph->pieceCount; ++i) {
        int surface = GetTexDataSurface(graph->pieces[i]);
        if (surface < 0) return -1;
        FillSurfaceData(surface, r, g, b, a);
    }
    return 0;
}

int ClearDrawScreen3D()
{
    if (!CurrentDevice()) return -1;
    EndScene3D(); // draws the batch first
    int drawScreen = GetDrawScreen();
    if (drawScreen == SCREEN_FRONT || drawScreen == SCREEN_BACK) return 0;
    const GraphSlot *graph = GetGraphSlot(drawScreen);
    if (!graph || !graph->texture) return 0;
    const SurfaceData *entry = FirstTileSurface(graph);
    if (!entry || !entry->surface) return 0;
    DDBLTFX fx = {};
    fx.dwSize = sizeof fx;
    fx.dwFillColor = 0;
    entry->surface->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx);
    return 0;
}

int SubtractByInversion(int x1, int y1, int x2, int y2, const std::function<int()> &draw)
{
    const int parameter = GetDrawState().blendParameter;
    const int tint = GetDrawState().tintColour;
    const int white = GetColor(255, 255, 255);
    SetTintColour(-1);
    DrawBox3D(x1, y1, x2, y2, white);
    SetDrawBlendMode(BLEND_ADD_RAW, parameter);
    SetTintColour(tint);
    int result = draw();
    SetTintColour(-1);
    SetDrawBlendMode(BLEND_SUB, parameter);
    DrawBox3D(x1, y1, x2, y2, white);
    SetTintColour(tint);
    return result;
}
