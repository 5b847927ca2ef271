/*
 * Writes a start-up system report to the application log: the library version, the Windows
 * version, the DirectX level found by probing, and the processor's vendor, name, counter speed and
 * MMX support. WriteSystemReport runs these steps in a fixed order. The OS and DirectX codes go
 * into one file-level record, which GetVersionCodes and GetMmxUseFlag read later, so they return
 * zeros until a report has run. The DirectX probe and the error dialog are function pointers that
 * SetDirectXProbe and SetErrorMessageBox can replace; passing null restores the built-in ones. A
 * DirectX level below 7 calls the error dialog and then ends the process.
 */
#include "system_report.h"

#include <windows.h>
#include <ddraw.h>
#include <objbase.h>
#include <cpuid.h>

#include <cstring>

#include "../Vexlo.h"
#include "clock.h"
#include "clock_arithmetic.h"

namespace {

// Handed out by GetVersionCodes; the text form below is what the report logs.
const int kLibraryVersionCode = 0x216E;
const char kLibraryVersionText[] = "2.16e";
// DirectX levels are coded as major in bits 16 to 23, minor in bits 8 to 15 and an optional letter
// in the low byte; this is the lowest level WriteSystemReport lets the program run with.
const int kDirectX7 = 0x70000;

// Class and interface identifiers that DirectMusicExists passes to CoCreateInstance.
const GUID kClsidDirectMusic = {0x636b9f10, 0x0c7d, 0x11d1, {0x95, 0xb2, 0x00, 0x20, 0xaf, 0xdc, 0x74, 0x21}};
const GUID kIidDirectMusic = {0x6536115a, 0x7b2d, 0x11d2, {0xba, 0x18, 0x00, 0x00, 0xf8, 0x75, 0xac, 0x12}};

// Filled by ReportOs, WriteSystemReport and ReportProcessor; zero-initialised as a global, so
// every code reads 0 before the first report.
struct ReportState {
    int directXVersionCode;
    int osVersionCode;
    int mmxUseFlag;
};
ReportState g_report;

template <typename Function>
Function LookUp(HMODULE module, const char *name)
{
    // Null when the module has no export of that name, just as GetProcAddress returns it; callers
    // test for that before calling.
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

void ReportOs()
{
    AddAppLog("ＯＳ  Windows");
    OSVERSIONINFOA info = {};
    info.dwOSVersionInfoSize = sizeof info;
    GetVersionExA(&info);
    const char *service = info.szCSDVersion;
    // Codes: Win32s 0, 95 1, 98 2, Me 3, then NT 3.51, NT 4.0, 2000 and XP as 0x104 to 0x107. Any
    // other version (a later NT, or a 9x minor not listed) logs no name and leaves the code as it
    // was, which is 0 on the first report.
    switch (info.dwPlatformId) {
    case VER_PLATFORM_WIN32s:
        AddAppLog("Windows3.1");
        g_report.osVersionCode = 0;
        break;
    case VER_PLATFORM_WIN32_WINDOWS:
        if (info.dwMinorVersion == 0) {
            AddAppLog("95");
            g_report.osVersionCode = 1;
            if (service[0] == 'C') AddAppLog("OSR2");
        } else if (info.dwMinorVersion == 10) {
            AddAppLog("98");
            g_report.osVersionCode = 2;
            if (service[0] == 'A') AddAppLog("SE");
        } else if (info.dwMinorVersion == 90) {
            AddAppLog("Me");
            g_report.osVersionCode = 3;
        }
        break;
    case VER_PLATFORM_WIN32_NT:
        if (info.dwMajorVersion == 3) {
            AddAppLog("NT 3.51");
            g_report.osVersionCode = 0x104;
        } else if (info.dwMajorVersion == 4) {
            AddAppLog("NT 4.0");
            g_report.osVersionCode = 0x105;
        } else if (info.dwMajorVersion == 5 && info.dwMinorVersion == 0) {
            AddAppLog("2000");
            g_report.osVersionCode = 0x106;
        } else if (info.dwMajorVersion == 5 && info.dwMinorVersion == 1) {
            AddAppLog("XP");
            g_report.osVersionCode = 0x107;
        }
        break;
    default:
        break;
    }
    // Only the low 16 bits of dwBuildNumber are printed as the build; the service-pack string
    // follows, and may be empty.
    AddAppLogFormat(" ( Build %d %s )", static_cast<int>(info.dwBuildNumber & 0xFFFF), service);
}

bool LibraryLoads(const char *name)
{
    // A load-and-free presence test; nothing from the library is used.
    HMODULE module = LoadLibraryA(name);
    if (module == nullptr) return false;
    FreeLibrary(module);
    return true;
}

bool DirectMusicExists()
{
    // CoInitialize also counts as succeeded when COM was already started on this thread (S_FALSE),
    // and that call must still be balanced; only a failed start skips CoUninitialize.
    bool comStarted = SUCCEEDED(CoInitialize(nullptr));
    IUnknown *music = nullptr;
    bool found = SUCCEEDED(CoCreateInstance(kClsidDirectMusic, nullptr, CLSCTX_INPROC_SERVER, kIidDirectMusic,
                                            reinterpret_cast<void **>(&music)));
    // Released only when creation filled the pointer, so a failed probe releases nothing.
    if (music) music->Release();
    if (comStarted) CoUninitialize();
    return found;
}

bool DirectDraw7Exists(HMODULE ddraw)
{
    typedef HRESULT(WINAPI * CreateEx)(GUID *, void **, REFIID, IUnknown *);
    // Looked up by name, so a DirectDraw library without this export reports as below DirectX 7
    // instead of failing to load.
    CreateEx createEx = LookUp<CreateEx>(ddraw, "DirectDrawCreateEx");
    IDirectDraw7 *device = nullptr;
    if (createEx == nullptr ||
        FAILED(createEx(nullptr, reinterpret_cast<void **>(&device), IID_IDirectDraw7, nullptr)))
        return false;
    device->Release();
    return true;
}

// Each stage that answers raises the version; the first that does not ends
// the detection.
int DetectDirectXVersion()
{
    // Stays 0 when DDRAW.DLL cannot be loaded, which WriteSystemReport treats as DirectX not being
    // installed.
    int version = 0;
    HMODULE ddraw = LoadLibraryA("DDRAW.DLL");
    if (ddraw == nullptr) return version;
    typedef HRESULT(WINAPI * Create)(GUID *, IDirectDraw **, IUnknown *);
    Create create = LookUp<Create>(ddraw, "DirectDrawCreate");
    IDirectDraw *device = nullptr;
    IDirectDraw2 *device2 = nullptr;
    IDirectDrawSurface *primary = nullptr;
    IDirectDrawSurface3 *surface3 = nullptr;
    IDirectDrawSurface4 *surface4 = nullptr;
    // do/while(false) lets each failed stage break to the shared cleanup, with version holding the
    // last stage that passed; a machine with DirectDraw2 but no DirectInputCreateA export stops at
    // 0x20000.
    do {
        if (create == nullptr || FAILED(create(nullptr, &device, nullptr))) break;
        version = 0x10000;
        if (FAILED(device->QueryInterface(IID_IDirectDraw2, reinterpret_cast<void **>(&device2)))) break;
        version = 0x20000;
        HMODULE dinput = LoadLibraryA("DINPUT.DLL");
        bool inputFound = dinput != nullptr && GetProcAddress(dinput, "DirectInputCreateA") != nullptr;
        if (dinput) FreeLibrary(dinput);
        if (!inputFound) break;
        version = 0x30000;
        DDSURFACEDESC desc = {};
        desc.dwSize = sizeof desc;
        desc.dwFlags = DDSD_CAPS;
        desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
        // DirectDraw needs a cooperative level before it creates surfaces; a normal level with no
        // window is enough to make the primary surface this test needs.
        if (FAILED(device->SetCooperativeLevel(nullptr, DDSCL_NORMAL)) ||
            FAILED(device->CreateSurface(&desc, &primary, nullptr)) ||
            FAILED(primary->QueryInterface(IID_IDirectDrawSurface3, reinterpret_cast<void **>(&surface3))))
            break;
        version = 0x50000;
        if (FAILED(primary->QueryInterface(IID_IDirectDrawSurface4, reinterpret_cast<void **>(&surface4)))) break;
        version = 0x60000;
        if (!DirectMusicExists()) break;
        version = 0x60100;
        if (!DirectDraw7Exists(ddraw)) break;
        version = kDirectX7;
        if (!LibraryLoads("D3D8.DLL")) break;
        version = 0x80000;
        if (!LibraryLoads("dpnhpast.dll")) break;
        version = 0x80100;
    } while (false);
    // Released in reverse order of acquisition and skipped when null, so whichever stage broke the
    // chain, nothing stays held.
    if (surface4) surface4->Release();
    if (surface3) surface3->Release();
    if (primary) primary->Release();
    if (device2) device2->Release();
    if (device) device->Release();
    // The library is freed only after every object made from it has been released.
    FreeLibrary(ddraw);
    return version;
}

// The probe WriteSystemReport calls; SetDirectXProbe can replace it.
int (*g_directXProbe)() = DetectDirectXVersion;

void ShowErrorMessageBox(const char *caption, const char *text)
{
    MessageBoxA(nullptr, text, caption, MB_OK);
}

void (*g_errorMessageBox)(const char *, const char *) = ShowErrorMessageBox;

void ReportDirectX()
{
    int code = g_report.directXVersionCode;
    char text[64];
    // 0x60100 gives major 6, minor 1 and low byte 0, which is no letter, so the text reads
    // Ver6.1以上. A replaced probe returning 0x80161 would give Ver8.1a.
    int major = (code >> 16) & 0xFF, minor = (code >> 8) & 0xFF;
    char letter = static_cast<char>(code & 0xFF);
    if (letter >= 'a' && letter <= 'z')
        wsprintfA(text, "ＤｉｒｅｃｔＸ　Ver%d.%d%c以上", major, minor, letter);
    else
        wsprintfA(text, "ＤｉｒｅｃｔＸ　Ver%d.%d以上", major, minor);
    AddAppLog(text);
    AddAppLog("\n");
}

void ReportProcessor()
{
    // Cleared on every report.
    g_report.mmxUseFlag = 0;
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    // Returns the highest basic CPUID leaf, 0 when the instruction is unavailable; the rest of the
    // report is then skipped.
    if (__get_cpuid_max(0, nullptr) == 0) {
        AddAppLog("ＣＰＵＩＤ命令は使えません\n");
        return;
    }
    __cpuid(0, eax, ebx, ecx, edx);
    // Each piece holds 4 bytes plus a terminator; EBX, EDX, ECX in that order spell the
    // 12-character vendor string.
    char vendor[3][5] = {};
    std::memcpy(vendor[0], &ebx, 4);
    std::memcpy(vendor[1], &edx, 4);
    std::memcpy(vendor[2], &ecx, 4);
    __cpuid(1, eax, ebx, ecx, edx);
    // Leaf 1 EDX bit 4 is the time-stamp counter, bit 23 is MMX.
    bool counter = (edx & (1u << 4)) != 0;
    bool mmx = (edx & (1u << 23)) != 0;
    // Three leaves of 16 bytes fill 48 characters, plus the terminator; when the extended leaves
    // are missing it stays empty and the name line is not logged.
    char name[49] = {};
    // unsigned in GCC's cpuid.h, int in clang's.
    if (static_cast<unsigned int>(__get_cpuid_max(0x80000000, nullptr)) >= 0x80000004u) {
        for (unsigned int i = 0; i < 3; ++i) {
            unsigned int regs[4];
            __cpuid(0x80000002 + i, regs[0], regs[1], regs[2], regs[3]);
            std::memcpy(name + 16 * i, regs, 16);
        }
    }

    if (counter) {
        // The counter's ticks are measured over a 500 ms busy wait; ticks / 500000 is ticks per
        // microsecond, which is MHz. For example, 1,200,000,000 ticks gives 2400MHz.
        uint64_t start = __builtin_ia32_rdtsc();
        int begin = GetMilliCount(0);
        while (ElapsedMilliseconds(begin, GetMilliCount(0)) < 500) {
        }
        int64_t ticks = static_cast<int64_t>(__builtin_ia32_rdtsc() - start);
        SetCpuCounter(1, ticks);
        AddAppLogFormat("ＣＰＵ動作速度：%dMHz", static_cast<int>(ticks / 500000));
    } else {
        // Without a counter, SetCpuCounter gets 0 for both values.
        SetCpuCounter(0, 0);
    }
    AddAppLog(mmx ? "ＭＭＸ命令を使用します\n" : "ＭＭＸは使えません\n");
    AddAppLog("ＣＰＵベンダ：");
    for (const char *piece : vendor) AddAppLog(piece);
    AddAppLog("\n");
    if (name[0] != '\0') {
        AddAppLog("ＣＰＵ名：");
        AddAppLog(name);
        AddAppLog("\n");
    }
}

} // namespace

void SetDirectXProbe(int (*probe)())
{
    // Null restores the built-in probe.
    g_directXProbe = probe ? probe : DetectDirectXVersion;
}

void SetErrorMessageBox(void (*show)(const char *, const char *))
{
    // Null restores the built-in MessageBoxA dialog.
    g_errorMessageBox = show ? show : ShowErrorMessageBox;
}

int WriteSystemReport()
{
    AddAppLog("システムの情報を出力します\n");
    IncLogIndent();
    AddAppLog("Ｖｅｘｌｏライブラリ Ver");
    AddAppLog(kLibraryVersionText);
    AddAppLog("\n");
    ReportOs();
    // The probe must run before ReportDirectX, which formats the stored code.
    g_report.directXVersionCode = g_directXProbe();
    ReportDirectX();
    ReportProcessor();
    DecLogIndent();

    // Below 0x70000, a code of 0 means no DirectDraw library and gets the "not installed" text;
    // any other low level, such as 0x60100, gets the "version 7 or earlier" text.
    if (g_report.directXVersionCode < kDirectX7) {
        g_errorMessageBox("エラー", g_report.directXVersionCode == 0
                                      ? "DirectX がインストールされていないのでここで終了します"
                                      : "DirectX バージョン 7 以前なのでソフトを起動することが出来ません");
        // The exit code is UINT(-1), that is 0xFFFFFFFF; nothing after this runs.
        ExitProcess(static_cast<UINT>(-1));
    }
    return 0;
}

int GetMmxUseFlag()
{
    return g_report.mmxUseFlag;
}

extern "C" int GetVersionCodes(int *libraryVersion, int *directXVersion, int *osVersion)
{
    // Each pointer may be null and is then skipped; the DirectX and OS codes are those of the last
    // report, 0 before one.
    if (libraryVersion) *libraryVersion = kLibraryVersionCode;
    if (directXVersion) *directXVersion = g_report.directXVersionCode;
    if (osVersion) *osVersion = g_report.osVersionCode;
    return 0;
}
