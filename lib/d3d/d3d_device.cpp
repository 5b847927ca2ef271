// The Direct3D device: start and end, loss and return with the focus, the
// cached device states, the scene bracket and the vertex batch, the render
// target and the viewport.
#include "d3d.h"

#include <cstring>

#include "../Vexlo.h"
#include "../core/main_window.h"
#include "../display/display.h"
#include "../display/display_needs.h"
#include "../graph/graph_manage.h"
#include "../graph/graph_table.h"
#include "../soft/draw_state.h"
#include "d3d_state.h"
#include "texture_split.h"

namespace {

// The one renderer record; StartDirect3D resets it whole, and D3D() hands it to the rest of the
// renderer.
Direct3DState g_d3d;
// SetUse3DFlag(0) before the display started: the display starts no renderer.
int g_startWanted = 1;

// Screen-space positions with rhw, a diffuse colour and one texture coordinate pair; every batched
// vertex must have this layout for DrawPrimitive.
const DWORD kVertexFormat = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// ---- Start -----------------------------------------------------------------------

struct DeviceSearch {
    // DDBD_32 or DDBD_16, matched against each device's render depths.
    DWORD depthBit;
    bool found;
    bool transformAndLighting;
    D3DDEVICEDESC7 description;
};

// Accepts only HAL and transform-and-lighting HAL devices that render at the screen's depth. A
// plain HAL is recorded but enumeration goes on, so a later transform-and-lighting device replaces
// it and ends the search. If none comes, the last matching HAL stays.
HRESULT CALLBACK OnDevice(LPSTR, LPSTR, LPD3DDEVICEDESC7 description, LPVOID context)
{
    auto *search = static_cast<DeviceSearch *>(context);
    bool tnl = IsEqualGUID(description->deviceGUID, IID_IDirect3DTnLHalDevice) != 0;
    bool hal = IsEqualGUID(description->deviceGUID, IID_IDirect3DHALDevice) != 0;
    if ((!tnl && !hal) || !(description->dwDeviceRenderBitDepth & search->depthBit)) return D3DENUMRET_OK;
    search->found = true;
    search->transformAndLighting = tnl;
    search->description = *description;
    return tnl ? D3DENUMRET_CANCEL : D3DENUMRET_OK;
}

HRESULT CALLBACK OnDepthFormat(LPDDPIXELFORMAT format, LPVOID context)
{
    auto *found = static_cast<DDPIXELFORMAT *>(context);
    // Only a pure depth format counts (flags exactly DDPF_ZBUFFER) of 16 bits. The first one ends
    // the search; if there is none, the caller's zeroed format keeps dwFlags 0, which
    // StartDirect3D checks.
    if (format->dwFlags == DDPF_ZBUFFER && format->dwZBufferBitDepth == 16) {
        *found = *format;
        return D3DENUMRET_CANCEL;
    }
    return D3DENUMRET_OK;
}

HRESULT CALLBACK OnTextureFormat(LPDDPIXELFORMAT format, LPVOID context)
{
    // The byte copy relies on the two structures having the same size; every offered format
    // reaches the chooser and enumeration never stops early.
    static_assert(sizeof(DDPIXELFORMAT) == sizeof(TexturePixelFormat), "the same 32 bytes");
    TexturePixelFormat offered;
    std::memcpy(&offered, format, sizeof offered);
    static_cast<TextureFormatChooser *>(context)->Offer(offered);
    return D3DENUMRET_OK;
}

bool GetDirect3DObject()
{
    // The Direct3D object is queried from the display's DirectDraw7 interface, so it fails while
    // the display has none.
    IDirectDraw7 *device = GetDisplayDevice();
    void *object = nullptr;
    if (!device || FAILED(device->QueryInterface(IID_IDirect3D7, &object)) || !object) {
        AddAppLog("Direct3Dオブジェクトの作成に失敗しました\n");
        return false;
    }
    g_d3d.object = static_cast<IDirect3D7 *>(object);
    return true;
}

void SendCreationStates(IDirect3DDevice7 *device)
{
    // These states match the cached ones AddDevice records: clamp addressing (3), flat shading
    // (1), no blending, colour from texture times diffuse, and alpha from the diffuse colour as
    // InitialDeviceBlendState says.
    device->SetTextureStageState(0, D3DTSS_ADDRESS, D3DTADDRESS_CLAMP);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_POINT);
    device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_POINT);
    device->SetRenderState(D3DRENDERSTATE_LASTPIXEL, TRUE);
    device->SetRenderState(D3DRENDERSTATE_COLORKEYBLENDENABLE, FALSE);
    device->SetRenderState(D3DRENDERSTATE_LIGHTING, TRUE);
    device->SetRenderState(D3DRENDERSTATE_TEXTUREPERSPECTIVE, FALSE);
    device->SetRenderState(D3DRENDERSTATE_SHADEMODE, D3DSHADE_FLAT);
    device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, FALSE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
}

IDirect3DDevice7 *CreateDeviceOn(IDirectDrawSurface7 *surface)
{
    AddAppLog("３Ｄデバイスを作成します... ");
    IDirect3DDevice7 *device = nullptr;
    if (FAILED(g_d3d.object->CreateDevice(g_d3d.description.deviceGUID, surface, &device)) || !device) {
        AddAppLog("３Ｄデバイスの作成に失敗しました\n");
        return nullptr;
    }
    return device;
}

// A new device in the first free slot: its index, or -1.
int AddDevice(IDirectDrawSurface7 *surface)
{
    // Takes the first slot not in use; with every slot taken it returns -1 before any device is
    // created.
    int index = 0;
    while (index < DEVICE_SLOT_COUNT && g_d3d.slots[index].inUse) ++index;
    if (index == DEVICE_SLOT_COUNT) return -1;
    IDirect3DDevice7 *device = CreateDeviceOn(surface);
    if (!device) return -1;
    SendCreationStates(device);
    DeviceSlot &slot = g_d3d.slots[index];
    // The slot is reset before filling, so cached states from an earlier device in it never
    // survive.
    slot = DeviceSlot{};
    slot.inUse = 1;
    slot.device = device;
    slot.creationTarget = surface;
    slot.blend = InitialDeviceBlendState();
    slot.shadeMode = 1;
    slot.textureAddress = 3;
    AddAppLog("３Ｄデバイスの作成に成功しました\n");
    return index;
}

void DeleteDevice(int index)
{
    DeviceSlot &slot = g_d3d.slots[index];
    if (!slot.inUse) return;
    if (slot.device) slot.device->Release();
    slot = DeviceSlot{};
    AddAppLog("３Ｄデバイスの削除は正常に終了しました\n");
}

void DeleteAllDevices()
{
    for (int i = 0; i < DEVICE_SLOT_COUNT; ++i) DeleteDevice(i);
    // With no current index, CurrentDevice returns null and every cached-state setter becomes a -1
    // no-op.
    g_d3d.current = -1;
}

void ReleaseObject()
{
    if (g_d3d.object) g_d3d.object->Release();
    g_d3d.object = nullptr;
}

void LogFormatWidths(const char *heading, int first, bool withAlpha)
{
    AddAppLog(heading);
    // Logs two consecutive format entries from first: 0 and 1 for plain graphs, 2 and 3 for alpha
    // graphs.
    for (int i = first; i < first + 2; ++i) {
        const ColorData &c = g_d3d.formats.layout[i];
        const TexturePixelFormat &f = g_d3d.formats.format[i];
        if (withAlpha) {
            AddAppLogFormat("\t\t BIT:%u  ALPHA:%u  RED:%u  GREEN:%u  BLUE:%u ", c.bitDepth, c.alphaWidth, c.redWidth,
                            c.greenWidth, c.blueWidth);
            AddAppLogFormat("\t\t ALPHA:%08x RED:%08x GREEN:%08x BLUE:%08x \n", f.alphaMask, f.redMask, f.greenMask,
                            f.blueMask);
        } else {
            AddAppLogFormat("\t\t BIT:%u  RED:%u  GREEN:%u  BLUE:%u ", c.bitDepth, c.redWidth, c.greenWidth,
                            c.blueWidth);
            AddAppLogFormat("\t\t RED:%06x GREEN:%06x BLUE:%06x \n", f.redMask, f.greenMask, f.blueMask);
        }
    }
}

void LogDeviceLimits()
{
    IncLogIndent();
    AddAppLogFormat("テクスチャ最大幅:%u 最小幅:%u ", g_d3d.maximumTextureSize, g_d3d.minimumTextureSize);
    AddAppLogFormat("描画制限: D3DPTEXTURECAPS_POW2 = %d  D3DPTEXTURECAPS_SQUAREONLY = %d ",
                    (g_d3d.textureCaps & D3DPTEXTURECAPS_POW2) ? 1 : 0,
                    (g_d3d.textureCaps & D3DPTEXTURECAPS_SQUAREONLY) ? 1 : 0);
    AddAppLog("テクスチャピクセルフォーマット\n");
    LogFormatWidths("\t通常グラフィック用\n", 0, false);
    LogFormatWidths("\tアルファチャンネル付きグラフィック用\n", 2, true);
    DecLogIndent();
}

// The states that BeginScene3D sends again, besides the blend state.
void ReapplyDeviceStates(DeviceSlot &slot)
{
    // Callers set slot.reapply first; otherwise SetViewport3D and SetColourKeyEnable3D would skip
    // values equal to the cache.
    IDirect3DDevice7 *device = slot.device;
    SetViewport3D(slot.viewport);
    SetColourKeyEnable3D(slot.colourKeyEnable);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetRenderState(D3DRENDERSTATE_COLORKEYBLENDENABLE, FALSE);
    device->SetRenderState(D3DRENDERSTATE_LASTPIXEL, TRUE);
    device->SetRenderState(D3DRENDERSTATE_TEXTUREPERSPECTIVE, slot.perspective);
    device->SetRenderState(D3DRENDERSTATE_SHADEMODE, static_cast<DWORD>(slot.shadeMode));
    device->SetRenderState(D3DRENDERSTATE_LIGHTING, slot.lighting);
    DWORD filter = slot.filter ? 2u : 1u;
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, filter);
    device->SetTextureStageState(0, D3DTSS_MINFILTER, filter);
    // Depth testing goes on only for zEnable exactly 1.
    device->SetRenderState(D3DRENDERSTATE_ZENABLE, slot.zEnable == 1);
    device->SetTextureStageState(0, D3DTSS_ADDRESS, static_cast<DWORD>(slot.textureAddress));
}

void CarryOut(DeviceSlot &slot, const BlendCommands &commands)
{
    // Commands run in list order, so a flush draws the pending quads under the old state before
    // any state changes.
    for (int i = 0; i < commands.count; ++i) {
        const BlendCommand &c = commands.list[i];
        DWORD value = static_cast<DWORD>(c.value);
        switch (c.kind) {
        case BLEND_CMD_FLUSH: FlushVertexBatch(); break;
        case BLEND_CMD_ALPHA_BLENDING: slot.device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, value); break;
        case BLEND_CMD_SOURCE_FACTOR: slot.device->SetRenderState(D3DRENDERSTATE_SRCBLEND, value); break;
        case BLEND_CMD_DEST_FACTOR: slot.device->SetRenderState(D3DRENDERSTATE_DESTBLEND, value); break;
        // Both arguments are set before the operation that reads them.
        case BLEND_CMD_STAGE_ALPHA:
            slot.device->SetTextureStageState(0, D3DTSS_ALPHAARG1, static_cast<DWORD>(c.arg1));
            slot.device->SetTextureStageState(0, D3DTSS_ALPHAARG2, static_cast<DWORD>(c.arg2));
            slot.device->SetTextureStageState(0, D3DTSS_ALPHAOP, value);
            break;
        // This goes to the draw settings, not to the device.
        case BLEND_CMD_DRAW_PARAMETER: StoreBlendParameterUnclamped(c.value); break;
        }
    }
}

void ApplyRequestedViewport()
{
    // Skipped when there is no device, when the target cannot be rendered, when the viewport is
    // already applied, or when the area is empty.
    if (!CurrentDevice() || g_d3d.targetNotRenderable || g_d3d.viewportApplied) return;
    const RECT &area = g_d3d.requestedViewport;
    if (area.right <= area.left || area.bottom <= area.top) return;
    RECT offset;
    GetDrawOffset(&offset);
    // The draw offset shifts the origin. An area of {10,20,110,220} with offset left 5 and top 0
    // gives x 15, y 20, width 100, height 200.
    D3DVIEWPORT7 viewport = {static_cast<DWORD>(area.left + offset.left), static_cast<DWORD>(area.top + offset.top),
                             static_cast<DWORD>(area.right - area.left), static_cast<DWORD>(area.bottom - area.top),
                             0.0f, 1.0f};
    SetViewport3D(viewport);
    g_d3d.viewportApplied = 1;
}

} // namespace

Direct3DState &D3D() { return g_d3d; }

DeviceSlot *CurrentDevice()
{
    // Null also while the device is released around a focus loss, because ReleaseDirect3D nulls
    // slot.device but keeps the slot in use.
    if (!g_d3d.started || g_d3d.current < 0) return nullptr;
    DeviceSlot &slot = g_d3d.slots[g_d3d.current];
    return slot.inUse && slot.device ? &slot : nullptr;
}

extern "C" int SetUse3DFlag(int flag)
{
    // Only before the display device exists does the flag decide whether StartDirect3D runs; use3D
    // is stored in any case.
    if (!HasDisplayDevice()) g_startWanted = flag ? 1 : 0;
    GraphSettings().use3D = flag;
    return 0;
}

int StartDirect3D()
{
    // The object test comes before the reset below, so a second call cannot wipe a renderer that
    // is already running.
    if (g_d3d.object || !g_startWanted) return -1;
    AddAppLog("Direct3D 関連の初期化を行います\n");
    g_d3d = Direct3DState{};
    g_d3d.current = -1;

    AddAppLog("Ｄｉｒｅｃｔ３Ｄオブジェクトを取得します\n");
    if (!GetDirect3DObject()) return -1;
    AddAppLog("Ｄｉｒｅｃｔ３Ｄオブジェクトを取得しました\n");

    DeviceSearch search = {};
    // A 32-bit screen asks for DDBD_32; any other depth asks for DDBD_16.
    search.depthBit = GetScreenBitDepth() == 32 ? DDBD_32 : DDBD_16;
    g_d3d.object->EnumDevices(OnDevice, &search);
    if (!search.found) {
        AddAppLog("現在の画面モードで使用できる描画デバイスが見つかりませんでした\n");
        ReleaseObject();
        return -1;
    }
    g_d3d.description = search.description;

    DDPIXELFORMAT depth = {};
    g_d3d.object->EnumZBufferFormats(IID_IDirect3DHALDevice, OnDepthFormat, &depth);
    if (depth.dwFlags != DDPF_ZBUFFER) {
        AddAppLog("使用可能なＺバッファが見つかりませんでした\n");
        ReleaseObject();
        return -1;
    }
    g_d3d.depthFormat = depth;

    // The first device is made on the front screen.
    int index = AddDevice(GetFrontScreen());
    if (index < 0) {
        ReleaseObject();
        return -1;
    }
    g_d3d.current = index;
    DeviceSlot &slot = g_d3d.slots[index];
    slot.batching = 1;
    // Failures from here on delete the device as well as releasing the object.
    if (FAILED(slot.device->SetTextureStageState(0, D3DTSS_ADDRESS, D3DTADDRESS_CLAMP))) {
        DeleteAllDevices();
        ReleaseObject();
        return -1;
    }

    const ColorData *screen = GetScreenColorDataOfDisplay();
    // The chooser is seeded with the screen's colour masks, so formats are judged against the
    // screen's layout.
    TextureFormatChooser chooser(screen->redMask, screen->greenMask, screen->blueMask);
    slot.device->EnumTextureFormats(OnTextureFormat, &chooser);
    if (!chooser.Finish(&g_d3d.formats)) {
        AddAppLog("使用可能なテクスチャフォーマットが見つかりませんでした\n");
        DeleteAllDevices();
        ReleaseObject();
        return -1;
    }

    // The front screen is the target at start; SelectDrawScreen3D sets the same value for the
    // front screen.
    g_d3d.endAfterDraw = 1;
    const D3DDEVICEDESC7 &d = g_d3d.description;
    g_d3d.minimumTextureSize = EffectiveMinimumTextureSize(static_cast<int>(d.dwMinTextureWidth),
                                                           static_cast<int>(d.dwMinTextureHeight));
    g_d3d.maximumTextureSize = EffectiveMaximumTextureSize(static_cast<int>(d.dwMaxTextureWidth),
                                                           static_cast<int>(d.dwMaxTextureHeight));
    g_d3d.textureCaps = d.dpcTriCaps.dwTextureCaps;
    g_d3d.viewportApplied = 0;
    g_d3d.requestedViewport = RECT{0, 0, 0, 0};
    g_d3d.targetNotRenderable = 0;
    LogDeviceLimits();

    AddAppLog("Direct3D 関連の初期化は正常に終了しました\n");
    // Set last, so CurrentDevice gives null throughout the start.
    g_d3d.started = 1;
    return 0;
}

int EndDirect3D()
{
    if (!g_d3d.started) return -1;
    AddAppLog("Direct3D 関連の終了処理を行います\n");
    // The scene ends first, which draws any pending quads, before the texture is unbound and the
    // textures and devices are deleted.
    EndScene3D();
    g_d3d.endAfterDraw = 0;
    SetTexture3D(nullptr);
    DeleteAllTexData();
    DeleteAllDevices();
    ReleaseObject();
    AddAppLog("Direct3D 関連の終了処理は正常に終了しました\n");
    g_d3d.started = 0;
    g_d3d.inUse = 0;
    return 0;
}

void BeginDirect3DUse()
{
    // In use only when the renderer actually started; any existing texture data is dropped and
    // culling is turned off.
    g_d3d.inUse = g_d3d.started;
    if (g_d3d.started) {
        DeleteAllTexData();
        SetCulling3D(0);
    }
}

int IsDirect3DInUse() { return g_d3d.started && g_d3d.inUse; }

int ReleaseDirect3D()
{
    if (!g_d3d.started) return 0;
    DeviceSlot *slot = CurrentDevice();
    // The batch is emptied before EndScene3D, so its flush draws nothing onto surfaces that are
    // going.
    if (slot) {
        // The pending quads would be drawn onto surfaces that are going.
        slot->batch.count = 0;
        EndScene3D();
        // Nothing of ours stays bound to the device while it goes.
        slot->device->SetTexture(0, nullptr);
        // Switching back to the creation target leaves no surface of ours bound as the target.
        if (slot->renderTarget) slot->device->SetRenderTarget(slot->creationTarget, 0);
        slot->renderTarget = nullptr;
    }
    ReleaseAllTextureSurfaces();
    // Since the slot stays in use with a null device, and started stays 1, ReacquireDirect3D knows
    // to rebuild it.
    if (slot) {
        slot->device->Release();
        slot->device = nullptr;
        slot->texture = nullptr;
        AddAppLog("Ｄｉｒｅｃｔ３Ｄデバイスを削除しました\n");
    }
    if (g_d3d.object) {
        AddAppLog("Ｄｉｒｅｃｔ３Ｄオブジェクトを解放します\n");
        ReleaseObject();
        AddAppLog("Ｄｉｒｅｃｔ３Ｄオブジェクトを解放しました\n");
    } else {
        AddAppLog("Ｄｉｒｅｃｔ３Ｄオブジェクトは既に解放されています\n");
    }
    return 0;
}

int ReacquireDirect3D()
{
    if (!g_d3d.started) return -1;
    AddAppLog("Ｄｉｒｅｃｔ３Ｄオブジェクトを取得します\n");
    // An object still held means nothing was released, and the call returns 0 as a success.
    if (g_d3d.object) {
        AddAppLog("Ｄｉｒｅｃｔ３Ｄオブジェクトは既に取得されていますn");
        return 0;
    }
    if (!GetDirect3DObject()) return -1;
    AddAppLog("Ｄｉｒｅｃｔ３Ｄオブジェクトは正常に取得されました\n");
    // The object is now held even when this returns -1.
    if (g_d3d.current < 0) return -1;
    DeviceSlot &slot = g_d3d.slots[g_d3d.current];
    slot.creationTarget = GetFrontScreen();
    IDirectDrawSurface7 *drawSurface = GetDrawSurface();
    // A new device is made only when ReleaseDirect3D dropped it; it starts on the front screen
    // with a fresh scene and an empty batch.
    if (!slot.device) {
        slot.device = CreateDeviceOn(slot.creationTarget);
        if (!slot.device) return -1;
        AddAppLog("３Ｄデバイスの作成に成功しました\n");
        SendCreationStates(slot.device);
        slot.inScene = 0;
        slot.batch.count = 0;
        // With reapply set, the cached-state setters send values even when they match the cache.
        slot.reapply = 1;
        // The device draws on the front screen until told otherwise.
        slot.renderTarget = nullptr;
        // The draw target is put back unless it is the front screen or a texture.
        if (drawSurface && drawSurface != slot.creationTarget && !IsDrawTargetTexture())
            SetRenderTarget3D(drawSurface);
        CarryOut(slot, ReapplyBlendState(slot.blend));
        DWORD filter = slot.filter ? 2u : 1u;
        slot.device->SetTextureStageState(0, D3DTSS_MAGFILTER, filter);
        slot.device->SetTextureStageState(0, D3DTSS_MINFILTER, filter);
        slot.texture = nullptr;
    }
    slot.reapply = 1;
    SetColourKeyEnable3D(slot.colourKeyEnable);
    g_d3d.viewportApplied = 0;
    // Cleared just before, so the requested area is sent again to the new device.
    ApplyRequestedViewport();
    RecreateAllTextureSurfaces();
    PutBackTextureGraphs();
    // Cleared only after the textures are recreated and refilled, so every setter they reach sends
    // its state.
    slot.reapply = 0;
    return 0;
}

// ---- Scene and batch ---------------------------------------------------------------

int BeginScene3D()
{
    DeviceSlot *slot = CurrentDevice();
    if (!slot) return -1;
    // A scene opens once; repeated calls leave it as it is.
    if (slot->inScene) return 0;
    slot->device->BeginScene();
    slot->inScene = 1;
    // Opening a scene resends every cached state, blend state included, whatever the cache holds.
    slot->reapply = 1;
    ReapplyDeviceStates(*slot);
    CarryOut(*slot, ReapplyBlendState(slot->blend));
    slot->reapply = 0;
    return 0;
}

int EndScene3D()
{
    DeviceSlot *slot = CurrentDevice();
    if (!slot) return -1;
    if (!slot->inScene) return 0;
    // Pending quads must be drawn before EndScene closes the scene.
    FlushVertexBatch();
    slot->device->EndScene();
    slot->inScene = 0;
    return 0;
}

int FlushVertexBatch()
{
    DeviceSlot *slot = CurrentDevice();
    if (!slot) return -1;
    if (slot->batch.count == 0) return 0;
    // Drawing happens inside a scene; a batch left outside one (the scene
    // ended by a device call that did not flush) opens it.
    if (!slot->inScene) {
        slot->device->BeginScene();
        slot->inScene = 1;
    }
    // The vertex count covers every quad added since the last flush, drawn as one triangle list.
    slot->device->DrawPrimitive(D3DPT_TRIANGLELIST, kVertexFormat, slot->batch.vertices,
                                static_cast<DWORD>(slot->batch.count), 0);
    ++D3D().drawPrimitiveCalls;
    slot->batch.count = 0;
    return 0;
}

// ---- Cached states -----------------------------------------------------------------

int SetRenderTarget3D(IDirectDrawSurface7 *surface)
{
    DeviceSlot *slot = CurrentDevice();
    if (!slot) return -1;
    // Each cached setter returns early on an unchanged value unless reapply is set; otherwise it
    // flushes the batch first, so queued quads keep the state they were added under.
    if (surface == slot->renderTarget && !slot->reapply) return 0;
    FlushVertexBatch();
    // Null means the creation target; the call is sent only when another surface was the target,
    // since otherwise the device already draws there.
    if (surface) {
        slot->device->SetRenderTarget(surface, 0);
    } else if (slot->renderTarget) {
        slot->device->SetRenderTarget(slot->creationTarget, 0);
    }
    slot->renderTarget = surface;
    return 0;
}

int SetTexture3D(IDirectDrawSurface7 *texture)
{
    DeviceSlot *slot = CurrentDevice();
    if (!slot) return -1;
    if (texture == slot->texture && !slot->reapply) return 0;
    FlushVertexBatch();
    slot->device->SetTexture(0, texture);
    slot->texture = texture;
    return 0;
}

int SetColourKeyEnable3D(int enable)
{
    DeviceSlot *slot = CurrentDevice();
    if (!slot) return -1;
    if (enable == slot->colourKeyEnable && !slot->reapply) return 0;
    FlushVertexBatch();
    slot->device->SetRenderState(D3DRENDERSTATE_COLORKEYENABLE, enable ? TRUE : FALSE);
    slot->colourKeyEnable = enable;
    return 0;
}

int SetViewport3D(const D3DVIEWPORT7 &viewport)
{
    DeviceSlot *slot = CurrentDevice();
    if (!slot) return -1;
    // The whole structure is compared, depth range included.
    if (std::memcmp(&viewport, &slot->viewport, sizeof viewport) == 0 && !slot->reapply) return 0;
    // A viewport never set (all zero) is not sent.
    if (viewport.dwWidth == 0 || viewport.dwHeight == 0) return 0;
    FlushVertexBatch();
    D3DVIEWPORT7 sent = viewport;
    // A viewport the device refuses ends the program through ExitWithError.
    if (FAILED(slot->device->SetViewport(&sent))) ExitWithError("ビューポートのセットに失敗しました");
    slot->viewport = viewport;
    return 0;
}

int SetCulling3D(int on)
{
    DeviceSlot *slot = CurrentDevice();
    if (!slot) return -1;
    // Culling is not cached; each call flushes the batch and sends the state.
    FlushVertexBatch();
    slot->device->SetRenderState(D3DRENDERSTATE_CULLMODE, on ? D3DCULL_CCW : D3DCULL_NONE);
    return 0;
}

int SetDeviceBlendMode(int mode, int parameter)
{
    DeviceSlot *slot = CurrentDevice();
    if (!slot) return -1;
    // While reapply is set, every blend state is sent again.
    CarryOut(*slot, DecideBlendChange(&slot->blend, mode, parameter, slot->reapply != 0));
    return 0;
}

// ---- Viewport and target -------------------------------------------------------------

void ApplyDrawAreaViewport(const RECT &area)
{
    // Marking it unapplied lets ApplyRequestedViewport try again; SetViewport3D still skips an
    // area equal to the cache.
    g_d3d.requestedViewport = area;
    g_d3d.viewportApplied = 0;
    ApplyRequestedViewport();
}

int SelectDrawScreen3D(int drawScreen)
{
    if (!CurrentDevice()) return -1;
    // The scene ends and the target and texture are unbound before any switch, so pending quads
    // are drawn on the old target.
    EndScene3D();
    ApplyRequestedViewport();
    SetRenderTarget3D(nullptr);
    SetTexture3D(nullptr);
    if (drawScreen == SCREEN_FRONT || drawScreen == SCREEN_BACK) {
        SetRenderTarget3D(drawScreen == SCREEN_FRONT ? GetFrontScreen() : GetBackScreen());
        g_d3d.targetNotRenderable = 0;
        // Only drawing to the front screen sets endAfterDraw.
        g_d3d.endAfterDraw = drawScreen == SCREEN_FRONT ? 1 : 0;
        // The new target's area comes with SetDrawArea.
        g_d3d.viewportApplied = 0;
        return 0;
    }
    GraphSlot *slot = GetGraphSlot(drawScreen);
    // Only a graph held in one piece can be a target.
    if (!slot || slot->pieceCount != 1) return -1;
    IDirectDrawSurface7 *surface = nullptr;
    if (slot->texture) {
        surface = GetGraphTargetTexture(slot);
        if (!surface) return -1;
    } else {
        const BmpData *piece = GetBmpData(slot->pieces[0]);
        const SurfaceData *entry = piece ? GetSurfaceData(piece->surfaceData) : nullptr;
        if (!entry || !entry->surface) return -1;
        if (entry->systemMemory) {
            // A surface in system memory cannot be rendered to; the flag makes
            // ApplyRequestedViewport skip until another target is chosen.
            g_d3d.targetNotRenderable = 1;
            return -1;
        }
        surface = entry->surface;
    }
    SetRenderTarget3D(surface);
    g_d3d.targetNotRenderable = 0;
    g_d3d.endAfterDraw = 0;
    g_d3d.viewportApplied = 0;
    return 0;
}
