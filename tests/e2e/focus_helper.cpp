// Takes the focus away from the library program and gives it back: opens a
// window of its own, makes it the foreground window for 1500 ms, then makes
// the window of class "Vexlo" the foreground window again and ends.
// With the arguments "cycles N HOLD" it does that N times, holding the focus
// HOLD milliseconds each time and at least until the program has minimised
// itself (at most 5 s); after each return it waits (at most 30 s)
// until the program's log, AppLog.txt in the current directory, shows the
// return handled: one more release of the screens (written once a return,
// whichever renderer draws), and a line "probe: frame after a wait" after it
// (display_probe's "focus" mode).
// With the argument "close" it posts WM_CLOSE to that window instead: it runs
// in the same wine virtual desktop as the program, where close_window (which
// other tests run on the plain desktop) cannot see it.
// Exit code 0 when the library window was found (and every return was
// handled in time), 1 when the window was not found, 2 when a return was not
// handled in time.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void PumpFor(DWORD milliseconds)
{
    DWORD start = GetTickCount();
    while (GetTickCount() - start < milliseconds) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
        Sleep(10);
    }
}

// Asks for the window to become the foreground window until it is (at most
// about 2 s): a request made while another program is still switching can
// be passed over.
void MakeForeground(HWND window)
{
    for (int i = 0; i < 40; ++i) {
        SetForegroundWindow(window);
        PumpFor(50);
        if (GetForegroundWindow() == window) return;
    }
}

// Takes the focus for hold milliseconds and gives it back; false when no
// library window is there to give it back to. A full-screen program
// minimises itself once it has handled the loss: the focus goes back only
// after that (or after 5 s), so that a busy program sees every loss.
bool TakeFocusAndReturn(HINSTANCE instance, DWORD hold, bool awaitMinimised)
{
    HWND own = CreateWindowExA(0, "VexloFocusHelper", "focus helper", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 300,
                               200, nullptr, nullptr, instance, nullptr);
    MakeForeground(own);
    PumpFor(hold);
    HWND library = FindWindowA("Vexlo", nullptr);
    for (int i = 0; awaitMinimised && library != nullptr && !IsIconic(library) && i < 100; ++i) PumpFor(50);
    DestroyWindow(own);
    if (library == nullptr) return false;
    // A full-screen program minimises itself when it loses the focus; a
    // user switching back restores it.
    if (IsIconic(library)) ShowWindow(library, SW_RESTORE);
    MakeForeground(library);
    return true;
}

// True when AppLog.txt holds at least count screen releases and a frame line
// after the count-th of them.
bool ReturnHandled(int count)
{
    // The library writes its log in Shift-JIS, as this file's strings are.
    const char *refill = "メインサーフェスを破棄をします";
    const char *frame = "probe: frame after a wait";
    FILE *file = std::fopen("AppLog.txt", "rb");
    if (!file) return false;
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
    std::fclose(file);
    size_t at = 0;
    for (int i = 0; i < count; ++i) {
        at = text.find(refill, at);
        if (at == std::string::npos) return false;
        at += std::strlen(refill);
    }
    return text.find(frame, at) != std::string::npos;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "close") == 0) {
        HWND library = FindWindowA("Vexlo", nullptr);
        if (library == nullptr) return 1;
        PostMessageA(library, WM_CLOSE, 0, 0);
        return 0;
    }
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "VexloFocusHelper";
    RegisterClassA(&windowClass);
    if (argc > 3 && std::strcmp(argv[1], "cycles") == 0) {
        int cycles = std::atoi(argv[2]);
        DWORD hold = static_cast<DWORD>(std::strtoul(argv[3], nullptr, 10));
        for (int i = 1; i <= cycles; ++i) {
            if (!TakeFocusAndReturn(windowClass.hInstance, hold, true)) return 1;
            DWORD start = GetTickCount();
            while (!ReturnHandled(i)) {
                if (GetTickCount() - start > 30000) return 2;
                PumpFor(50);
            }
        }
        return 0;
    }
    if (!TakeFocusAndReturn(windowClass.hInstance, 1500, false)) return 1;
    PumpFor(300);
    return 0;
}
