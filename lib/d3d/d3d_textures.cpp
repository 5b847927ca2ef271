// Graphs as texture tiles: the tile records (TexData), their texture
// surfaces, and image data copied into them.
#include "d3d.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "../Vexlo.h"
#include "../display/display.h"
#include "../display/display_needs.h"
#include "../graph/handle_table.h"
#include "../graph/screen_color.h"
#include "../graph/surface_data.h"
#include "d3d_state.h"
#include "tex_data_table.h"
#include "texture_split.h"

namespace {

// One texture tile of a graph.
struct TexData {
    // Set from HandleCheckOf of the handle the table gives back, after the record has been added.
    int checkNumber;
    // calloc leaves this null; when it is set, DeleteTexData writes 1 to the int it points to
    // before freeing the record.
    int *deletedFlag;
    uint16_t x, y;               // in the graph
    uint16_t textureX, textureY; // where the tile starts in its texture
    uint16_t sourceX, sourceY;   // in the source image
    uint16_t width, height;      // the part of the graph it covers
    TexVertex vertices[4];       // its corners in graph coordinates
    // The graph handle passed to AddTexData.
    int graph;
    // Index of the surface-data entry that holds the tile's texture; DeleteTexData drops one
    // reference to it.
    int surfaceData;
};

// Null for a handle the tile table does not know; every caller below treats that as an invalid
// tile.
TexData *FindTexData(int handle) { return static_cast<TexData *>(TexDataTable().Find(handle)); }

// The texture-size limits ComputeTextureTiles splits a graph by: screen width, the device's
// smallest and largest texture size, and whether it takes square textures only.
TextureLimits CurrentLimits()
{
    TextureLimits limits = {};
    GetScreenSize(&limits.screenWidth, nullptr);
    limits.minimumSize = D3D().minimumTextureSize;
    limits.maximumSize = D3D().maximumTextureSize;
    limits.squareOnly = (D3D().textureCaps & D3DPTEXTURECAPS_SQUAREONLY) ? 1 : 0;
    return limits;
}

// A new tile with its texture: the handle, or -1 (logged).
int AddTexData(const TextureTile &tile, int graph, const uint8_t flags[6])
{
    // Checked before anything is allocated, so a refusal leaves nothing to undo.
    if (!D3D().started) return AddAppLog("３Ｄグラフィックエンジンが初期化されていません\n");
    HandleTable &table = TexDataTable();
    if (const char *refusal = RefuseTexData(table)) return AddAppLog(refusal);
    // calloc zeroes the record, so textureX and textureY stay 0: each tile starts at its texture's
    // origin, matching the 0, 0 passed to MakeTileVertices below.
    auto *record = static_cast<TexData *>(std::calloc(1, sizeof(TexData)));
    if (!record) return AddAppLog("メモリの確保に失敗しました in AddTexData \n");
    UseDirectDrawSurfaces();
    // One new surface-data entry per tile, sized to the tile's texture and keyed with the current
    // transparent colour.
    int surface = CreateSurfaceData(1, tile.textureWidth, tile.textureHeight,
                                    static_cast<uint32_t>(GetGraphTransColor()), flags);
    if (surface < 0) {
        std::free(record);
        return -1;
    }
    // Stored as 16-bit values, so tile positions and sizes must fit in 0..65535.
    record->x = static_cast<uint16_t>(tile.x);
    record->y = static_cast<uint16_t>(tile.y);
    // The source position starts equal to the tile's place in the graph.
    record->sourceX = record->x;
    record->sourceY = record->y;
    record->width = static_cast<uint16_t>(tile.width);
    record->height = static_cast<uint16_t>(tile.height);
    record->graph = graph;
    record->surfaceData = surface;
    // Texture coordinates are computed against the entry's recorded size; the tile's requested
    // size is used only if the entry cannot be found.
    const SurfaceData *entry = GetSurfaceData(surface);
    int textureWidth = entry ? entry->width : tile.textureWidth;
    int textureHeight = entry ? entry->height : tile.textureHeight;
    MakeTileVertices(tile.x, tile.y, tile.width, tile.height, 0, 0, textureWidth, textureHeight, record->vertices);
    int handle = table.Add(record);
    // Undone in reverse order of creation: the surface-data entry, then the record.
    if (handle < 0) {
        DeleteSurfaceData(surface);
        std::free(record);
        return AddAppLog(kTexDataTableFull);
    }
    record->checkNumber = HandleCheckOf(handle);
    return handle;
}

int DeleteTexData(int handle)
{
    // Remove gives null for an unknown or already removed handle, so a second delete of the same
    // handle returns -1.
    auto *record = static_cast<TexData *>(TexDataTable().Remove(handle));
    if (!record) return -1;
    // Surface-data entries are reference counted; the entry is deleted only when this tile held
    // the last reference.
    if (ReleaseSurfaceDataRef(record->surfaceData) <= 0) DeleteSurfaceData(record->surfaceData);
    if (record->deletedFlag) *record->deletedFlag = 1;
    std::free(record);
    return 0;
}

// What goes into the tiles: graph pixel (x, y) takes image pixel (srcX + x,
// srcY + y), only from inside bounds (a rectangle of the image); with
// keyToAlpha 1 the entry's colour key becomes alpha 0 (-1: as the entry's
// alpha-test flag says).
struct TileSource {
    const GraphImage *image;
    const GraphImage *alphaImage;
    int srcX, srcY;
    // Pixels outside this rectangle are never read, whatever srcX and srcY ask for.
    ImageRect bounds;
    int keyToAlpha;
};

// Writes the part of the source that falls into one tile into locked
// texture memory.
void ConvertTile(const TexData &tile, const SurfaceData &entry, void *pixels, int pitch, const ColorData *layout,
                 const TileSource &source)
{
    // The rectangle cut to the bounds (a reloaded file may have shrunk).
    int left = source.srcX + tile.x, top = source.srcY + tile.y;
    int right = left + tile.width, bottom = top + tile.height;
    int dstX = tile.textureX, dstY = tile.textureY;
    const ImageRect &bounds = source.bounds;
    // Cutting the left or top edge moves the write position by the same amount, e.g. srcX -3 with
    // tile.x 0 and bounds.left 0 gives left 0 and dstX 3.
    if (left < bounds.left) { dstX += bounds.left - left; left = bounds.left; }
    if (top < bounds.top) { dstY += bounds.top - top; top = bounds.top; }
    if (right > bounds.right) right = bounds.right;
    if (bottom > bounds.bottom) bottom = bounds.bottom;
    // Nothing to write when the cut rectangle is empty or starts past the texture's edge.
    if (right <= left || bottom <= top || dstX >= entry.width || dstY >= entry.height) return;
    // Keeps the write inside the texture, e.g. entry width 64, dstX 60 and a 10-pixel-wide
    // rectangle keep only 4 columns.
    if (right - left > entry.width - dstX) right = left + entry.width - dstX;
    if (bottom - top > entry.height - dstY) bottom = top + entry.height - dstY;
    ImageRect rect = {left, top, right, bottom};
    const GraphImage *image = source.image;
    const GraphImage *alphaImage = source.alphaImage;
    // The alpha image is read only when it covers the whole rectangle; otherwise the colour image
    // is converted alone.
    const bool alphaFits = alphaImage && alphaImage->pixels && alphaImage->width >= right && alphaImage->height >= bottom;
    // keyToAlpha -1 falls back to the entry's alpha-test flag.
    ConvertPixels(pixels, pitch, layout, image->pixels, image->pitch, &image->colorData,
                  alphaFits ? alphaImage->pixels : nullptr, alphaFits ? alphaImage->pitch : 0,
                  alphaFits ? &alphaImage->colorData : nullptr, dstX, dstY, &rect, source.keyToAlpha < 0 ? entry.alphaTest : source.keyToAlpha,
                  entry.colourKey, 0);
}

// Whether any pixel of the source lands in the tile.
bool TouchesTile(const TexData &tile, const TileSource &source)
{
    // Half-open overlap test between the tile's source rectangle and the bounds.
    int left = source.srcX + tile.x, top = source.srcY + tile.y;
    return left < source.bounds.right && top < source.bounds.bottom && left + tile.width > source.bounds.left &&
           top + tile.height > source.bounds.top;
}

// The texture cannot be locked: the pixels go through a texture of the
// same size and format in system memory, loaded into it by the device.
void UploadThroughTemporary(const TexData &tile, SurfaceData &entry, const ColorData *layout,
                            const TileSource &source)
{
    // The real texture's size and pixel format are read so the temporary matches it exactly.
    DDSURFACEDESC2 desc = {};
    desc.dwSize = sizeof desc;
    entry.surface->GetSurfaceDesc(&desc);
    DDSURFACEDESC2 temporaryDesc = {};
    temporaryDesc.dwSize = sizeof temporaryDesc;
    temporaryDesc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
    temporaryDesc.dwWidth = desc.dwWidth;
    temporaryDesc.dwHeight = desc.dwHeight;
    temporaryDesc.ddpfPixelFormat = desc.ddpfPixelFormat;
    temporaryDesc.ddsCaps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY;
    IDirectDrawSurface7 *temporary = nullptr;
    IDirectDraw7 *device = GetDisplayDevice();
    if (!device || FAILED(device->CreateSurface(&temporaryDesc, &temporary, nullptr)) || !temporary)
        ExitWithError("テンポラリテクスチャサーフェスの作成に失敗しました");
    DDSURFACEDESC2 locked = {};
    locked.dwSize = sizeof locked;
    if (SUCCEEDED(temporary->Lock(nullptr, &locked, DDLOCK_WAIT | DDLOCK_WRITEONLY, nullptr))) {
        ConvertTile(tile, entry, locked.lpSurface, static_cast<int>(locked.lPitch), layout, source);
        temporary->Unlock(nullptr);
    }
    // Restore reallocates the texture's memory if it was lost, so the device has a surface to load
    // into.
    entry.surface->Restore();
    DeviceSlot *slot = CurrentDevice();
    // Only the tile's rectangle is loaded, at the same position in both textures.
    POINT at = {tile.textureX, tile.textureY};
    RECT rect = {tile.textureX, tile.textureY, tile.textureX + tile.width, tile.textureY + tile.height};
    if (!slot || FAILED(slot->device->Load(entry.surface, &at, temporary, &rect, 0))) {
        temporary->Release();
        ExitWithError("作業用テクスチャサーフェスから描画用テクスチャサーフェスへの画像転送に失敗しました");
    }
    temporary->Release();
}

int UploadTexData(int handle, const TileSource &source)
{
    // -1 for an unknown tile, a missing texture surface or an unknown texture layout; 0 without
    // any work when the source does not reach the tile.
    const TexData *tile = FindTexData(handle);
    SurfaceData *entry = tile ? GetSurfaceData(tile->surfaceData) : nullptr;
    if (!entry || !entry->surface) return -1;
    const ColorData *layout = GetTextureColorData(entry->textureLayout);
    if (!layout) return -1;
    if (!TouchesTile(*tile, source)) return 0;
    // Quads already batched must still see the texture as it was.
    FlushVertexBatch();
    int pitch = 0;
    void *pixels = nullptr;
    // A direct lock of the texture is tried first; the temporary system-memory texture is used
    // only when the lock fails.
    if (LockSurfaceData(tile->surfaceData, &pitch, &pixels) == 0) {
        ConvertTile(*tile, *entry, pixels, pitch, layout, source);
        UnlockSurfaceData(tile->surfaceData);
    } else {
        UploadThroughTemporary(*tile, *entry, layout, source);
    }
    // The colour key is set again after the tile's pixels change.
    SetSurfaceDataColourKey(tile->surfaceData);
    return 0;
}

int UploadToEveryTile(GraphSlot *slot, const TileSource &source)
{
    // Every tile is tried even after one fails; the result is -1 if any of them failed.
    int result = 0;
    for (int i = 0; i < slot->pieceCount; ++i)
        if (UploadTexData(slot->pieces[i], source) != 0) result = -1;
    return result;
}

} // namespace

const ColorData *GetTextureColorData(int formatIndex)
{
    // Null for an index out of range or a format the device does not offer.
    if (formatIndex < 0 || formatIndex >= TEXTURE_FORMAT_COUNT || !D3D().formats.found[formatIndex]) return nullptr;
    return &D3D().formats.layout[formatIndex];
}

const ColorData *GlyphTextureLayout(int antialiased)
{
    // Antialiased glyphs take the 16-bit alpha format, others the 16-bit keyed format; both are
    // null before the renderer has started.
    return D3D().started ? GetTextureColorData(antialiased ? TEXTURE_FORMAT_ALPHA_16 : TEXTURE_FORMAT_KEY_ALPHA_16) : nullptr;
}

int HasGlyphTextureFormats()
{
    const ColorData *alpha = GlyphTextureLayout(1);
    const ColorData *keyed = GlyphTextureLayout(0);
    // Requires the exact masks of 4-bit alpha with 4-bit channels and of 1-bit alpha with 5-bit
    // channels, both 16 bits per pixel.
    return alpha && keyed && alpha->bitDepth == 16 && alpha->alphaMask == 0xF000 && alpha->redMask == 0x0F00 &&
           keyed->bitDepth == 16 && keyed->alphaMask == 0x8000 && keyed->redMask == 0x7C00;
}

int ChooseTextureFormat(const SurfaceData &entry)
{
    return TextureFormatIndex(entry.alphaChannel != 0, entry.alphaTest != 0, entry.colourBitDepth);
}

int CreateTextureSurface(SurfaceData *entry)
{
    IDirectDraw7 *device = GetDisplayDevice();
    // The chosen layout is stored on the entry even when creation fails below.
    entry->textureLayout = static_cast<uint8_t>(ChooseTextureFormat(*entry));
    const int index = entry->textureLayout;
    if (device && D3D().formats.found[index]) {
        DDSURFACEDESC2 desc = {};
        desc.dwSize = sizeof desc;
        desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
        desc.dwWidth = entry->width;
        desc.dwHeight = entry->height;
        static_assert(sizeof desc.ddpfPixelFormat == sizeof(TexturePixelFormat), "the same 32 bytes");
        std::memcpy(&desc.ddpfPixelFormat, &D3D().formats.format[index], sizeof desc.ddpfPixelFormat);
        // dwSize is written after the copy so the descriptor carries DirectDraw's own structure
        // size.
        desc.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
        // A drawable entry gets a video-memory texture the device can render to; any other entry
        // gets a texture whose memory DirectDraw manages.
        desc.ddsCaps.dwCaps = DDSCAPS_TEXTURE | (entry->drawValid ? DDSCAPS_3DDEVICE | DDSCAPS_VIDEOMEMORY : 0);
        if (!entry->drawValid) desc.ddsCaps.dwCaps2 = DDSCAPS2_TEXTUREMANAGE;
        if (SUCCEEDED(device->CreateSurface(&desc, &entry->surface, nullptr)) && entry->surface) return 0;
        // The entry is left with a null surface on failure, which callers test for.
        entry->surface = nullptr;
    }
    // Two log lines; the result of the second is returned.
    AddAppLog("テクスチャサーフェスの作成に失敗しました\n");
    return AddAppLogFormat("DrawValid:%d  AlphaChFlag%d  AlphaTestFlag:%d  ColorBitDepth:%d", entry->drawValid,
                           entry->alphaChannel, entry->alphaTest, entry->colourBitDepth);
}

int CreateGraphTextures(GraphSlot *slot, int graph)
{
    TextureTile tiles[TEXTURE_TILE_LIMIT];
    // A graph is accepted only when it splits into 1 to GRAPH_PIECE_LIMIT tiles.
    int count = ComputeTextureTiles(slot->width, slot->height, CurrentLimits(), tiles);
    if (count <= 0 || count > GRAPH_PIECE_LIMIT) return -1;
    uint8_t flags[6];
    GetGraphPieceFlags(slot, flags);
    // pieceCount grows one tile at a time, so DeleteGraphTextures after a failure frees exactly
    // the tiles already added.
    slot->pieceCount = 0;
    for (int i = 0; i < count; ++i) {
        int handle = AddTexData(tiles[i], graph, flags);
        if (handle < 0) {
            DeleteGraphTextures(slot);
            return -1;
        }
        slot->pieces[slot->pieceCount++] = handle;
    }
    return 0;
}

int DeleteGraphTextures(GraphSlot *slot)
{
    for (int i = 0; i < slot->pieceCount; ++i) DeleteTexData(slot->pieces[i]);
    // The graph is left with no tiles whatever DeleteTexData returned.
    slot->pieceCount = 0;
    return 0;
}

int UploadGraphTextures(GraphSlot *slot, const GraphImage *image, const GraphImage *alphaImage, int srcX, int srcY)
{
    // The whole image is the bounds, and colour keying follows each entry's alpha-test flag.
    TileSource source = {image, alphaImage, srcX, srcY, {0, 0, image->width, image->height}, -1};
    return UploadToEveryTile(slot, source);
}

int UploadImageRectToGraph(GraphSlot *slot, const GraphImage *image, const ImageRect &rect, int x, int y)
{
    // The rectangle is clamped to the image before use as bounds.
    ImageRect bounds = {std::max(rect.left, 0), std::max(rect.top, 0), std::min(rect.right, image->width),
                        std::min(rect.bottom, image->height)};
    // Offsets map graph pixel (x, y) to image pixel (rect.left, rect.top): rect.left 10 with x 2
    // gives srcX 8, so graph column 2 reads image column 10. The colour key is never turned into
    // alpha here.
    TileSource source = {image, nullptr, rect.left - x, rect.top - y, bounds, 0};
    return UploadToEveryTile(slot, source);
}

int RefreshTexturesFromMovie(IDirectDrawSurface7 *frame, GraphSlot *slot)
{
    if (!frame || !slot || !slot->texture) return -1;
    DDSURFACEDESC2 desc = {};
    desc.dwSize = sizeof desc;
    // The frame is read in place while locked and unlocked only after every tile is uploaded.
    if (FAILED(frame->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_READONLY, nullptr))) return -1;
    const DDPIXELFORMAT &format = desc.ddpfPixelFormat;
    GraphImage image = {};
    // The alpha mask counts only when the format says it has alpha pixels.
    SetColorDataFromMasks(&image.colorData, static_cast<int>(format.dwRGBBitCount), format.dwRBitMask,
                          format.dwGBitMask, format.dwBBitMask,
                          (format.dwFlags & DDPF_ALPHAPIXELS) ? format.dwRGBAlphaBitMask : 0);
    image.width = static_cast<int>(desc.dwWidth);
    image.height = static_cast<int>(desc.dwHeight);
    image.pitch = static_cast<int>(desc.lPitch);
    image.pixels = desc.lpSurface;
    int result = UploadGraphTextures(slot, &image, nullptr, 0, 0);
    frame->Unlock(nullptr);
    return result;
}

IDirectDrawSurface7 *GetGraphTargetTexture(const GraphSlot *slot)
{
    // Only a graph made of one tile has a single texture to return.
    if (!slot->texture || slot->pieceCount != 1) return nullptr;
    const TexData *tile = FindTexData(slot->pieces[0]);
    const SurfaceData *entry = tile ? GetSurfaceData(tile->surfaceData) : nullptr;
    // Only a drawable entry's texture is returned.
    if (!entry || !entry->drawValid) return nullptr;
    return entry->surface;
}

int GetTexDataSurface(int handle)
{
    const TexData *tile = FindTexData(handle);
    return tile ? tile->surfaceData : -1;
}

const TexVertex *GetTexDataVertices(int handle, IDirectDrawSurface7 **texture, int *textureWidth, int *textureHeight)
{
    const TexData *tile = FindTexData(handle);
    const SurfaceData *entry = tile ? GetSurfaceData(tile->surfaceData) : nullptr;
    if (!entry) return nullptr;
    *texture = entry->surface;
    *textureWidth = entry->width;
    *textureHeight = entry->height;
    return tile->vertices;
}

IDirectDrawSurface7 *FindGraphTexturePixel(const GraphSlot *slot, int x, int y, int *textureX, int *textureY)
{
    for (int i = 0; i < slot->pieceCount; ++i) {
        const TexData *tile = FindTexData(slot->pieces[i]);
        // Tiles are searched in order; the first whose graph rectangle holds (x, y) answers.
        if (!tile || x < tile->x || y < tile->y || x >= tile->x + tile->width || y >= tile->y + tile->height)
            continue;
        const SurfaceData *entry = GetSurfaceData(tile->surfaceData);
        // A matching tile without a surface ends the search with null rather than trying later
        // tiles.
        if (!entry || !entry->surface) return nullptr;
        *textureX = tile->textureX + (x - tile->x);
        *textureY = tile->textureY + (y - tile->y);
        return entry->surface;
    }
    return nullptr;
}

void ReleaseAllTextureSurfaces()
{
    HandleTable &table = TexDataTable();
    // Every table index up to the high-water mark is visited; empty indices give null and are
    // skipped.
    for (int i = 0; i < table.HighWater(); ++i)
        if (auto *tile = static_cast<TexData *>(table.RecordAt(i))) GiveUpSurfaceOfData(tile->surfaceData);
}

void RecreateAllTextureSurfaces()
{
    HandleTable &table = TexDataTable();
    for (int i = 0; i < table.HighWater(); ++i) {
        auto *tile = static_cast<TexData *>(table.RecordAt(i));
        // The colour key is set again only on a surface recreated with success.
        if (tile && CreateSurfaceOfData(tile->surfaceData) == 0) SetSurfaceDataColourKey(tile->surfaceData);
    }
}

void DeleteAllTexData()
{
    HandleTable &table = TexDataTable();
    // Walks from the highest index down; HandleAt gives -1 for an empty index.
    for (int i = table.HighWater() - 1; i >= 0; --i) {
        int handle = table.HandleAt(i);
        if (handle != -1) DeleteTexData(handle);
    }
}

SurfaceData *FirstTileSurface(const GraphSlot *slot)
{
    // Null for a null graph, a graph without tiles, or an unknown first tile.
    if (!slot || slot->pieceCount == 0) return nullptr;
    const TexData *tile = FindTexData(slot->pieces[0]);
    return tile ? GetSurfaceData(tile->surfaceData) : nullptr;
}
