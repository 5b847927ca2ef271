// Graph management's start and end, the creation settings, and graph
// creation, deletion and queries over the graph table.
#include "graph_manage.h"

#include "../Vexlo.h"
#include "../core/message.h"
#include "../display/display.h"
#include "../display/display_needs.h"
#include "../d3d/d3d.h"
#include "../font/font.h"
#include "../movie/movie.h"
#include "../soft/draw_state.h"
#include "surface_data.h"

namespace {

// Graph management's state, replaced as a whole by a value-initialised copy on every start, so the
// settings and deletingAll begin at zero there.
struct GraphManagement {
    int started;
    int deletingAll; // DeleteAllGraphs runs: no draw-screen fix-ups per graph
    GraphCreationSettings settings;
};
GraphManagement g_graphs;
// The program's transparent colour, kept over graph management's restarts.
uint32_t g_transparentColour = 0;

// Sizes a graph can have: its slot keeps them in 16 bits, its pieces in
// signed 16 bits.
bool IsGraphSize(int width, int height) { return width > 0 && height > 0 && width <= 0x7FFF && height <= 0x7FFF; }

// Frees records a previous run left (none after a regular end).
void FreeLeftoverSlots()
{
    // Walks the table from its high-water index down to 0, freeing the handle found at each index,
    // then clears the table itself.
    for (int i = GetGraphHighWater() - 1; i >= 0; --i) FreeGraphSlot(GetGraphHandleAt(i));
    ResetGraphTable();
}

int CreateDirectDrawPieces(int graph, GraphSlot *slot)
{
    // Six flag bytes taken from the slot are handed on to AddBmpData for the piece.
    uint8_t flags[6];
    GetGraphPieceFlags(slot, flags);
    // A single piece covers the whole graph from offset 0,0. A negative result leaves the slot
    // untouched, so TryCreateGraph can withdraw it.
    int piece = AddBmpData(slot->width, slot->height, 0, 0, graph, nullptr, 0, 0, flags);
    if (piece < 0) return -1;
    slot->pieces[0] = piece;
    slot->pieceCount = 1;
    return 0;
}

void ReleasePieces(GraphSlot *slot)
{
    // A texture graph owns texture tiles instead of BMP data. Setting pieceCount to zero
    // afterwards means a second call deletes nothing.
    if (slot->texture) {
        DeleteGraphTextures(slot);
    } else {
        for (int i = 0; i < slot->pieceCount; ++i) DeleteBmpData(slot->pieces[i]);
    }
    slot->pieceCount = 0;
}

} // namespace

GraphCreationSettings &GraphSettings() { return g_graphs.settings; }

// ---- Start and end ----------------------------------------------------------------

int StartGraphManagement()
{
    // A second start changes nothing and still answers 0.
    if (g_graphs.started) return 0;
    AddAppLog("グラフィック管理系の初期化を行います\n");
    IncLogIndent();
    FreeLeftoverSlots();
    g_graphs = GraphManagement{};
    g_graphs.settings.use3D = 1;
    g_graphs.settings.alphaTest = 1;
    // SetTransparentColour's choice outlives restarts: it comes back here after the reset above.
    g_graphs.settings.transColour = g_transparentColour;
    ResetDrawState();
    g_graphs.started = 1;
    UseDirectDrawSurfaces();
    DeleteAllBmpData();
    BeginDirect3DUse();
    AddAppLog(IsDirect3DInUse() ? "３Ｄグラフィック描画機能を使用します\n" : "３Ｄグラフィック描画機能は使用しません\n");
    RecordDrawScreen(SCREEN_BACK);
    SetDrawScreen(SCREEN_FRONT);
    int width = 0, height = 0;
    GetDrawScreenSize(&width, &height);
    // The draw area is set to the full size of the screen just made the draw target.
    SetDrawArea(0, 0, width, height);
    StartFontManager();
    DecLogIndent();
    AddAppLog("グラフィック管理系の初期化は正常に終了しました\n");
    return 0;
}

int EndGraphManagement()
{
    if (!g_graphs.started) return 0;
    // This runs before started is cleared, because DeleteAllGraphs does nothing once started is 0.
    DeleteAllGraphs(0);
    EndFontManager();
    g_graphs.started = 0;
    AddAppLog("グラフィック管理系の終了処理は正常に終了しました\n");
    return 0;
}

int IsGraphManagementStarted() { return g_graphs.started; }

int GetGraphTransColor() { return static_cast<int>(g_graphs.settings.transColour); }

int SetGraphTransColor(int colour)
{
    // Only the low 24 bits are kept, so 0x12345678 is stored as 0x345678.
    g_graphs.settings.transColour = static_cast<uint32_t>(colour) & 0x00FFFFFF;
    return 0;
}

extern "C" int SetTransparentColour(int red, int green, int blue)
{
    // Each component is cut to 8 bits before packing. For example, (255, 0, 16) gives 0xFF0010,
    // and a red of 256 counts as 0.
    g_transparentColour = static_cast<uint32_t>((red & 0xFF) << 16 | (green & 0xFF) << 8 | (blue & 0xFF));
    return SetGraphTransColor(static_cast<int>(g_transparentColour));
}

extern "C" int GetTransparentColour(int *red, int *green, int *blue)
{
    // This reads the live setting, not g_transparentColour, so it reports any value set through
    // SetGraphTransColor.
    const uint32_t colour = g_graphs.settings.transColour;
    if (red) *red = static_cast<int>(colour >> 16 & 0xFF);
    if (green) *green = static_cast<int>(colour >> 8 & 0xFF);
    if (blue) *blue = static_cast<int>(colour & 0xFF);
    return 0;
}

// ---- Creation ---------------------------------------------------------------------

int CreateGraphSlot(int width, int height, int textureWish, int alphaChannel, GraphSlot **slot)
{
    const GraphCreationSettings &s = g_graphs.settings;
    // Textures are used only when the caller, the settings and Direct3D all allow them; otherwise
    // the graph gets DirectDraw pieces.
    int texture = textureWish && s.use3D && IsDirect3DInUse();
    int handle = AddGraphSlot(width, height, texture, alphaChannel, s, GetScreenBitDepth(), slot);
    // The two table errors end the program. Any other handle is returned as AddGraphSlot gave it.
    if (handle == GRAPH_TABLE_FULL) ExitWithError("グラフィックの数が許容量を越えました終了します");
    if (handle == GRAPH_NO_MEMORY) ExitWithError("メモリの確保に失敗しました");
    return handle;
}

int TryCreateGraph(int width, int height, int textureWish, int alphaChannel)
{
    // Without graph management there is no device to hold the pixels, and a
    // size outside the slot's fields would be cut: both are refused.
    if (!g_graphs.started || !IsGraphSize(width, height)) return -1;
    GraphSlot *slot = nullptr;
    int graph = CreateGraphSlot(width, height, textureWish, alphaChannel ? 1 : 0, &slot);
    int made = slot->texture ? CreateGraphTextures(slot, graph) : CreateDirectDrawPieces(graph, slot);
    if (made == 0) return graph;
    // No piece was made (a failed piece leaves nothing behind): the slot goes
    // back, check number and all.
    WithdrawGraphSlot(graph);
    return -1;
}

extern "C" int CreateGraph(int width, int height, int textureWish, int alphaChannel)
{
    // Checked here too, so that a refused size answers -1. Only a failure of a valid request ends
    // the program.
    if (!g_graphs.started || !IsGraphSize(width, height)) return -1;
    int graph = TryCreateGraph(width, height, textureWish, alphaChannel);
    if (graph == -1) ExitWithError("グラフィックの作成に失敗しました終了します");
    return graph;
}

// Always asks for textures and uses the current alpha-channel setting.
int CreateBlankGraph(int width, int height) { return CreateGraph(width, height, 1, g_graphs.settings.alphaChannel); }

// ---- Deletion ----------------------------------------------------------------------

extern "C" int DeleteGraph(int graph, int logIt)
{
    GraphSlot *slot = GetGraphSlot(graph);
    if (!slot) return -1;
    // The graph's movie is closed before the pieces it may draw into are released.
    CloseMovieToGraph(graph);
    ReleasePieces(slot);
    // The file name is read before FreeGraphSlot gives the slot up.
    if (logIt) AddAppLogFormat("グラフィック %s の削除", slot->fileName);
    FreeGraphSlot(graph);
    // A deleted draw target would leave drawing pointed at a released
    // surface: drawing goes back to the back screen.
    if (!g_graphs.deletingAll && GetDrawScreen() == graph) SetDrawScreen(SCREEN_BACK);
    return 0;
}

int DeleteAllGraphs(int logIt)
{
    if (!g_graphs.started) return 0;
    // While this flag is set, DeleteGraph skips its own draw-screen reset. A single reset follows
    // the loop when the draw screen is a non-negative handle.
    g_graphs.deletingAll = 1;
    for (int i = 0; i < GetGraphHighWater(); ++i) {
        int graph = GetGraphHandleAt(i);
        // Indices with no graph give -1 and are skipped.
        if (graph != -1) DeleteGraph(graph, logIt);
    }
    g_graphs.deletingAll = 0;
    if (GetDrawScreen() >= 0) SetDrawScreen(SCREEN_BACK);
    return 0;
}

extern "C" int SetGraphDeletedFlag(int graph, int *flag)
{
    GraphSlot *slot = GetGraphSlot(graph);
    if (!slot) return -1;
    // Only the pointer is kept; its target is cleared to 0 now. A null pointer detaches any
    // earlier flag.
    slot->deletedFlag = flag;
    if (flag) *flag = 0;
    return 0;
}

// ---- Queries ----------------------------------------------------------------------

extern "C" int GetGraphSize(int graph, int *width, int *height)
{
    // The front and back screens answer with the screen size, without a table lookup.
    if (graph == SCREEN_FRONT || graph == SCREEN_BACK) {
        GetScreenSize(width, height);
        return 0;
    }
    const GraphSlot *slot = GetGraphSlot(graph);
    if (!slot) return -1;
    if (width) *width = slot->width;
    if (height) *height = slot->height;
    return 0;
}

int GetGraphDrawTarget(int graph, GraphDrawTarget *target)
{
    const GraphSlot *slot = GetGraphSlot(graph);
    if (!slot) return -1;
    *target = GraphDrawTarget{};
    target->isTexture = slot->texture;
    target->width = slot->width;
    target->height = slot->height;
    if (slot->texture) return 0;
    // Only the first piece is read; CreateDirectDrawPieces gives a DirectDraw graph a single
    // piece.
    const BmpData *piece = slot->pieceCount > 0 ? GetBmpData(slot->pieces[0]) : nullptr;
    const SurfaceData *entry = piece ? GetSurfaceData(piece->surfaceData) : nullptr;
    if (!entry) return -1;
    target->surface = entry->surface;
    target->surfaceWidth = entry->width;
    target->surfaceHeight = entry->height;
    return 0;
}

// Takes a table index, not a graph handle.
int IsGraphSlotEmpty(int index) { return GetGraphHandleAt(index) == -1 ? 1 : 0; }
