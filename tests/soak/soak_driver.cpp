// Soak runs of the sample programs. A sample's own, unchanged source is
// linked with this driver, which takes the library's InitLibrary, FlipScreen
// and EndLibrary through the linker's --wrap:
//  - after the start it turns the vertical-blank wait off with the display's
//    own switch, so that frames follow each other as fast as they are drawn;
//  - it takes readings of the process's resources at the start, after the
//    warm-up, at every tenth of the run, every five minutes and at the last
//    frame, and writes soak.txt anew after each;
//  - after the last frame it closes the window, and the sample ends as when
//    its user closes it;
//  - after EndLibrary it takes a last reading and writes soak.txt.
// Nothing may grow between the warm-up reading and the last frame: the exit
// code is then 1 (and soak.txt says what grew).
//
// Settings from the environment: VEXLO_SOAK_FRAMES (100000, the run's
// target), VEXLO_SOAK_SECONDS (3600: a bound against a run that has stopped
// making progress, far beyond what 100,000 frames take even on a loaded
// machine; a run ended by it is reported as such).
#include <windows.h>
#include <psapi.h>
#include <winternl.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Vexlo.h"
#include "core/main_window.h"
#include "core/tracked_alloc.h"
#include "display/display.h"

extern "C" {
int __real_InitLibrary(void);
int __real_FlipScreen(void);
int __real_EndLibrary(void);
int __wrap_InitLibrary(void);
int __wrap_FlipScreen(void);
int __wrap_EndLibrary(void);
}

namespace {

const long long kDefaultFrames = 100000;
const double kDefaultSeconds = 3600;
const long long kWarmUpFrames = 500;
// Readings are also taken this often (wall-clock seconds) between the tenths.
const double kTimedReadingSeconds = 300;

struct Reading {
    std::string label;
    long long frame;
    double seconds, cpuSeconds;
    long long allocBytes, allocBlocks; // the library's tracked allocator
    long long privateBytes;            // committed memory of the process alone
    long long gdiObjects, userObjects; // -1: not available
    long long kernelHandles;
};

struct SoakRun {
    long long frames, warmUpFrames;
    double secondsLimit, nextTimedReading;
    long long framesDone;
    bool started, finished, stoppedByTime;
    LARGE_INTEGER frequency, startTime;
    std::vector<Reading> readings;
} g_soak;

double Seconds()
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart - g_soak.startTime.QuadPart) / static_cast<double>(g_soak.frequency.QuadPart);
}

// Where a figure came from, for the report's notes.
const char *g_privateSource = "PrivateUsage";
const char *g_gdiSource = "GetGuiResources";

// Committed private memory of the process, region by region.
long long CountPrivateCommitted()
{
    long long total = 0;
    MEMORY_BASIC_INFORMATION region;
    const char *address = nullptr;
    while (VirtualQuery(address, &region, sizeof region) == sizeof region) {
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) total += static_cast<long long>(region.RegionSize);
        const char *next = static_cast<const char *>(region.BaseAddress) + region.RegionSize;
        if (next <= address) break;
        address = next;
    }
    return total;
}

long long PrivateBytes()
{
    PROCESS_MEMORY_COUNTERS_EX memory = {};
    memory.cb = sizeof memory;
    if (GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS *>(&memory), sizeof memory) &&
        memory.cb >= sizeof memory && memory.PrivateUsage != 0)
        return static_cast<long long>(memory.PrivateUsage);
    // Wine fills only the short record and leaves PrivateUsage at 0.
    g_privateSource = "committed private regions (VirtualQuery)";
    return CountPrivateCommitted();
}

// Wine keeps its GDI handle table in the process (the PEB points at it):
// entries of 24 bytes whose type byte (offset 14) is 0 when the entry is free.
long long CountGdiTableEntries()
{
    PROCESS_BASIC_INFORMATION basic = {};
    if (NtQueryInformationProcess(GetCurrentProcess(), ProcessBasicInformation, &basic, sizeof basic, nullptr) != 0 ||
        basic.PebBaseAddress == nullptr)
        return -1;
    const char *peb = reinterpret_cast<const char *>(basic.PebBaseAddress);
    const unsigned char *table =
        *reinterpret_cast<const unsigned char *const *>(peb + (sizeof(void *) == 8 ? 0xF8 : 0x94));
    if (table == nullptr) return -1;
    const int kEntries = 0x10000, kEntrySize = 24, kTypeOffset = 14;
    long long used = 0;
    for (int i = 0; i < kEntries; ++i) used += table[i * kEntrySize + kTypeOffset] != 0;
    return used;
}

long long GdiObjects()
{
    SetLastError(0);
    DWORD count = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    if (count != 0) return static_cast<long long>(count);
    if (GetLastError() != ERROR_CALL_NOT_IMPLEMENTED) return 0;
    g_gdiSource = "entries in use in wine's GDI handle table (GetGuiResources is not implemented)";
    return CountGdiTableEntries();
}

long long UserObjects()
{
    SetLastError(0);
    DWORD count = GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS);
    return count == 0 && GetLastError() == ERROR_CALL_NOT_IMPLEMENTED ? -1 : static_cast<long long>(count);
}

// A running process always holds handles: 0 means the count is not kept.
long long KernelHandles()
{
    DWORD handles = 0;
    return GetProcessHandleCount(GetCurrentProcess(), &handles) && handles != 0 ? static_cast<long long>(handles) : -1;
}

double CpuSeconds()
{
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return -1;
    auto ticks = [](const FILETIME &t) { return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
    return static_cast<double>(ticks(kernel) + ticks(user)) / 1e7;
}

bool WriteReport(bool running);

void TakeReading(const std::string &label)
{
    Reading r;
    r.label = label;
    r.frame = g_soak.framesDone;
    r.seconds = Seconds();
    r.cpuSeconds = CpuSeconds();
    r.allocBytes = GetAllocTotalSize();
    r.allocBlocks = GetAllocCount();
    r.privateBytes = PrivateBytes();
    r.gdiObjects = GdiObjects();
    r.userObjects = UserObjects();
    r.kernelHandles = KernelHandles();
    g_soak.readings.push_back(r);
    if (g_soak.started && !g_soak.finished) WriteReport(true);
}

long long EnvironmentNumber(const char *name, long long fallback)
{
    const char *text = std::getenv(name);
    if (text == nullptr || *text == '\0') return fallback;
    long long value = std::atoll(text);
    return value > 0 ? value : fallback;
}

std::string ProgramName()
{
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string name = path;
    size_t slash = name.find_last_of("\\/");
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

// What grew from the warm-up reading to the one at the last frame; "" when nothing.
std::string Growth(const Reading &warm, const Reading &end)
{
    struct Figure { const char *name; long long Reading::*field; } figures[] = {
        {"tracked bytes", &Reading::allocBytes}, {"tracked blocks", &Reading::allocBlocks},
        {"private bytes", &Reading::privateBytes}, {"GDI objects", &Reading::gdiObjects},
        {"USER objects", &Reading::userObjects}, {"kernel handles", &Reading::kernelHandles},
    };
    std::string growth;
    for (const Figure &f : figures) {
        long long before = warm.*f.field, after = end.*f.field;
        if (before >= 0 && after > before)
            growth += std::string(growth.empty() ? "" : ", ") + f.name + " +" + std::to_string(after - before);
    }
    return growth;
}

// Writes soak.txt; true when the run went to its end and nothing grew.
// While the run goes on, the readings so far are written after each one,
// so that a run ended from outside still leaves them.
bool WriteReport(bool running)
{
    FILE *file = std::fopen("soak.txt", "w");
    if (file == nullptr) return false;
    std::fprintf(file, "%s: %lld frames asked, %lld drawn, vertical-blank wait off%s\n", ProgramName().c_str(),
                 g_soak.frames, g_soak.framesDone, g_soak.stoppedByTime ? " (stopped by the time limit)" : "");
    std::fprintf(file, "%-16s %8s %8s %8s %12s %13s %14s %6s %6s %8s\n", "reading", "frame", "seconds", "cpu s",
                 "alloc bytes", "alloc blocks", "private bytes", "GDI", "USER", "handles");
    const Reading *warm = nullptr, *end = nullptr;
    for (const Reading &r : g_soak.readings) {
        std::fprintf(file, "%-16s %8lld %8.1f %8.1f %12lld %13lld %14lld %6lld %6lld %8lld\n", r.label.c_str(),
                     r.frame, r.seconds, r.cpuSeconds, r.allocBytes, r.allocBlocks, r.privateBytes, r.gdiObjects,
                     r.userObjects, r.kernelHandles);
        if (r.label == "warm-up") warm = &r;
        if (r.label == "last frame") end = &r;
    }
    const Reading &start = g_soak.readings.front();
    const Reading *latest = end != nullptr ? end : &g_soak.readings.back();
    if (latest->frame > 0 && latest->seconds > 0) {
        double frames = static_cast<double>(latest->frame);
        std::fprintf(file, "rate: %.1f frames per second, %.2f ms of processor time per frame\n",
                     frames / latest->seconds, (latest->cpuSeconds - start.cpuSeconds) * 1000 / frames);
    }
    std::fprintf(file, "alloc: the library's tracked allocator; private bytes: %s; GDI: %s; -1: not available here\n",
                 g_privateSource, g_gdiSource);
    bool passed = false;
    if (running) {
        std::fprintf(file, "verdict: none yet, the run goes on\n");
    } else if (!g_soak.finished || warm == nullptr || end == nullptr) {
        std::fprintf(file, "verdict: FAIL, the program ended before the soak did\n");
    } else if (g_soak.stoppedByTime) {
        std::string growth = Growth(*warm, *end);
        std::fprintf(file, "verdict: FAIL, the time bound of %.0f s ended the run after %lld of %lld frames (%s)\n",
                     g_soak.secondsLimit, g_soak.framesDone, g_soak.frames,
                     growth.empty() ? "nothing grew until then" : ("grew: " + growth).c_str());
    } else {
        std::string growth = Growth(*warm, *end);
        passed = growth.empty();
        std::fprintf(file, "verdict: %s\n", passed ? "PASS, nothing grew from the warm-up to the last frame"
                                                  : ("FAIL, grew from the warm-up to the last frame: " + growth).c_str());
    }
    std::fclose(file);
    return passed;
}

void FinishLoop(bool byTime)
{
    g_soak.finished = true;
    g_soak.stoppedByTime = byTime;
    TakeReading("last frame");
    // As if the user closed the window: ProcessMessage reports it and the
    // sample's loop ends.
    PostMessageA(GetMainWindowHandle(), WM_CLOSE, 0, 0);
}

} // namespace

int __wrap_InitLibrary(void)
{
    int result = __real_InitLibrary();
    if (result != 0) return result;
    g_soak.frames = EnvironmentNumber("VEXLO_SOAK_FRAMES", kDefaultFrames);
    g_soak.secondsLimit = static_cast<double>(EnvironmentNumber("VEXLO_SOAK_SECONDS", 0));
    if (g_soak.secondsLimit <= 0) g_soak.secondsLimit = kDefaultSeconds;
    g_soak.warmUpFrames = g_soak.frames / 10 < kWarmUpFrames ? g_soak.frames / 10 : kWarmUpFrames;
    g_soak.nextTimedReading = kTimedReadingSeconds;
    QueryPerformanceFrequency(&g_soak.frequency);
    QueryPerformanceCounter(&g_soak.startTime);
    SetVSyncWaitFlag(0);
    g_soak.started = true;
    TakeReading("start");
    return result;
}

int __wrap_FlipScreen(void)
{
    int result = __real_FlipScreen();
    if (!g_soak.started || g_soak.finished) return result;
    long long done = ++g_soak.framesDone;
    if (done == g_soak.warmUpFrames) TakeReading("warm-up");
    long long tenth = g_soak.frames / 10;
    bool last = done >= g_soak.frames;
    if (tenth > 0 && done % tenth == 0 && !last) TakeReading(std::to_string(done / tenth * 10) + "%");
    if (last) {
        FinishLoop(false);
    } else if ((done & 63) == 0 && done > g_soak.warmUpFrames) {
        double seconds = Seconds();
        if (seconds > g_soak.secondsLimit) {
            FinishLoop(true);
        } else if (seconds >= g_soak.nextTimedReading) {
            // A slow run (a loaded machine) still shows its course.
            TakeReading(std::to_string(static_cast<long long>(seconds)) + " s");
            g_soak.nextTimedReading = seconds + kTimedReadingSeconds;
        }
    }
    return result;
}

int __wrap_EndLibrary(void)
{
    int result = __real_EndLibrary();
    if (!g_soak.started) return result;
    TakeReading("after EndLibrary");
    g_soak.started = false;
    if (!WriteReport(false)) ExitProcess(1);
    return result;
}
