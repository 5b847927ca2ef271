// DirectDraw surfaces behind the surface-data entries.
#include "surface_data.h"

#include <cstdlib>
#include <cstring>

#include "../Vexlo.h"
#include "../display/display.h"
#include "../display/display_needs.h"
#include "../d3d/d3d.h"
#include "screen_color.h"

namespace {

// Frees both the image's pixels and the GraphImage struct itself.
void FreeKeptPixels(SurfaceData *entry)
{
    if (!entry->kept) return;
    ReleaseGraphImage(entry->kept);
    std::free(entry->kept);
    entry->kept = nullptr;
}

// The surface goes; the alpha memory and a kept copy of the pixels stay, as
// system memory is not lost with the display.
void GiveUpEntrySurface(SurfaceData *entry)
{
    if (entry->surface) entry->surface->Release();
    entry->surface = nullptr;
    // The lock state belonged to the released surface, so it is zeroed; a later lock starts from a
    // count of 0.
    entry->lockCount = 0;
    entry->lockPixels = nullptr;
}

void ReleaseEntry(SurfaceData *entry)
{
    std::free(entry->alphaMemory);
    entry->alphaMemory = nullptr;
    FreeKeptPixels(entry);
    GiveUpEntrySurface(entry);
}

// Windows gives a lost surface back with undefined pixels.
int RestoreIfLost(IDirectDrawSurface7 *surface)
{
    // Only DDERR_SURFACELOST counts as lost. Any other IsLost result counts as not lost and gives
    // 0; Restore's own result is not checked.
    if (surface->IsLost() != DDERR_SURFACELOST) return 0;
    surface->Restore();
    return 1;
}

// Replaced by SetLostSurfaceRestorer.
int (*g_restoreIfLost)(IDirectDrawSurface7 *) = RestoreIfLost;

// The layout of an entry's pixels: its texture format's, else the screen's.
const ColorData *LayoutOfEntry(const SurfaceData &entry)
{
    // A texture whose layout id has no colour data falls back to the screen's layout.
    if (entry.texture) {
        if (const ColorData *layout = GetTextureColorData(entry.textureLayout)) return layout;
    }
    return GetScreenColorDataOfDisplay();
}

HRESULT CreateDeviceSurface(IDirectDraw7 *device, DDSURFACEDESC2 *desc, IDirectDrawSurface7 **surface)
{
    return device->CreateSurface(desc, surface, nullptr);
}

SurfaceCreator g_surfaceCreator = CreateDeviceSurface;

bool CreatePlainSurface(IDirectDraw7 *device, SurfaceData *entry, DWORD memoryCaps)
{
    DDSURFACEDESC2 desc = {};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    desc.dwWidth = entry->width;
    desc.dwHeight = entry->height;
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | memoryCaps;
    return SUCCEEDED(g_surfaceCreator(device, &desc, &entry->surface));
}

int CreateStandardEntry(SurfaceData *entry)
{
    IDirectDraw7 *device = GetDisplayDevice();
    if (!device) return -1;
    int screenWidth = 0;
    GetScreenSize(&screenWidth, nullptr);
    // A surface wider than the screen goes to system memory even without the flag, e.g. an
    // 800-wide entry on a 640-wide screen. Video-memory surfaces also get the 3D-device cap.
    bool system = entry->systemMemory || entry->width > screenWidth;
    DWORD caps = system ? DDSCAPS_SYSTEMMEMORY : DDSCAPS_VIDEOMEMORY | DDSCAPS_3DDEVICE;
    // The second attempt is always system memory, so a failed video-memory request falls back
    // there.
    if (!CreatePlainSurface(device, entry, caps) && !CreatePlainSurface(device, entry, DDSCAPS_SYSTEMMEMORY))
        return AddAppLog("標準サーフェスの作成に失敗しました\n");
    DDSCAPS2 made = {};
    entry->surface->GetCaps(&made);
    // Rewritten from the caps actually granted, so after the fallback systemMemory reads 1 even if
    // video memory was asked for.
    entry->systemMemory = (made.dwCaps & DDSCAPS_VIDEOMEMORY) ? 0 : 1;
    entry->drawValid = 1;
    // Alpha memory kept over a focus loss is still the graph's.
    if (!entry->alphaChannel || entry->alphaMemory) return 0;
    entry->alphaPitch = entry->width;
    // One zeroed byte per pixel with the pitch equal to the width, e.g. 100x50 takes 5000 bytes.
    entry->alphaMemory = static_cast<uint8_t *>(std::calloc(entry->height, entry->width));
    if (!entry->alphaMemory) {
        // The surface just made is released too, so the entry is left with no surface and the log
        // result is returned.
        ReleaseEntry(entry);
        return AddAppLog("αチャンネル用メモリ領域の確保に失敗しました\n");
    }
    return 0;
}

int CreateEntrySurface(SurfaceData *entry)
{
    if (entry->surface) return 0;
    if (entry->texture) {
        // These rules change the entry's flags for good: a drawable texture loses both alpha
        // channel and alpha test, and a texture with an alpha channel loses alpha test.
        if (entry->drawValid) entry->alphaChannel = entry->alphaTest = 0;
        if (entry->alphaChannel) entry->alphaTest = 0;
        return CreateTextureSurface(entry);
    }
    return CreateStandardEntry(entry);
}

int SetEntryColourKey(SurfaceData *entry)
{
    if (!entry->surface) return -1;
    // Unpacks 0x00RRGGBB, e.g. 0x00FF8000 gives r 255, g 128, b 0; an 8-bit standard surface keeps
    // key 0.
    int r = (entry->colourKey >> 16) & 0xFF, g = (entry->colourKey >> 8) & 0xFF, b = entry->colourKey & 0xFF;
    DWORD key = 0;
    if (entry->texture) {
        // With all alpha bits: a key on a texture with alpha matches only then.
        key = GetColorIn(LayoutOfEntry(*entry), r, g, b, 255);
    } else if (entry->colourBitDepth != 8) {
        // The colour bits only: the unused bits GetColor sets are not part of
        // the pixels, and a blitter that compares whole pixels would then
        // never match.
        const ColorData *screen = GetScreenColorData();
        key = static_cast<DWORD>(GetColor(r, g, b)) & (screen->redMask | screen->greenMask | screen->blueMask);
    }
    DDCOLORKEY colourKey = {key, key};
    // The low and high values are equal, so the key is exactly one colour for source blits.
    if (SUCCEEDED(entry->surface->SetColorKey(DDCKEY_SRCBLT, &colourKey))) return 0;
    return AddAppLog(entry->texture ? "テクスチャサーフェスのカラーキーの設定に失敗しました\n"
                                    : "標準サーフェスのカラーキーの設定に失敗しました\n");
}

// The platform-free tables reach the surfaces only through these three functions.
const SurfaceHooks kDirectDrawHooks = {CreateEntrySurface, ReleaseEntry, SetEntryColourKey};

} // namespace

void UseDirectDrawSurfaces() { SetSurfaceHooks(kDirectDrawHooks); }

void SetSurfaceCreator(SurfaceCreator creator) { g_surfaceCreator = creator ? creator : CreateDeviceSurface; }

// ---- BMP data ---------------------------------------------------------------------

int AddBmpData(int width, int height, int xInGraph, int yInGraph, int owner, const BmpData *share, int xInSurface,
               int yInSurface, const uint8_t flags[6])
{
    if (!HasDisplayDevice()) return AddAppLog("Ｖｅｘｌｏライブラリが初期化されていません\n");
    // Installed before each creation, so NewBmpData's new surface-data entries get DirectDraw
    // surfaces.
    UseDirectDrawSurfaces();
    int handle = NewBmpData(width, height, xInGraph, yInGraph, owner, share, xInSurface, yInSurface, flags,
                            static_cast<uint32_t>(GetGraphTransColor()));
    // A full result is logged by which table filled: the BMP-data count at its capacity, else the
    // surface-data table.
    if (handle == SURFACE_TABLE_FULL && GetBmpDataInUse() >= BMP_DATA_CAPACITY)
        return AddAppLog("２Ｄグラフィックの量が許容量を越えました\n");
    if (handle == SURFACE_TABLE_FULL) return AddAppLog("サーフェスのデータ数が許容量を越えました。\n");
    if (handle < 0) return AddAppLog("メモリの確保に失敗しました in AddBmpData \n");
    return handle;
}

int DeleteBmpData(int handle) { return RemoveBmpData(handle); }

int SetBmpDataDeletedFlag(int handle, int *flag)
{
    BmpData *piece = GetBmpData(handle);
    if (!piece) return 0;
    piece->deletedFlag = flag;
    // The flag starts at 0 when it is attached.
    if (flag) *flag = 0;
    return 0;
}

int DeleteAllBmpData()
{
    RemoveAllBmpData();
    // The tables are cleared even without a display device; only the result reports its absence.
    return HasDisplayDevice() ? 0 : -1;
}

// ---- Surface data -------------------------------------------------------------

int CreateSurfaceData(int refCount, int width, int height, uint32_t colourKey, const uint8_t flags[6])
{
    UseDirectDrawSurfaces();
    int handle = NewSurfaceData(refCount, width, height, colourKey, flags);
    if (handle == SURFACE_TABLE_FULL) return AddAppLog("サーフェスのデータ数が許容量を越えました。\n");
    if (handle == SURFACE_NO_MEMORY) return AddAppLog("サーフェス用データを保存するメモリ領域の確保に失敗しました\n");
    return handle;
}

int DeleteSurfaceData(int handle) { return RemoveSurfaceData(handle); }

int CreateSurfaceOfData(int handle)
{
    SurfaceData *entry = GetSurfaceData(handle);
    if (!entry) return -1;
    // Any nonzero result, including a logged failure, becomes -1.
    return CreateEntrySurface(entry) == 0 ? 0 : -1;
}

int ReleaseSurfaceOfData(int handle)
{
    SurfaceData *entry = GetSurfaceData(handle);
    if (!entry) return -1;
    ReleaseEntry(entry);
    return 0;
}

int SetSurfaceDataColourKey(int handle)
{
    SurfaceData *entry = GetSurfaceData(handle);
    if (!entry) return -1;
    return SetEntryColourKey(entry);
}

int GiveUpSurfaceOfData(int handle)
{
    SurfaceData *entry = GetSurfaceData(handle);
    if (!entry) return -1;
    GiveUpEntrySurface(entry);
    return 0;
}

int RestoreSurfaceDataIfLost(int handle)
{
    SurfaceData *entry = GetSurfaceData(handle);
    // An invalid handle or a released surface also gives 0, so 0 does not prove that a surface
    // exists.
    if (!entry || !entry->surface || !g_restoreIfLost(entry->surface)) return 0;
    return -1;
}

void SetLostSurfaceRestorer(int (*restorer)(IDirectDrawSurface7 *surface))
{
    g_restoreIfLost = restorer ? restorer : RestoreIfLost;
}

int KeepSurfaceDataPixels(int handle)
{
    SurfaceData *entry = GetSurfaceData(handle);
    // A lost surface's pixels are gone already: an earlier copy stays.
    if (!entry || !entry->surface || entry->surface->IsLost() == DDERR_SURFACELOST) return -1;
    const ColorData *layout = LayoutOfEntry(*entry);
    GraphImage copy = {};
    // The copy is tightly packed, e.g. 64 pixels wide at 4 bytes per pixel gives a pitch of 256.
    if (AllocateGraphImage(&copy, layout, entry->width, entry->height, entry->width * layout->bytesPerPixel) != 0)
        return -1;
    int pitch = 0;
    void *pixels = nullptr;
    // A nested lock returns -2 and still fills pitch and pixels, so only -1 is a failure; the
    // unlock below balances either case.
    if (LockSurfaceData(handle, &pitch, &pixels) == -1) {
        ReleaseGraphImage(&copy);
        return -1;
    }
    ImageRect whole = {0, 0, entry->width, entry->height};
    // Source and destination share one layout, so this is a plain copy of the whole rectangle.
    ConvertPixels(copy.pixels, copy.pitch, layout, pixels, pitch, layout, nullptr, 0, nullptr, 0, 0, &whole, 0, 0, 0);
    UnlockSurfaceData(handle);
    // The kept struct is allocated once and reused, and the older pixels are released only once a
    // new copy exists, so a failure here keeps the older copy.
    if (!entry->kept) entry->kept = static_cast<GraphImage *>(std::calloc(1, sizeof(GraphImage)));
    if (!entry->kept) {
        ReleaseGraphImage(&copy);
        return -1;
    }
    ReleaseGraphImage(entry->kept);
    *entry->kept = copy;
    return 0;
}

int PutBackKeptPixels(int handle)
{
    SurfaceData *entry = GetSurfaceData(handle);
    if (!entry || !entry->kept) return -1;
    const ColorData *layout = LayoutOfEntry(*entry);
    const GraphImage *kept = entry->kept;
    // A palette index means nothing in another layout, and another layout
    // nothing on a palette screen.
    bool convertible = SameLayout(layout, &kept->colorData) || (layout->bitDepth != 8 && kept->colorData.bitDepth != 8);
    // Examples: a 16-bit copy into a 32-bit surface is converted; an 8-bit copy into a 32-bit
    // surface is refused.
    int pitch = 0;
    void *pixels = nullptr;
    int result = -1;
    if (convertible && entry->surface && kept->width == entry->width && kept->height == entry->height &&
        LockSurfaceData(handle, &pitch, &pixels) != -1) {
        ImageRect whole = {0, 0, kept->width, kept->height};
        ConvertPixels(pixels, pitch, layout, kept->pixels, kept->pitch, &kept->colorData, nullptr, 0, nullptr, 0, 0,
                      &whole, 0, 0, 0);
        UnlockSurfaceData(handle);
        result = 0;
    }
    // The copy is freed whether it was written or not, so a put-back that fails cannot be tried
    // again.
    FreeKeptPixels(entry);
    return result;
}

void DropKeptPixels(int handle)
{
    if (SurfaceData *entry = GetSurfaceData(handle)) FreeKeptPixels(entry);
}

int LockSurfaceData(int handle, int *pitch, void **pixels)
{
    SurfaceData *entry = GetSurfaceData(handle);
    if (!entry || !entry->surface) return -1;
    // Locks nest: a second lock raises the count to 2 and returns -2, and the surface stays locked
    // until both unlocks.
    if (entry->lockCount != 0) {
        *pitch = entry->lockPitch;
        *pixels = entry->lockPixels;
        ++entry->lockCount;
        return -2;
    }
    DDSURFACEDESC2 desc = {};
    desc.dwSize = sizeof desc;
    // DDLOCK_WAIT makes the lock wait while the surface is busy instead of failing at once.
    if (FAILED(entry->surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr)))
        return AddAppLog("グラフィックのロックに失敗しました");
    entry->lockPitch = static_cast<int>(desc.lPitch);
    entry->lockPixels = desc.lpSurface;
    entry->lockCount = 1;
    *pitch = entry->lockPitch;
    *pixels = entry->lockPixels;
    return 0;
}

int UnlockSurfaceData(int handle)
{
    SurfaceData *entry = GetSurfaceData(handle);
    if (!entry || entry->lockCount <= 0) return -1;
    // Only the last unlock releases the surface's lock; lockPitch keeps its stale value, while
    // lockPixels is cleared.
    if (--entry->lockCount == 0) {
        entry->surface->Unlock(nullptr);
        entry->lockPixels = nullptr;
    }
    return 0;
}

int FillSurfaceData(int handle, int r, int g, int b, int a)
{
    SurfaceData *entry = GetSurfaceData(handle);
    if (!entry || !entry->surface || !HasDisplayDevice()) return -1;
    DDBLTFX fx = {};
    fx.dwSize = sizeof fx;
    // Texture layouts are the Direct3D renderer's; standard surfaces have the screen's.
    fx.dwFillColor = GetColorIn(LayoutOfEntry(*entry), r, g, b, a);
    // The null destination rectangle fills the whole surface with one converted colour.
    return SUCCEEDED(entry->surface->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx)) ? 0 : -1;
}
