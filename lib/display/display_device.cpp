// The DirectDraw device: start and end of the display, the device itself,
// the overlay probe, the clipper, the 8-bit palette, and giving everything
// up and taking it again around focus loss.
#include <windows.h>
#include <ddraw.h>
#include <objbase.h>

#include <cstring>

#include "../Vexlo.h"
#include "../core/main_window.h"
#include "../core/system_report.h"
#include "builtin_palette.h"
#include "display.h"
#include "display_needs.h"
#include "display_state.h"
#include "mul_table.h"

namespace {

// The one instance of the module state; the other files of lib/display reach it through Display(),
// and every query below reads its fields directly.
DisplayState g_display;

struct OverlayFormat {
    const char *name;
    DDPIXELFORMAT format;
};

// A FOURCC format carries no bit count or masks: the four-character code alone names the pixel
// layout.
DDPIXELFORMAT FourCcFormat(char a, char b, char c, char d)
{
    DDPIXELFORMAT format = {};
    format.dwSize = sizeof format;
    format.dwFlags = DDPF_FOURCC;
    format.dwFourCC = MAKEFOURCC(a, b, c, d);
    return format;
}

// Each RGB overlay candidate is 16 bits per pixel, so only the channel masks tell 5:5:5 from
// 5:6:5.
DDPIXELFORMAT RgbFormat(DWORD red, DWORD green, DWORD blue)
{
    DDPIXELFORMAT format = {};
    format.dwSize = sizeof format;
    format.dwFlags = DDPF_RGB;
    format.dwRGBBitCount = 16;
    format.dwRBitMask = red;
    format.dwGBitMask = green;
    format.dwBBitMask = blue;
    return format;
}

// Probed in this order, so the earliest workable entry wins. GetOverlayFormat hands out pointers
// into this table, which live as long as the program.
const OverlayFormat kOverlayFormats[4] = {
    {" UYVY", FourCcFormat('U', 'Y', 'V', 'Y')},
    {" YUY2", FourCcFormat('Y', 'U', 'Y', '2')},
    {" 16-bit RGB 5:5:5 ", RgbFormat(0x7C00, 0x03E0, 0x001F)},
    {" 16-bit RGB 5:6:5 ", RgbFormat(0xF800, 0x07E0, 0x001F)},
};

const unsigned kMinOverlayStretchLimit = 1000;
const unsigned kMaxOverlayStretchLimit = 2000;

// Codes a full-screen SetCooperativeLevel may answer while it still took
// effect (exclusive mode already held, mode unchanged, and the like).
const HRESULT kToleratedCooperativeCodes[3] = {
    static_cast<HRESULT>(0x8876023A),
    static_cast<HRESULT>(0x8876023B),
    static_cast<HRESULT>(0x88760245),
};

// Each half of the driver version is split into two 16-bit words, high word first: a HighPart of
// 0x00060014 and a LowPart of 0x000A0001 log as 6.20.10.1. A failing query logs nothing.
void LogDriverIdentity(IDirectDraw7 *device)
{
    DDDEVICEIDENTIFIER2 identity = {};
    if (FAILED(device->GetDeviceIdentifier(&identity, 0))) return;
    DWORD high = static_cast<DWORD>(identity.liDriverVersion.HighPart);
    DWORD low = identity.liDriverVersion.LowPart;
    AddAppLogFormat("ビデオカードドライバ:%s バージョン:%u.%u.%u.%u ", identity.szDriver,
                    static_cast<unsigned>(HIWORD(high)), static_cast<unsigned>(LOWORD(high)),
                    static_cast<unsigned>(HIWORD(low)), static_cast<unsigned>(LOWORD(low)));
    AddAppLogFormat("ドライバ記述:%s \n", identity.szDescription);
}

// A failing query logs and stores zero for both amounts. 1048576 bytes make one MB, so 268435456
// bytes log as 256.00MB.
void LogVideoMemory(IDirectDraw7 *device)
{
    DDSCAPS2 caps = {};
    caps.dwCaps = DDSCAPS_VIDEOMEMORY;
    DWORD total = 0, available = 0;
    if (FAILED(device->GetAvailableVidMem(&caps, &total, &available))) total = available = 0;
    g_display.totalVideoMemory = total;
    AddAppLogFormat("ビデオメモリ総量:%.2fMB ビデオメモリ空き容量:%.2fMB", total / 1048576.0, available / 1048576.0);
}

// The first overlay format whose 16 x 16 test surface lands in video memory.
int FindOverlayFormat(IDirectDraw7 *device)
{
    // The bound 4 is the table's size. A format the driver refuses is skipped, and so is one whose
    // test surface ended up in system memory.
    for (int i = 0; i < 4; ++i) {
        DDSURFACEDESC2 desc = {};
        desc.dwSize = sizeof desc;
        desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
        desc.ddsCaps.dwCaps = DDSCAPS_OVERLAY | DDSCAPS_VIDEOMEMORY;
        desc.dwWidth = 16;
        desc.dwHeight = 16;
        desc.ddpfPixelFormat = kOverlayFormats[i].format;
        IDirectDrawSurface7 *surface = nullptr;
        if (FAILED(device->CreateSurface(&desc, &surface, nullptr))) continue;
        DDSCAPS2 caps = {};
        surface->GetCaps(&caps);
        // Only the caps were wanted, so the test surface is released before they are checked.
        surface->Release();
        if ((caps.dwCaps & DDSCAPS_SYSTEMMEMORY) == 0) return i;
    }
    return -1;
}

void ProbeOverlay()
{
    DisplayState &d = g_display;
    // Reset first, so a failing interface query or caps test leaves no overlay in use.
    d.overlayFormat = -1;
    IDirectDraw *first = nullptr;
    // The caps are read through the older IDirectDraw interface into a DX7-sized structure;
    // CopyDeviceCaps later copies that structure out.
    if (SUCCEEDED(d.device->QueryInterface(IID_IDirectDraw, reinterpret_cast<void **>(&first)))) {
        DDCAPS_DX7 caps = {};
        caps.dwSize = sizeof caps;
        if (SUCCEEDED(first->GetCaps(reinterpret_cast<DDCAPS *>(&caps), nullptr)) &&
            (caps.dwMinOverlayStretch < kMinOverlayStretchLimit || caps.dwMaxOverlayStretch < kMaxOverlayStretchLimit)) {
            // deviceCaps is stored only when this test passes; otherwise it keeps whatever it held
            // before.
            d.deviceCaps = caps;
            d.overlayFormat = FindOverlayFormat(d.device);
        }
        first->Release();
    }
    if (d.overlayFormat == -1)
        AddAppLog("オーバーレイサーフェスは使用しません\n");
    else
        AddAppLogFormat("オーバーレイサーフェスを使用します　　　%s", kOverlayFormats[d.overlayFormat].name);
}

// EnumAttachedSurfaces hands over each surface with a reference that the callback must release;
// DDENUMRET_OK moves on to the next attached surface.
HRESULT CALLBACK AttachPalette(IDirectDrawSurface7 *surface, DDSURFACEDESC2 *, void *palette)
{
    surface->SetPalette(static_cast<IDirectDrawPalette *>(palette));
    surface->Release();
    return DDENUMRET_OK;
}

} // namespace

DisplayState &Display() { return g_display; }

// Any nonzero window-mode flag means a window; only 0 means full screen.
bool IsFullScreen() { return GetWindowModeFlag() == 0; }

bool SetCooperativeLevelFor(int flags)
{
    HRESULT result = g_display.device->SetCooperativeLevel(GetMainWindowHandle(), static_cast<DWORD>(flags));
    if (SUCCEEDED(result)) return true;
    // A non-exclusive request tolerates no failure code. An exclusive one also passes on the three
    // listed codes.
    if ((flags & DDSCL_EXCLUSIVE) == 0) return false;
    for (HRESULT tolerated : kToleratedCooperativeCodes) {
        if (result == tolerated) return true;
    }
    return false;
}

bool CreateWindowClipper()
{
    DisplayState &d = g_display;
    // Any earlier clipper is released first, so calling this again after a device change replaces
    // the old clipper instead of keeping it alive.
    ReleaseObject(d.clipper);
    if (FAILED(d.device->CreateClipper(0, &d.clipper, nullptr))) {
        d.clipper = nullptr;
        return false;
    }
    // Binding the main window makes blits through this clipper follow the window's visible region.
    d.clipper->SetHWnd(0, GetMainWindowHandle());
    return true;
}

// The device reaches *deviceOut only after Initialize succeeds. When Initialize fails, the device
// is released and *deviceOut is left as it was.
int AcquireDevice(IDirectDraw7 **deviceOut)
{
    AddAppLog("DirectDraw オブジェクトの取得を行います....  ");
    IDirectDraw7 *device = nullptr;
    if (FAILED(CoCreateInstance(CLSID_DirectDraw7, nullptr, CLSCTX_ALL, IID_IDirectDraw7,
                                reinterpret_cast<void **>(&device))))
        return AddAppLog("オブジェクトの取得に失敗しました\n");
    AddAppLog("成功\n");
    AddAppLog("引き続き初期化処理... ");
    if (FAILED(device->Initialize(nullptr))) {
        AddAppLog("DirectDrawオブジェクトの初期化に失敗しました\n");
        device->Release();
        return -1;
    }
    AddAppLog("初期化に成功しました\n");

    AddAppLog("ビデオカードの情報\n");
    IncLogIndent();
    // Holding the non-convert key skips the identifier, which some old
    // drivers answer slowly or wrongly.
    if ((GetAsyncKeyState(VK_NONCONVERT) & 0x8000) == 0) LogDriverIdentity(device);
    LogVideoMemory(device);
    DecLogIndent();
    *deviceOut = device;
    return 0;
}

int StartDisplay()
{
    DisplayState &d = g_display;
    // A second start while a device exists does nothing and returns -1.
    if (d.device) return -1;
    AddAppLog("DirectDraw 関連の初期化を行います\n");
    IncLogIndent();
    if (AcquireDevice(&d.device) == -1) ExitWithError("DirectDrawオブジェクトの作成に失敗しました");
    if (!CreateWindowClipper()) {
        AddAppLog("ＤｉｒｅｃｔＤｒａｗＣｌｉｐｐｅｒオブジェクトの作成に失敗しました\n");
        ExitWithError("DirectDrawClipperオブジェクトの作成時にエラーが発生しました");
    }
    // Zero fields get the default mode before the forced change. Because every -1 argument means
    // "keep", that change applies exactly these fields.
    if (d.width == 0) d.width = 640;
    if (d.height == 0) d.height = 480;
    if (d.bits == 0) d.bits = 16;
    ChangeScreenMode(-1, -1, -1, 1, -1);

    // A shaped window shows the desktop through its holes; it keeps them.
    if (!HasWindowRegion()) {
        // The back screen is cleared and presented once, so the first frame shown is a cleared
        // one; drawing then goes back to the front screen.
        SetDrawScreen(SCREEN_BACK);
        ClearDrawScreen();
        PresentByBlit();
        SetDrawScreen(SCREEN_FRONT);
    }
    d.useMmx = GetMmxUseFlag();
    ProbeOverlay();
    DecLogIndent();
    AddAppLog("DirectDraw 関連の初期化は正常に終了しました\n");
    FillMulTable();
    // started is set last, so IsDisplayStarted reads 1 only after every step above has run.
    d.started = 1;
    return 0;
}

int EndDisplay()
{
    DisplayState &d = g_display;
    if (!d.device) return 0;
    AddAppLog("DirectDraw 関連の終了処理をおこないます\n");
    IncLogIndent();
    // Everything made from the device goes first. The clipper and the DirectDraw object itself are
    // released only after their surfaces are gone.
    ReleaseScreenPalette();
    EndGraphManagement();
    DeleteAllBmpData();
    EndDirect3D();
    DeleteAllBmpData();
    ReleaseScreenSurfaces();
    ReleaseObject(d.clipper);
    AddAppLog("ＤｉｒｅｃｔＤｒａｗオブジェクトを解放します\n");
    ReleaseObject(d.device);
    // A device that ReleaseDisplay retired is released here too, so ending the display after a
    // focus loss holds none back.
    DropRetiredDisplay();
    d.displayModeChanged = 0;
    // The frames of this start are not counted by the next one.
    ResetFrameRate();
    AddAppLog("ＤｉｒｅｃｔＤｒａｗオブジェクトを解放しました\n");
    DecLogIndent();
    AddAppLog("DirectDraw 関連の終了処理は正常に終了しました\n");
    d.started = 0;
    return 0;
}

int ReleaseDisplay()
{
    DisplayState &d = g_display;
    AddAppLog("ＤｉｒｅｃｔＤｒａｗオブジェクトを解放します\n");
    if (!d.device) {
        AddAppLog("既に解放されています\n");
        return 0;
    }
    ReleaseAllBmpSurfaces();
    // Only a full-screen mode that this module changed is given back: normal cooperation is set
    // first, then the desktop mode is restored.
    if (IsFullScreen() && d.displayModeChanged) {
        d.device->SetCooperativeLevel(GetMainWindowHandle(), DDSCL_NORMAL);
        d.device->RestoreDisplayMode();
        d.displayModeChanged = 0;
    }
    ReleaseScreenPalette();
    ReleaseObject(d.clipper);
    // Under wine, a DirectDraw object destroyed before its successor has
    // made its 3D device can leave a stale rendering context behind, and
    // the new device's first draw then crashed inside wine's Direct3D (about
    // every second focus return). The old object, its surfaces all gone,
    // goes once the new one stands.
    DropRetiredDisplay();
    // Any earlier retiree was dropped just above, so at most one retired device is ever held. The
    // pointer moves instead of being released, so HasDisplayDevice reads 0 while the object lives
    // on.
    d.retiredDevice = d.device;
    d.device = nullptr;
    AddAppLog("ＤｉｒｅｃｔＤｒａｗオブジェクトを解放しました\n");
    return 0;
}

void DropRetiredDisplay()
{
    ReleaseObject(g_display.retiredDevice);
}

int RecreateDisplay()
{
    DisplayState &d = g_display;
    // Runs only when ReleaseDisplay or EndDisplay left no device; otherwise it returns 0 at once.
    if (d.device) return 0;
    if (AcquireDevice(&d.device) == -1) ExitWithError("DirectDraw オブジェクトの作成処理時にエラーが発生しました");
    RefreshDesktopMode();
    ApplyInitialScreenMode();
    // A window's screen has the desktop's format, which may have changed
    // under it: the format in force is recorded before any surface is made
    // in it, so that colour keys, the graphs' refill and the blitters all
    // write pixels of the surfaces' own size.
    RereadScreenFormat();
    RecreateAllBmpSurfaces();
    // Full screen makes no clipper here. A window gets a new clipper from the new device, because
    // ReleaseDisplay released the old one.
    if (!IsFullScreen() && !CreateWindowClipper()) ExitWithError("クリッパーオブジェクトの作成失敗しました");
    return 0;
}

int CreateScreenPalette()
{
    DisplayState &d = g_display;
    // Does nothing outside 8-bit modes, when a palette already exists, or before the device and
    // front screen exist.
    if (d.palette || d.bits != 8 || !d.device || !d.frontScreen) return 0;
    // The built-in table overwrites paletteEntries before creation, which is why RecreatePalette
    // saves and restores the entries.
    FillBuiltinPalette(d.paletteEntries);
    if (FAILED(d.device->CreatePalette(DDPCAPS_8BIT | DDPCAPS_ALLOW256,
                                       reinterpret_cast<PALETTEENTRY *>(d.paletteEntries), &d.palette, nullptr))) {
        d.palette = nullptr;
        ExitWithError("パレットの作成に失敗しました");
    }
    d.frontScreen->SetPalette(d.palette);
    // In full screen the palette goes to every surface attached to the front screen, its flip
    // chain. In a window the back screen is a separate surface and is set directly.
    if (IsFullScreen())
        d.frontScreen->EnumAttachedSurfaces(d.palette, AttachPalette);
    else if (d.backScreen)
        d.backScreen->SetPalette(d.palette);
    return 0;
}

int ReleaseScreenPalette()
{
    ReleaseObject(g_display.palette);
    return 0;
}

int RecreatePalette()
{
    DisplayState &d = g_display;
    if (d.bits != 8) return 0;
    // The colours are copied aside because CreateScreenPalette may refill them from the built-in
    // table. The saved colours are then put back and win.
    uint8_t saved[256][4];
    std::memcpy(saved, d.paletteEntries, sizeof saved);
    CreateScreenPalette();
    std::memcpy(d.paletteEntries, saved, sizeof saved);
    if (d.palette) {
        PALETTEENTRY *entries = reinterpret_cast<PALETTEENTRY *>(d.paletteEntries);
        // Reading the entries back after writing them leaves paletteEntries holding what the
        // palette object reports.
        d.palette->SetEntries(0, 0, 256, entries);
        d.palette->GetEntries(0, 0, 256, entries);
    }
    return 0;
}

// ---- Queries -------------------------------------------------------------------

int IsDisplayStarted() { return g_display.started; }
int HasDisplayDevice() { return g_display.device != nullptr; }
int IsDisplayModeChanged() { return g_display.displayModeChanged; }
void SetDisplayModeChanged(int flag) { g_display.displayModeChanged = flag; }
// Frames reach the screen by a blit of the back screen in window mode; only
// a full-screen flip chain is lost with the focus.
int IsPresentingByBlit() { return g_display.device != nullptr && !IsFullScreen(); }
void SetVSyncWaitFlag(int flag) { g_display.vsync = flag; }
int GetRequestedScreenBitDepth() { return g_display.bits == 0 ? 16 : g_display.bits; }
int GetScreenBitDepth() { return g_display.bits == 0 ? 16 : g_display.bits; }
int GetMmxFlagForBlitters() { return g_display.useMmx; }

void GetScreenSize(int *width, int *height)
{
    // Each pointer is written only when it is non-null, so a caller may ask for a single
    // dimension.
    if (width) *width = g_display.width == 0 ? 640 : g_display.width;
    if (height) *height = g_display.height == 0 ? 480 : g_display.height;
}

IDirectDraw7 *GetDisplayDevice() { return g_display.device; }
IDirectDrawSurface7 *GetFrontScreen() { return g_display.frontScreen; }
IDirectDrawSurface7 *GetBackScreen() { return g_display.backScreen; }
IDirectDrawSurface7 *GetWorkSurface1() { return g_display.workSurface1; }
IDirectDrawSurface7 *GetWorkSurface2() { return g_display.workSurface2; }
IDirectDrawSurface7 *GetDrawSurface() { return g_display.drawSurface; }
int IsDrawTargetTexture() { return g_display.targetIsTexture; }
int IsDrawSurfaceFrontInWindow()
{
    // Full screen never counts, even when the front screen is the draw surface.
    return g_display.drawSurface != nullptr && g_display.drawSurface == g_display.frontScreen && !IsFullScreen();
}
const ColorData *GetScreenColorDataOfDisplay() { return &g_display.colorData; }
// caps380 must hold at least sizeof(DDCAPS_DX7) bytes. It receives what ProbeOverlay last stored.
void CopyDeviceCaps(void *caps380) { std::memcpy(caps380, &g_display.deviceCaps, sizeof g_display.deviceCaps); }

const DDPIXELFORMAT *GetOverlayFormat()
{
    const DisplayState &d = g_display;
    // An unset size (0) also falls below these limits, so no overlay is offered before a mode is
    // recorded.
    if (d.overlayFormat == -1 || d.width < 640 || d.height < 400) return nullptr;
    return &kOverlayFormats[d.overlayFormat].format;
}
