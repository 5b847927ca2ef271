// Screen modes: SetScreenMode, the full change sequence with its fallbacks,
// the first application of a mode, and the measurements taken after every
// change (copy speed and frame time).
#include <windows.h>
#include <ddraw.h>

#include "../Vexlo.h"
#include "../core/app_log.h"
#include "../core/library.h"
#include "../core/main_window.h"
#include "../core/window_mode.h"
#include "../graph/screen_color.h"
#include "../core/clock_arithmetic.h"
#include "display.h"
#include "display_needs.h"
#include "display_state.h"
#include "screen_mode_rules.h"

namespace {

// MeasureCopySpeed times this many full-screen copies for each of the two methods and compares the
// two totals.
const int kCopyRepeats = 8;
// A blank that does not come within this time means the device cannot tell
// the beam position; the frame time then stays unknown.
const int kBeamWaitLimitMs = 250;

// Reads the four mode fields of the shared display state; a refresh of 0 is returned as is.
ScreenMode CurrentMode()
{
    const DisplayState &d = Display();
    return {d.width, d.height, d.bits, d.refresh};
}

// Writes only the four mode fields; the pixel format, colour data and flags are set elsewhere.
void StoreMode(const ScreenMode &mode)
{
    DisplayState &d = Display();
    d.width = mode.width;
    d.height = mode.height;
    d.bits = mode.bits;
    d.refresh = mode.refresh;
}

// The message every failed cooperative-level call ends the program with through ExitWithError.
const char kCooperativeFailure[] = "DirectDrawの協調レベルの設定に失敗しました、ソフトを終了します";

// ---- Applying modes -------------------------------------------------------------

bool TrySetDisplayMode(void *, ScreenMode *mode)
{
    // Fits the ModeApplier signature: the context is ignored and the mode is never rewritten. A
    // refresh of 0 asks DirectDraw for the default rate.
    return SUCCEEDED(Display().device->SetDisplayMode(static_cast<DWORD>(mode->width), static_cast<DWORD>(mode->height),
                                                       static_cast<DWORD>(mode->bits),
                                                       static_cast<DWORD>(mode->refresh), 0));
}

// One attempt of the first application: the full-screen style first (it
// sizes the window to the mode), then the cooperative level and mode.
bool TryInitialMode(void *, ScreenMode *mode)
{
    // ApplyInitialScreenMode reads the mode from the display state, not from an argument, so the
    // attempt is stored first.
    StoreMode(*mode);
    if (IsFullScreen()) ApplyWindowStyle();
    // 0 means success. Afterwards the state is copied back into *mode, because the window path
    // takes the desktop's depth and the full-screen path may drop the refresh to 0; the chain
    // records what comes back.
    bool applied = ApplyInitialScreenMode() == 0;
    *mode = CurrentMode();
    return applied;
}

// The device is made anew for every later change.
void RenewDevice()
{
    DisplayState &d = Display();
    AddAppLog("ＤｉｒｅｃｔＤｒａｗオブジェクトを解放します\n");
    DeleteAllBmpData();
    // The BMP data are deleted and the cooperative level set back to normal while the old device
    // still exists, and the clipper is released before the device.
    d.device->SetCooperativeLevel(GetMainWindowHandle(), DDSCL_NORMAL);
    ReleaseObject(d.clipper);
    ReleaseObject(d.device);
    AddAppLog("ＤｉｒｅｃｔＤｒａｗオブジェクトを解放しました\n");
    // AcquireDevice returns -1 on failure; any failure to remake the device ends the program.
    if (AcquireDevice(&d.device) == -1) ExitWithError("DirectDrawオブジェクトの作成に失敗しました");
    // The window-mode present blit is clipped to the window: the new device
    // gets its own clipper.
    if (!CreateWindowClipper()) ExitWithError("DirectDrawClipperオブジェクトの作成時にエラーが発生しました");
}

int ApplyLaterMode(const ScreenMode &wanted, const ScreenMode &old)
{
    DisplayState &d = Display();
    RenewDevice();
    if (!SetCooperativeLevelFor(IsFullScreen() ? kCooperativeFullScreen : kCooperativeNormal))
        ExitWithError(kCooperativeFailure);
    d.cooperativeFlags = IsFullScreen() ? kCooperativeFullScreen : kCooperativeNormal;
    // The new device has not changed the display mode yet. In window mode the flag stays 0, and
    // the function returns before any mode is set.
    d.displayModeChanged = 0;
    if (!IsFullScreen()) return 0;

    AddAppLog("画面解像度を変更します... ");
    ScreenMode applied;
    // For example, if 800 x 600 x 32 at 75 Hz is refused, the chain tries the same mode at the
    // default rate, then the old mode, then the fallback. The result is 0 or -2.
    int result = ApplyLaterModeChain(wanted, old, ModeApplier{TrySetDisplayMode, nullptr}, &applied);
    if (result == kModeChainFailed) ExitWithError("予期せぬ画面モード変更不能現象が起きました2\n");
    // When the old mode was taken, its own refresh is recorded here even though the default rate
    // was applied.
    StoreMode(applied);
    d.displayModeChanged = 1;
    AddAppLog("成功しました\n");
    return result;
}

int ApplyFirstMode(const ScreenMode &wanted, const ScreenMode &old)
{
    ScreenMode applied;
    // Each attempt of TryInitialMode sets the window style, cooperative level and mode again. A
    // result of -1 means the old mode was kept.
    int result = ApplyFirstModeChain(wanted, old, ModeApplier{TryInitialMode, nullptr}, &applied);
    if (result == kModeChainFailed) ExitWithError("予期せぬ画面モード変更不能現象が起きました\n");
    StoreMode(applied);
    return result;
}

// ---- After the mode is in force -------------------------------------------------

bool ReadDisplayFormat(DDPIXELFORMAT *format)
{
    DDSURFACEDESC2 desc = {};
    desc.dwSize = sizeof desc;
    // On failure the caller's format is untouched and callers keep the format recorded before.
    if (FAILED(Display().device->GetDisplayMode(&desc))) return false;
    *format = desc.ddpfPixelFormat;
    return true;
}

uint32_t AlphaMaskOf(const DDPIXELFORMAT &format)
{
    // Without DDPF_ALPHAPIXELS the alpha mask field is ignored and read as 0.
    return (format.dwFlags & DDPF_ALPHAPIXELS) ? format.dwRGBAlphaBitMask : 0;
}

ColorData LayoutOf(const DDPIXELFORMAT &format)
{
    ColorData layout = {};
    SetColorDataFromMasks(&layout, static_cast<int>(format.dwRGBBitCount), format.dwRBitMask, format.dwGBitMask,
                          format.dwBBitMask, AlphaMaskOf(format));
    return layout;
}

void RecordScreenFormat(const DDPIXELFORMAT &format)
{
    DisplayState &d = Display();
    d.pixelFormat = format;
    d.colorData = LayoutOf(format);
    // No palette is passed yet; for 8-bit screens, BuildScreens passes one once the palette
    // exists.
    SetScreenColorData(&d.colorData, nullptr);
    uint32_t alpha = AlphaMaskOf(format);
    AddAppLog("カラー情報\n");
    IncLogIndent();
    AddAppLogFormat("A:%08x  B:%08x  G:%08x  B:%08x", static_cast<unsigned>(alpha),
                    static_cast<unsigned>(format.dwRBitMask), static_cast<unsigned>(format.dwGBitMask),
                    static_cast<unsigned>(format.dwBBitMask));
    DecLogIndent();
    // The depth reported by the device replaces the requested one in the state.
    d.bits = static_cast<int>(format.dwRGBBitCount);
}

void ReadScreenFormat()
{
    DDPIXELFORMAT format;
    // If the read fails, the previously recorded format and colour data stay.
    if (ReadDisplayFormat(&format)) RecordScreenFormat(format);
}

// Runs after the mode is in force and after ReadScreenFormat, in the order that ChangeScreenMode's
// teardown reverses: surfaces, Direct3D, graphs, font, log, then the palette.
void BuildScreens()
{
    if (!IsFullScreen()) ApplyWindowStyle();
    CreateScreenSurfaces();
    StartDirect3D();
    StartGraphManagement();
    RecreateDefaultFont();
    StartScreenLog();
    CreateScreenPalette();
    // The palette exists only now; the colour functions get it for 8-bit screens.
    DisplayState &d = Display();
    if (d.bits == 8) {
        PaletteEntry palette[256];
        for (int i = 0; i < 256; ++i)
            palette[i] = {d.paletteEntries[i][0], d.paletteEntries[i][1], d.paletteEntries[i][2]};
        SetScreenColorData(&d.colorData, palette);
    }
}

// Which copies between surfaces are faster here: DirectDraw's or GDI's.
void MeasureCopySpeed()
{
    DisplayState &d = Display();
    // Without both surfaces nothing is measured, and useBitBlt keeps its previous value.
    if (!d.frontScreen || !d.workSurface1) return;
    RECT rect = {0, 0, d.width, d.height};
    long long start = GetMicroCount(0);
    for (int i = 0; i < kCopyRepeats; ++i) d.workSurface1->BltFast(0, 0, d.frontScreen, &rect, DDBLTFAST_NOCOLORKEY);
    double bltFastTime = static_cast<double>(GetMicroCount(0) - start);

    // Starts one microsecond above the BltFast time, so if either GetDC fails, BltFast wins the
    // comparison.
    double bitBltTime = bltFastTime + 1;
    HDC workDc = nullptr, frontDc = nullptr;
    if (SUCCEEDED(d.workSurface1->GetDC(&workDc))) {
        if (SUCCEEDED(d.frontScreen->GetDC(&frontDc))) {
            start = GetMicroCount(0);
            for (int i = 0; i < kCopyRepeats; ++i) BitBlt(workDc, 0, 0, d.width, d.height, frontDc, 0, 0, SRCCOPY);
            bitBltTime = static_cast<double>(GetMicroCount(0) - start);
            d.frontScreen->ReleaseDC(frontDc);
        }
        d.workSurface1->ReleaseDC(workDc);
    }
    // A tie goes to BitBlt: 1200 µs against 1200 µs selects BitBlt.
    d.useBitBlt = bitBltTime <= bltFastTime;
    AddAppLogFormat("サーフェス間転送には %s を使用します", d.useBitBlt ? "BitBlt" : "BltFast");
    AddAppLogFormat("BitBlt:%.0lfμs   BltFast:%.0lfμs", bitBltTime, bltFastTime);
}

bool InBlank()
{
    BOOL inBlank = FALSE;
    // A device that cannot answer counts as in the blank, so no wait hangs.
    if (FAILED(Display().device->GetVerticalBlankStatus(&inBlank))) return true;
    return inBlank != FALSE;
}

DWORD ScanLine()
{
    DWORD line = 0;
    if (FAILED(Display().device->GetScanLine(&line))) return 0;
    return line;
}

// Until the beam wraps to the top or the blank begins; false on time-out.
bool WaitForWrap()
{
    // A wrap is a reading below the noted one: noted 300, then 12. The loop polls without sleeping
    // until the limit.
    DWORD noted = ScanLine();
    int start = GetMilliCount(0);
    while (ElapsedMilliseconds(start, GetMilliCount(0)) < kBeamWaitLimitMs) {
        if (InBlank() || ScanLine() < noted) return true;
    }
    return false;
}

bool WaitForBlankEnd()
{
    int start = GetMilliCount(0);
    while (ElapsedMilliseconds(start, GetMilliCount(0)) < kBeamWaitLimitMs) {
        if (!InBlank()) return true;
    }
    return false;
}

// Shared through the context pointer by the warm-up in MeasureFrameTimeOnDevice and by
// TakeFrameSamples. Once failed, it stays failed, so later samples skip the device.
struct SamplerState {
    bool failed;
};

void TakeFrameSamples(void *context, int samples[kFrameSampleCount])
{
    SamplerState &state = *static_cast<SamplerState *>(context);
    for (int i = 0; i < kFrameSampleCount; ++i) {
        if (state.failed) {
            samples[i] = -1 - i; // distinct values: never taken for a frame time
            continue;
        }
        int start = GetMilliCount(0);
        // One sample runs from here through the end of the blank to the next wrap or blank, which
        // is one frame. Sample 3 failing stores -4.
        state.failed = !WaitForBlankEnd() || !WaitForWrap();
        samples[i] = state.failed ? -1 - i : ElapsedMilliseconds(start, GetMilliCount(0));
    }
}

void MeasureFrameTimeOnDevice()
{
    DisplayState &d = Display();
    SamplerState state = {false};
    // The warm-up runs three wrap-and-blank-end cycles and one more wrap, so the first sample
    // starts at a wrap or blank. Any time-out skips the rest.
    for (int i = 0; i < 3 && !state.failed; ++i) state.failed = !WaitForWrap() || !WaitForBlankEnd();
    if (!state.failed) state.failed = !WaitForWrap();
    d.frameTime = MeasureFrameTime(FrameSampler{TakeFrameSamples, &state}, d.frameSamples);
    if (d.frameTime == -1)
        AddAppLog("１フレームの時間を正常に取得できませんでした\n");
    else
        AddAppLogFormat("１フレーム当たりの時間は %d msecです", d.frameTime);
    for (int i = 0; i < kFrameSampleCount; ++i) AddAppLogFormat("\tTri%02d:%d msec", i, d.frameSamples[i]);
    // Also computed when the frame time is -1.
    d.pacingThreshold = PacingThreshold(d.frameTime);
}

} // namespace

void RereadScreenFormat()
{
    DisplayState &d = Display();
    DDPIXELFORMAT format;
    // If the read fails, nothing in the state changes.
    if (!ReadDisplayFormat(&format)) return;
    ColorData layout = LayoutOf(format);
    if (SameLayout(&layout, &d.colorData)) {
        // Nothing to record: an 8-bit screen keeps the palette its colour
        // functions know.
        d.bits = layout.bitDepth;
        return;
    }
    RecordScreenFormat(format);
}

int ApplyInitialScreenMode()
{
    DisplayState &d = Display();
    if (d.width == 0) d.width = 640;
    if (d.height == 0) d.height = 480;
    // Zero fields take 640 x 480 x 16, for example when no mode was set before the first
    // application.
    if (d.bits == 0) d.bits = 16;
    int desktopWidth = 0, desktopHeight = 0;
    GetDesktopMode(&desktopWidth, &desktopHeight, nullptr);
    AddAppLogFormat("画面モードの変更処理を開始します %u x %u  %u bit ", static_cast<unsigned>(d.width),
                    static_cast<unsigned>(d.height), static_cast<unsigned>(d.bits));
    IncLogIndent();
    if (!IsFullScreen()) {
        AddAppLog("ウインドウモードにします\n");
        // A window larger than the desktop in either dimension ends the program.
        if (desktopWidth < d.width || desktopHeight < d.height) {
            DecLogIndent();
            ExitWithError("デスクトップ画面のサイズが足りません、ソフトを終了します");
        }
        if (d.displayModeChanged) {
            AddAppLog("フルスクリーンモードから抜けます\n");
            d.device->RestoreDisplayMode();
            d.displayModeChanged = 0;
        }
        int desktopBits = ReadDesktopColourBits();
        // A 24-bit depth is refused with -1 before any cooperative level is set; in window mode
        // the depth comes from the desktop.
        if (desktopBits == 24) {
            DecLogIndent();
            return -1;
        }
        d.bits = desktopBits;
        if (!SetCooperativeLevelFor(kCooperativeNormal)) ExitWithError(kCooperativeFailure);
        d.cooperativeFlags = kCooperativeNormal;
    } else {
        if (d.bits == 24) {
            DecLogIndent();
            return -1;
        }
        AddAppLog("画面解像度を変更します... ");
        if (!SetCooperativeLevelFor(kCooperativeFullScreen)) ExitWithError(kCooperativeFailure);
        d.cooperativeFlags = kCooperativeFullScreen;
        ScreenMode mode = CurrentMode();
        if (!TrySetDisplayMode(nullptr, &mode)) {
            // 1024 x 768 x 16 at 85 Hz refused becomes 1024 x 768 x 16 at 0, and that 0 stays
            // recorded.
            d.refresh = mode.refresh = 0;
            if (!TrySetDisplayMode(nullptr, &mode)) {
                AddAppLog("画面モードの変更に失敗しました\n");
                DecLogIndent();
                return -1;
            }
        }
        d.displayModeChanged = 1;
        AddAppLog("成功しました\n");
    }
    DecLogIndent();
    AddAppLog("画面モードの変更は正常に終了しました \n");
    return 0;
}

int ChangeScreenMode(int width, int height, int bits, int force, int refreshRate)
{
    DisplayState &d = Display();
    ScreenMode old = CurrentMode();
    ScreenMode wanted = ResolveScreenMode(old, width, height, bits, refreshRate);
    // A force value other than 0 reapplies an unchanged mode.
    if (SameScreenMode(wanted, old) && !force) return 0;

    AddAppLog("画面モード変更処理を開始します\n");
    IncLogIndent();
    SaveDefaultFont();
    // Stored before the device check: without a device the mode is only recorded and returns 0,
    // and ApplyInitialScreenMode later reads it from the state.
    StoreMode(wanted);
    if (!d.device) {
        DecLogIndent();
        return 0;
    }

    // The spacing is measured from the previous change; see ModeChangeWait.
    WaitMilliseconds(ModeChangeWait(d.lastChangeTime, GetMilliCount(0)));
    d.lastChangeTime = GetMilliCount(0);
    if (d.lastChangeTime == 0) d.lastChangeTime = 1; // 0 means "no change yet"

    // Teardown reverses BuildScreens, so nothing built on the surfaces outlives them.
    DeleteAllGraphs(0);
    EndGraphManagement();
    EndDirect3D();
    ReleaseScreenPalette();
    ReleaseScreenSurfaces();

    int transColor = 0;
    int result;
    // After start the device is remade and the transparent colour is kept across the rebuild.
    // Before start, the first-application chain runs instead.
    if (d.started) {
        transColor = GetGraphTransColor();
        result = ApplyLaterMode(wanted, old);
    } else {
        result = ApplyFirstMode(wanted, old);
    }

    // The format is read before building, so the colour data exist for the surfaces. Both
    // measurements need the rebuilt surfaces and device.
    ReadScreenFormat();
    BuildScreens();
    MeasureCopySpeed();
    MeasureFrameTimeOnDevice();

    if (d.started) SetGraphTransColor(transColor);
    DecLogIndent();
    AddAppLog("画面モード変更処理は正常に終了しました\n");
    ProcessMessage();
    ResetFrameCounter(&d.frames);
    return result;
}

// Any -1 is resolved against the mode before the call. ChangeScreenMode's own result is not used;
// the answer compares the state afterwards. For example, 800 x 600 x 32 refused with 640 x 480 x
// 16 at 60 Hz recorded again gives -1.
extern "C" int SetScreenMode(int width, int height, int colourBits, int refreshRate)
{
    DeleteAllGraphs(0);
    ScreenMode before = CurrentMode();
    ScreenMode requested = ResolveScreenMode(before, width, height, colourBits, refreshRate);
    ChangeScreenMode(requested.width, requested.height, requested.bits, 0, requested.refresh);
    return ScreenModeResult(requested, before, CurrentMode());
}

// -1 when the last measurement found no frame time.
int GetFrameTime() { return Display().frameTime; }
int GetPacingThreshold() { return Display().pacingThreshold; }
