// The main window: its creation (with the double-start check and the clock
// choice), its destruction, its procedure, and the queries on its state.
#include "main_window.h"

#include <shellapi.h>

#include <cstdlib>
#include <cstring>

#include "../Vexlo.h"
#include "../d3d/d3d.h"
#include "../display/display.h"
#include "../display/screen_mode_rules.h"
#include "../graph/graph_restore.h"
#include "../input/input.h"
#include "../movie/movie.h"
#include "../net/network.h"
#include "../sound/sound.h"
#include "char_buffer.h"
#include "clock.h"
#include "clock_arithmetic.h"
#include "core_state.h"
#include "key_input_rules.h"
#include "library.h"
#include "mask_runs.h"
#include "system_report.h"
#include "window_mode.h"

namespace {

// The same class name is registered for this window and searched for by CheckDoubleStart, so any
// other running window of this class counts as a double start.
const char kClassName[] = "Vexlo";
const char kDefaultTitle[] = "Vexlo";
const char kKeyLockDll[] = "Ulvane.dll";
const int kDefaultIconId = 0x7F00;
// Caps the droppedFiles list across all drops until FreeDroppedFiles runs; files past the cap are
// not read, and the drop handle is still finished.
const int kMaxDroppedFiles = 1000;
const UINT kHookedKey1Message = 0x46F;
const UINT kHookedKey2Message = 0x470;
const UINT kStreamMusicMessage = 0x522;

// GetWindowModeStyle picks a row with Options().windowStyleIndex, which is not checked there, so
// the index must be 0 to 4.
const WindowStyle kWindowModeStyles[5] = {
    {WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE},
    {WS_POPUP | WS_SYSMENU, WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE},
    {WS_POPUP | WS_SYSMENU, 0},
    {WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, WS_EX_TOOLWINDOW},
    {WS_POPUP | WS_SYSMENU, WS_EX_TOOLWINDOW},
};
const WindowStyle kFullScreenStyle = {WS_POPUP, WS_EX_TOPMOST};

CoreOptions &Options() { return Core().options; }
CoreWindowState &Window() { return Core().window; }

// A second program of this library ends itself unless double start is allowed.
void CheckDoubleStart()
{
    // This runs before RegisterWindowClass and before this program has a window, so FindWindowA
    // can only find the window of another process.
    AddAppLog("ソフトの２重起動検査... ");
    if (FindWindowA(kClassName, nullptr) == nullptr) {
        AddAppLog("２重起動はされていませんでした\n");
        return;
    }
    if (!Options().allowDoubleStart) {
        AddAppLog("２重起動されています、ソフトを終了します\n");
        ExitProcess(0);
    }
    AddAppLog("２重起動されていますが続行します\n");
}

void LogMemory()
{
    MEMORYSTATUS status = {};
    status.dwLength = sizeof status;
    // dwLength is filled in before the call, and byte counts are divided by 1048576.0 to give
    // megabytes: 2147483648 bytes logs as 2048.00MB.
    GlobalMemoryStatus(&status);
    AddAppLogFormat("メモリ総量:%.2fMB  空きメモリ領域:%.2fMB ", status.dwTotalPhys / 1048576.0,
                    status.dwAvailPhys / 1048576.0);
}

void LoadWindowMenu()
{
    CoreOptions &options = Options();
    // If the menu fails to load, useMenu is cleared, so WM_COMMAND (which checks useMenu == 1)
    // ignores commands and the window is created with no menu.
    options.menuHandle = nullptr;
    if (!options.useMenu) return;
    options.menuHandle = LoadMenuA(Window().instanceHandle, MAKEINTRESOURCEA(options.menuResourceId));
    options.menuResourceId = 0;
    if (options.menuHandle == nullptr) options.useMenu = 0;
}

bool RegisterWindowClass()
{
    CoreWindowState &window = Window();
    // An icon id of 0 means the default icon.
    int iconId = Options().iconResourceId == 0 ? kDefaultIconId : Options().iconResourceId;
    WNDCLASSA windowClass = {};
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = MainWindowProc;
    windowClass.hInstance = window.instanceHandle;
    windowClass.hIcon = LoadIconA(window.instanceHandle, MAKEINTRESOURCEA(iconId));
    windowClass.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    // With a window shape the class brush is NULL_BRUSH, so background erasing paints nothing
    // outside the program's drawing; otherwise the background is black.
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(Options().windowRegion ? NULL_BRUSH : BLACK_BRUSH));
    windowClass.lpszClassName = kClassName;
    AddAppLog("ウインドウクラスを登録します... ");
    if (RegisterClassA(&windowClass) == 0) {
        AddAppLog("ウインドウクラスの登録に失敗しました\n");
        return false;
    }
    AddAppLog("登録に成功しました\n");
    return true;
}

HWND CreateWindowModeWindow(int width, int height)
{
    AddAppLog("ウインドウモード起動用のウインドウを作成します\n");
    Window().cursorVisible = 1;
    WindowStyle style = GetWindowModeStyle();
    RECT rect = {0, 0, width, height};
    // width and height are the client size; the rectangle grows to the outer frame, always
    // allowing for a menu bar, and then by 3 pixels on each side. FitWindowToScreen at the end of
    // CreateMainWindow sets the exact client size later.
    AdjustWindowRectEx(&rect, style.style, TRUE, style.extendedStyle);
    InflateRect(&rect, 3, 3);
    // The offset centres the client area on the primary screen: a 640x480 client on a 1920x1080
    // desktop is shifted by (640, 300).
    OffsetRect(&rect, (GetSystemMetrics(SM_CXSCREEN) - width) / 2, (GetSystemMetrics(SM_CYSCREEN) - height) / 2);
    const CoreOptions &options = Options();
    // An explicit position from the options replaces the centring and places the outer top-left
    // corner.
    int x = options.windowPositionSet ? options.windowPositionX : rect.left;
    int y = options.windowPositionSet ? options.windowPositionY : rect.top;
    return CreateWindowExA(style.extendedStyle, kClassName, options.windowTitle, style.style, x, y,
                           rect.right - rect.left, rect.bottom - rect.top, nullptr, options.menuHandle,
                           Window().instanceHandle, nullptr);
}

HWND CreateFullScreenWindow(int width, int height)
{
    AddAppLog("フルスクリーンモード用のウインドウを作成します\n");
    // With cursorVisible 0, the mouse messages in MainWindowProc keep hiding the cursor.
    Window().cursorVisible = 0;
    return CreateWindowExA(kFullScreenStyle.extendedStyle, kClassName, Options().windowTitle, kFullScreenStyle.style,
                           0, 0, width, height, nullptr, nullptr, Window().instanceHandle, nullptr);
}

void UpdateClientRectFromWindow()
{
    CoreWindowState &window = Window();
    RECT client;
    // The client rectangle starts at (0, 0); offsetting it by the screen position of the client
    // origin gives screen coordinates.
    GetClientRect(window.mainWindow, &client);
    POINT topLeft = {0, 0};
    ClientToScreen(window.mainWindow, &topLeft);
    OffsetRect(&client, topLeft.x, topLeft.y);
    window.clientRect = client;
}

void HideCursorOverWindow()
{
    SetCursor(nullptr);
    // ShowCursor keeps a display counter and the cursor is hidden only while it is below 0, so the
    // loop lowers it until it is negative, however many shows came before.
    while (ShowCursor(FALSE) >= 0) {
    }
}

// Set when a full-screen program gets the focus back with its surfaces lost;
// ProcessMessage then rebuilds the screens (RunPendingScreenRebuild).
int g_screenRebuildDue = 0;

// Shared by the focus regain in full screen and the desktop change in window mode.
void RecreateScreens()
{
    // Creation runs in dependency order: display, its surfaces, palette, draw target, then
    // Direct3D. The old display is dropped only after this, then a cleared frame is shown and
    // graphs and movies are marked for refilling.
    RecreateDisplay();
    CreateScreenSurfaces();
    RecreatePalette();
    SelectDrawSurface(GetDrawScreen());
    ReacquireDirect3D();
    DropRetiredDisplay();
    ClearDrawScreen();
    FlipScreen();
    MarkGraphsForRestore();
    RestoreMovieSurfaces();
}

void ApplySystemKeyLock()
{
    CoreWindowState &window = Window();
    if (!window.systemKeyLock) return;
    int versionCode = 0;
    GetVersionCodes(nullptr, nullptr, &versionCode);
    // Below this version code the screen-saver-running flag follows activeFlag; from it on, a hook
    // from the key-lock module is set on activation and removed on deactivation.
    if (versionCode < 0x104) {
        SystemParametersInfoA(SPI_SETSCREENSAVERRUNNING, window.activeFlag, nullptr, 0);
    } else if (window.activeFlag && window.keyLockHook == nullptr) {
        window.keyLockModule = LoadLibraryA(window.keyLockDllPath);
        if (window.keyLockModule != nullptr) {
            typedef HHOOK(WINAPI * SetKeyLock)(HWND);
            // The cast through void (*)() turns the FARPROC into the exported function's own type.
            SetKeyLock setKeyLock = reinterpret_cast<SetKeyLock>(
                reinterpret_cast<void (*)()>(GetProcAddress(window.keyLockModule, "SetUlvaneDll")));
            if (setKeyLock != nullptr) window.keyLockHook = setKeyLock(window.mainWindow);
            // When the export is missing or returns no hook, the module is freed, so the next
            // activation tries again from the start.
            if (window.keyLockHook == nullptr) {
                FreeLibrary(window.keyLockModule);
                window.keyLockModule = nullptr;
            }
        }
    } else if (!window.activeFlag && window.keyLockHook != nullptr) {
        UnhookWindowsHookEx(window.keyLockHook);
        FreeLibrary(window.keyLockModule);
        window.keyLockHook = nullptr;
        window.keyLockModule = nullptr;
    }
    // This is set whether or not anything changed.
    window.keyLockApplied = 1;
}

} // namespace

void RunPendingScreenRebuild()
{
    CoreWindowState &window = Window();
    // A rebuild runs only when one is due, the window is active and no rebuild is under way. The
    // due flag is cleared before the remaining checks, so a due rebuild with nothing lost is
    // dropped.
    if (!g_screenRebuildDue || !window.activeFlag || window.rebuildingScreens) return;
    g_screenRebuildDue = 0;
    if (!window.surfacesLost || !IsLibraryRunning()) return;
    // While set, OnActivate does not schedule another rebuild for activations the release and
    // re-creation cause.
    window.rebuildingScreens = 1;
    // Objects are released in the reverse of their creation order: Direct3D, then surfaces, then
    // input, then the display.
    ReleaseDirect3D();
    ReleaseScreenSurfaces();
    EndInput();
    ReleaseDisplay();
    RecreateScreens();
    window.surfacesLost = 0;
    window.rebuildingScreens = 0;
}

namespace {

void OnActivate(WPARAM wParam)
{
    CoreWindowState &window = Window();
    // The low word is 0 for deactivation and nonzero for either kind of activation, stored as it
    // is.
    window.activeFlag = LOWORD(wParam);
    bool fullScreen = Options().windowModeFlag == 0;
    // A program that waits while inactive keeps what no file can refill
    // before its surfaces may be lost (while they are still readable).
    if (!window.activeFlag && IsLibraryRunning() && (fullScreen || !Options().runWhileInactive))
        KeepGraphContents();
    // When presenting by blit, movies, music, rebuilds and the key lock are left as they are.
    if (IsPresentingByBlit()) return;
    if (window.activeFlag) {
        if (window.rebuildingScreens) {
            // Releasing the device and setting the mode again can bring
            // another activation in the middle of the rebuild (wine sends
            // one): the rebuild under way serves it.
        } else if (fullScreen && window.surfacesLost && IsLibraryRunning()) {
            // The rebuild is only marked here; ProcessMessage performs it outside the window
            // procedure.
            g_screenRebuildDue = 1;
        } else {
            PlayAllMovies();
        }
        ResumeStreamMusic();
    } else {
        PauseStreamMusic();
        // A full-screen program losing focus after changing the display mode counts its surfaces
        // as lost, so movie surfaces are released instead of paused.
        if (fullScreen && IsDisplayModeChanged() && HasDisplayDevice()) {
            ReleaseMovieSurfaces();
            window.surfacesLost = 1;
        } else {
            PauseAllMovies();
        }
    }
    ApplySystemKeyLock();
}

void RequestClose()
{
    CoreWindowState &window = Window();
    // The flag makes repeated requests post a single WM_CLOSE; DestroyMainWindow checks the same
    // flag.
    if (window.closeRequested) return;
    window.closeRequested = 1;
    PostMessageA(window.mainWindow, WM_CLOSE, 0, 0);
}

void OnDisplayChange(WPARAM wParam, LPARAM lParam)
{
    CoreWindowState &window = Window();
    // Only window mode reacts, and not while the library changes the mode itself;
    // displayChangeSeen is set in every case.
    if (Options().windowModeFlag && !window.modeChangeBusy) {
        // The present clips against the desktop and the window is centred on
        // it: its record follows every change, also one the screen fits as is.
        RefreshDesktopMode();
        // For WM_DISPLAYCHANGE the low word of lParam is the width, the high word the height and
        // wParam the colour depth: a change to 1280x720 at 16 bits gives {1280, 720, 16, 0}.
        ScreenMode desktop = {LOWORD(lParam), HIWORD(lParam), static_cast<int>(wParam), 0};
        ScreenMode screen = {0, 0, GetScreenBitDepth(), 0};
        GetScreenSize(&screen.width, &screen.height);
        switch (DecideDisplayChange(desktop, screen)) {
        case DisplayChangeAction::Nothing: break;
        case DisplayChangeAction::Close:
            AddAppLog("復元関数が登録されていないためか画面が２４ビットカラーに変更されたため終了します\n");
            AddAppLog("またはスクリーンが小さすぎるためか色ビット数の違いが大きいためか終了します\n");
            RequestClose();
            break;
        case DisplayChangeAction::Rebuild:
            // The rebuilt display takes the desktop's new format; the graphs'
            // surfaces are made again in it and refilled by the restore.
            ReleaseMovieSurfaces();
            ReleaseDirect3D();
            ReleaseScreenSurfaces();
            ReleaseDisplay();
            EndInput();
            RecreateScreens();
            break;
        }
    }
    window.displayChangeSeen = 1;
}

void OnKeyDown(WPARAM key)
{
    if (IsCharBufferFull()) return;
    // Only editing keys have a code (0 otherwise); character keys arrive as WM_CHAR instead.
    unsigned char code = ControlCodeOfVirtualKey(static_cast<int>(key));
    if (code != 0) PushCharCode(code);
}

void OnDropFiles(HDROP drop)
{
    CoreWindowState &window = Window();
    // Index 0xFFFFFFFF asks for the number of files; each later length query leaves out the
    // terminator, hence length + 1.
    UINT count = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count && window.droppedFileCount < kMaxDroppedFiles; ++i) {
        UINT length = DragQueryFileA(drop, i, nullptr, 0);
        char *name = static_cast<char *>(std::malloc(length + 1));
        if (name == nullptr) break;
        DragQueryFileA(drop, i, name, length + 1);
        // The list owns each malloc'd name until FreeDroppedFiles frees it.
        window.droppedFiles[window.droppedFileCount++] = name;
    }
    DragFinish(drop);
}

// A window owns the region it is given: the system deletes it with the window
// (some systems at once). The window gets a copy, so that the library's own
// region stays valid and is deleted by the library alone; a copy the window
// refused is still ours and goes at once.
void GiveWindowRegionCopy(HWND hwnd, HRGN region, BOOL redraw)
{
    HRGN copy = CreateRectRgn(0, 0, 0, 0);
    if (copy == nullptr) return;
    if (CombineRgn(copy, region, nullptr, RGN_COPY) == ERROR || !SetWindowRgn(hwnd, copy, redraw)) DeleteObject(copy);
}

void FreeDroppedFiles()
{
    CoreWindowState &window = Window();
    // The count is reset, so the next drop fills the list from its start.
    for (int i = 0; i < window.droppedFileCount; ++i) std::free(window.droppedFiles[i]);
    window.droppedFileCount = 0;
}

} // namespace

WindowStyle GetWindowModeStyle()
{
    WindowStyle style = kWindowModeStyles[Options().windowStyleIndex];
    // The maximize box is what lets the user toggle: WM_SIZE with SIZE_MAXIMIZED turns into a
    // toggle request.
    if (Options().allowWindowModeToggle) style.style |= WS_MAXIMIZEBOX;
    return style;
}

WindowStyle GetFullScreenStyle()
{
    return kFullScreenStyle;
}

int CreateMainWindow()
{
    // The whole window state is reset first, so every flag and handle starts at zero before the
    // steps below.
    Core().window = CoreWindowState{};
    CoreWindowState &window = Window();
    std::strcpy(window.keyLockDllPath, kKeyLockDll);
    window.instanceHandle = GetModuleHandleA(nullptr);

    CheckDoubleStart();
    LogMemory();
    LoadWindowMenu();
    RefreshDesktopMode();
    int width = 0, height = 0;
    GetScreenSize(&width, &height);
    AddAppLog("ソフトの実行優先レベルを上げました\n");
    // -1 when the class cannot be registered; no window is made then.
    if (!RegisterWindowClass()) return -1;

    // An empty title is replaced by the default.
    if (Options().windowTitle[0] == '\0') std::strcpy(Options().windowTitle, kDefaultTitle);
    window.mainWindow = Options().windowModeFlag ? CreateWindowModeWindow(width, height)
                                                 : CreateFullScreenWindow(width, height);
    if (window.mainWindow == nullptr) return AddAppLog("ウインドウの作成に失敗しました\n");

    window.closeRequested = 0;
    window.windowDestroyed = 0;
    // The window counts as active before its first activation message arrives.
    window.activeFlag = 1;
    if (!Options().windowModeFlag) {
        AddAppLog("カーソルを不可視にしました\n");
        SetCursor(nullptr);
    }
    AddAppLog("ＩＭＥを無効にしました\n");
    SwitchImeOfWindow(window.mainWindow, 0);
    if (Options().windowModeFlag) UpdateClientRectFromWindow();
    // WM_CLOSE records a closed window as the ending reason only while the ending is still
    // LIBRARY_ENDING_NO.
    SetLibraryEnding(LIBRARY_ENDING_NO);

    ChooseClock();
    SeedRandom(static_cast<unsigned>(GetMilliCount(0)));
    int start = GetMilliCount(0);
    // Messages are pumped for 200 ms so the creation and activation messages are handled before
    // FitWindowToScreen sets the client size to the screen size.
    while (ElapsedMilliseconds(start, GetMilliCount(0)) < 200) {
        ProcessMessage();
    }
    FitWindowToScreen();
    return 0;
}

int DestroyMainWindow()
{
    CoreWindowState &window = Window();
    // WM_DESTROY has already run, so only the class is unregistered on this path.
    if (window.windowDestroyed) {
        // Closed by the user already; the class goes too, so that the library
        // can be started again in this process.
        UnregisterClassA(kClassName, window.instanceHandle);
        return 0;
    }
    if (window.keyLockHook != nullptr) {
        UnhookWindowsHookEx(window.keyLockHook);
        FreeLibrary(window.keyLockModule);
        window.keyLockHook = nullptr;
        window.keyLockModule = nullptr;
    }
    // A null file name deletes the library's own region.
    SetWindowShape(nullptr);
    if (Options().menuHandle != nullptr) {
        // The menu is detached from the window before it is destroyed.
        if (window.mainWindow) SetMenu(window.mainWindow, nullptr);
        DestroyMenu(Options().menuHandle);
        Options().menuHandle = nullptr;
    }
    // Without a window (its creation failed) there is nothing to close or wait for.
    if (window.mainWindow != nullptr) {
        if (!window.closeRequested) {
            window.closeRequested = 1;
            PostMessageA(window.mainWindow, WM_CLOSE, 0, 0);
        }
        // The loop ends when the WM_QUIT posted from WM_DESTROY sets windowGone and ProcessMessage
        // returns -1.
        while (ProcessMessage() == 0) {
        }
    }
    EndKeyInputs();
    UnregisterClassA(kClassName, window.instanceHandle);
    FreeDroppedFiles();
    return 0;
}

LRESULT CALLBACK MainWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    CoreOptions &options = Options();
    CoreWindowState &window = Window();
    // The program's hook sees every message before the library does; its result is not used.
    if (options.userMessageHook)
        options.userMessageHook(hwnd, message, static_cast<unsigned long long>(wParam), static_cast<long long>(lParam));

    switch (message) {
    case WM_CREATE:
        // A shape set before the window existed is applied to it here.
        if (options.windowRegion) GiveWindowRegionCopy(hwnd, options.windowRegion, FALSE);
        break;
    case WM_DESTROY:
        AddAppLog("ウインドウが破棄されようとしています\n");
        window.windowDestroyed = 1;
        AddAppLog("ソフトを終了する準備が整いました\n");
        // The WM_QUIT posted here is what ProcessMessage waits for; windowGone is also set
        // directly.
        PostQuitMessage(0);
        window.windowGone = 1;
        break;
    case WM_MOVE:
        // lParam carries the new client top-left.
        if (options.windowModeFlag && !window.modeChangeBusy) TrackClientRect(lParam);
        break;
    case WM_SIZE:
        if (wParam == SIZE_MAXIMIZED) {
            // Maximizing in window mode is only recorded as a toggle request, which ProcessMessage
            // carries out through RunPendingToggle; any other size change refits the client to the
            // screen size.
            if (options.allowWindowModeToggle && !window.modeChangeBusy && options.windowModeFlag)
                window.toggleRequested = 1;
        } else {
            FitWindowToScreen();
        }
        break;
    case WM_ACTIVATE:
        OnActivate(wParam);
        break;
    case WM_CLOSE:
        AddAppLog("ウインドウを閉じようとしています\n");
        DestroyWindow(hwnd);
        // A reason set earlier, such as a library exit, is kept.
        if (GetLibraryEnding() == LIBRARY_ENDING_NO) SetLibraryEnding(LIBRARY_ENDING_WINDOW_CLOSED);
        return 0; // the window is destroyed already; the default would destroy it again
    case WM_SETCURSOR:
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
        if (!window.cursorVisible) HideCursorOverWindow();
        break;
    case WM_DISPLAYCHANGE:
        OnDisplayChange(wParam, lParam);
        break;
    case WM_KEYDOWN:
        OnKeyDown(wParam);
        break;
    case WM_CHAR:
        // Only the low byte of wParam is pushed.
        PushCharCode(static_cast<unsigned char>(wParam & 0xFF));
        break;
    case WM_SYSCHAR:
        // Alt+Enter arrives as WM_SYSCHAR with '\r'; returning 0 keeps it from the default
        // handling.
        if (wParam == '\r' && options.allowWindowModeToggle) {
            window.toggleRequested = 1;
            return 0;
        }
        break;
    case WM_IME_STARTCOMPOSITION:
    case WM_IME_ENDCOMPOSITION:
    case WM_IME_COMPOSITION:
    case WM_IME_SETCONTEXT:
    case WM_IME_NOTIFY:
        // IME messages go to the library's handler and never reach DefWindowProcA.
        ImeWindowProc(hwnd, message, wParam, lParam);
        return 0;
    case WM_COMMAND:
        if (options.useMenu == 1) {
            if (options.menuCallback) options.menuCallback(LOWORD(wParam));
            // The low word of wParam is the menu command id.
            options.menuResourceId = 0;
        }
        break;
    case WM_SYSCOMMAND:
        // A screen-saver request is refused by returning nonzero without the default handling;
        // while the system key lock is on, a close from the system menu is swallowed.
        if ((wParam & 0xFFF0) == SC_SCREENSAVE) return 1;
        if ((wParam & 0xFFF0) == SC_CLOSE && window.systemKeyLock) return 0;
        break;
    case WM_MOUSEWHEEL:
        // The delta is a signed high word, and partial notches stay in wheelRemainder: two deltas
        // of 60 give one count. Division truncates toward zero, so -60 stays -60 as remainder and
        // -120 gives -1.
        window.wheelRemainder += static_cast<short>(HIWORD(wParam));
        window.wheelCount += window.wheelRemainder / WHEEL_DELTA;
        window.wheelRemainder %= WHEEL_DELTA;
        break;
    case WM_MOVING:
        // In full screen the proposed rectangle is replaced by the current one, so dragging does
        // not move the window.
        if (!options.windowModeFlag) GetWindowRect(hwnd, reinterpret_cast<RECT *>(lParam));
        break;
    case WM_DROPFILES:
        OnDropFiles(reinterpret_cast<HDROP>(wParam));
        break;
    case MM_MCINOTIFY:
        OnMidiNotify();
        break;
    case kHookedKey1Message:
        SetHookedKeyFlag(0, wParam == 1);
        break;
    case kHookedKey2Message:
        SetHookedKeyFlag(1, wParam == 1);
        break;
    case WM_VEXLO_SOCKET:
        // The socket handler's result is returned without the default handling.
        return OnSocketEvent(hwnd, message, wParam, lParam);
    case kStreamMusicMessage:
        OnStreamMusicEvent();
        break;
    default:
        break;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

void BringWindowToFront(HWND target, int topmost)
{
    DWORD ownThread = GetCurrentThreadId();
    DWORD foregroundThread = GetWindowThreadProcessId(GetForegroundWindow(), nullptr);
    // Joining the input of the foreground thread lets SetForegroundWindow take effect from a
    // background program.
    bool attached = foregroundThread != 0 && foregroundThread != ownThread &&
                    AttachThreadInput(ownThread, foregroundThread, TRUE);
    DWORD lockTimeout = 0;
    SystemParametersInfoA(SPI_GETFOREGROUNDLOCKTIMEOUT, 0, &lockTimeout, 0);
    // The foreground lock timeout is set to 0 around SetForegroundWindow and then restored to the
    // value read before.
    SystemParametersInfoA(SPI_SETFOREGROUNDLOCKTIMEOUT, 0, nullptr, 0);
    SetForegroundWindow(target);
    SystemParametersInfoA(SPI_SETFOREGROUNDLOCKTIMEOUT, 0, reinterpret_cast<void *>(static_cast<uintptr_t>(lockTimeout)), 0);
    if (attached) AttachThreadInput(ownThread, foregroundThread, FALSE);
    if (topmost == 1)
        SetWindowPos(Window().mainWindow, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOREDRAW);
}

int FitWindowToScreen()
{
    CoreWindowState &window = Window();
    RECT client, outer;
    if (!GetClientRect(window.mainWindow, &client)) return 0;
    GetWindowRect(window.mainWindow, &outer);
    int width = 0, height = 0;
    GetScreenSize(&width, &height);
    // The frame size is kept and the client set to the screen size: outer 656x518 with client
    // 640x480 gives a 16x38 frame, so an 800x600 screen makes the window 816x638, top-left
    // unchanged.
    int newWidth = (outer.right - outer.left) - client.right + width;
    int newHeight = (outer.bottom - outer.top) - client.bottom + height;
    MoveWindow(window.mainWindow, outer.left, outer.top, newWidth, newHeight, TRUE);
    // The window style is applied once, on the first fit in window mode.
    if (Options().windowModeFlag && !window.styleAppliedOnce) {
        window.styleAppliedOnce = 1;
        ApplyWindowStyle();
    }
    return 0;
}

int TrackClientRect(LPARAM packedPosition)
{
    CoreWindowState &window = Window();
    RECT client;
    GetClientRect(window.mainWindow, &client);
    // The coordinates are signed shorts, so positions left of or above the primary screen come out
    // negative.
    int left = static_cast<short>(LOWORD(packedPosition));
    int top = static_cast<short>(HIWORD(packedPosition));
    window.clientRect = {left, top, left + client.right, top + client.bottom};
    if (GetDrawScreen() == SCREEN_FRONT)
        SetFrontScreenTarget(window.clientRect.left, window.clientRect.top, window.clientRect.right,
                             window.clientRect.bottom);
    // A draw area is only re-applied once the program (or the display) set one.
    const RECT &area = window.drawAreaRequest;
    // A draw area is re-applied only if it is non-empty; an all-zero request never is.
    if (area.right > area.left && area.bottom > area.top) SetDrawArea(area.left, area.top, area.right, area.bottom);
    return 0;
}

int SetWindowShape(const char *imageFileName)
{
    CoreOptions &options = Options();
    // The window keeps the copy it was given; only the library's region is deleted.
    if (imageFileName == nullptr) {
        if (options.windowRegion) DeleteObject(options.windowRegion);
        options.windowRegion = nullptr;
        return 0;
    }
    HBITMAP bitmap = CreateDIBGraph(imageFileName);
    if (bitmap == nullptr) return -1;
    DIBSECTION dib = {};
    if (GetObjectA(bitmap, sizeof dib, &dib) != sizeof dib || dib.dsBm.bmBits == nullptr) {
        DeleteObject(bitmap);
        return -1;
    }
    int width = dib.dsBm.bmWidth, height = dib.dsBm.bmHeight;
    int bytesPerPixel = dib.dsBm.bmBitsPixel / 8;
    // DIB rows are padded to 4 bytes: width 101 at 3 bytes per pixel is 303 bytes, padded to 304.
    int pitch = (width * bytesPerPixel + 3) / 4 * 4;
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    // Each opaque run of a row becomes a 1-pixel-high rectangle OR'ed into the region.
    ForEachOpaqueRun(width, height, static_cast<const unsigned char *>(dib.dsBm.bmBits), pitch, bytesPerPixel,
                     [region](int left, int right, int y) {
                         HRGN run = CreateRectRgn(left, y, right, y + 1);
                         CombineRgn(region, region, run, RGN_OR);
                         DeleteObject(run);
                     });
    DeleteObject(bitmap);
    // The old region is replaced only after the new one is built; on failure -1 is returned and
    // the old shape stays.
    if (options.windowRegion) DeleteObject(options.windowRegion);
    options.windowRegion = region;
    if (Window().mainWindow) GiveWindowRegionCopy(Window().mainWindow, region, TRUE);
    return 0;
}

int SetCursorVisible(int flag)
{
    CoreWindowState &window = Window();
    // Calling with the current state does nothing, so the ShowCursor counter moves only on real
    // changes.
    if (flag == window.cursorVisible) return 0;
    window.cursorVisible = flag;
    if (flag) {
        // Each loop drives the counter across 0 in one direction, however unbalanced earlier calls
        // left it.
        while (ShowCursor(TRUE) < 0) {
        }
    } else {
        while (ShowCursor(FALSE) >= 0) {
        }
    }
    // The posted WM_SETCURSOR makes the change visible at once; while hidden, MainWindowProc
    // answers it with HideCursorOverWindow.
    if (window.mainWindow) PostMessageA(window.mainWindow, WM_SETCURSOR, reinterpret_cast<WPARAM>(window.mainWindow), 0);
    return 0;
}

int SetCursorPosition(int x, int y)
{
    int width = 0, height = 0;
    GetScreenSize(&width, &height);
    // Clamping is inclusive of the size: on a 640x480 screen x = 700 becomes 640 and x = -5
    // becomes 0.
    x = x < 0 ? 0 : x > width ? width : x;
    y = y < 0 ? 0 : y > height ? height : y;
    if (Options().windowModeFlag) {
        // In window mode the client origin turns screen-relative coordinates into desktop ones.
        x += Window().clientRect.left;
        y += Window().clientRect.top;
    }
    SetCursorPos(x, y);
    return 0;
}

HWND GetMainWindowHandle() { return Window().mainWindow; }
int GetWindowModeFlag() { return Options().windowModeFlag; }
int GetActiveFlag() { return Window().activeFlag; }
int GetCursorVisibleFlag() { return Window().cursorVisible; }
int GetCloseRequestedFlag() { return Window().closeRequested; }
int HasWindowRegion() { return Options().windowRegion != nullptr; }
int IsWindowGone() { return Window().windowGone; }
int GetSurfacesLostFlag() { return Window().surfacesLost; }
void GetWindowClientRect(RECT *rect) { *rect = Window().clientRect; }

void RecordDrawAreaRequest(int x1, int y1, int x2, int y2) { Window().drawAreaRequest = {x1, y1, x2, y2}; }

int RefreshDesktopMode()
{
    CoreWindowState &window = Window();
    // These are the primary screen's metrics.
    window.desktopWidth = GetSystemMetrics(SM_CXSCREEN);
    window.desktopHeight = GetSystemMetrics(SM_CYSCREEN);
    window.desktopColourBits = ReadDesktopColourBits();
    return 0;
}

int GetDesktopMode(int *width, int *height, int *bits)
{
    // Null pointers are skipped, so a caller asks only for what it needs.
    if (width) *width = Window().desktopWidth;
    if (height) *height = Window().desktopHeight;
    if (bits) *bits = Window().desktopColourBits;
    return 0;
}
