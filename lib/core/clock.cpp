/*
 * Chooses and reads the time sources behind the millisecond and microsecond counts. The raw
 * counters are reached through g_counters, which tests can replace member by member, and the
 * chosen source and rates live in g_clock. ChooseClock probes the performance counter, raises the
 * multimedia timer's resolution, then lets both counters tick and keeps the performance counter
 * only if it changed at least as often. The read functions prefer the processor counter when asked
 * for and measured, then the performance counter for microseconds, then the millisecond timer.
 */
#include "clock.h"

#include <windows.h>

#include "../Vexlo.h"
#include "clock_arithmetic.h"
#include "library.h"

namespace {

struct ClockState {
    int performanceCounterFlag;
    LONGLONG performanceFrequency;
    UINT timerMinPeriod;
    int cpuCounterFlag;
    // The divisor for scaling: at 3 GHz this is 1,500,000,000, and a reading of 3,000,000,000
    // gives 1000 ms.
    int64_t cpuTicksPer500ms;
};
ClockState g_clock;

int64_t ReadRealPerformanceCounter()
{
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return counter.QuadPart;
}

int64_t ReadRealPerformanceFrequency()
{
    LARGE_INTEGER frequency;
    return QueryPerformanceFrequency(&frequency) ? frequency.QuadPart : 0;
}

uint32_t ReadRealMilliTimer() { return timeGetTime(); }
uint64_t ReadRealCpuCounter() { return __builtin_ia32_rdtsc(); }

const ClockCounters kRealCounters = {ReadRealPerformanceCounter, ReadRealPerformanceFrequency, ReadRealMilliTimer,
                                     ReadRealCpuCounter};
ClockCounters g_counters = kRealCounters;

bool UseCpuCounter(int requested)
{
    // A zero or negative tick rate would make ScaleCount return 0, so it falls back to the other
    // counters.
    return requested && g_clock.cpuCounterFlag && IsLibraryRunning() && g_clock.cpuTicksPer500ms > 0;
}

} // namespace

void SetClockCounters(const ClockCounters *counters)
{
    // A null member is replaced by the real counter on its own, so a test can override just one.
    const ClockCounters &c = counters ? *counters : kRealCounters;
    const ClockCounters &r = kRealCounters;
    g_counters = {c.performanceCounter ? c.performanceCounter : r.performanceCounter,
                  c.performanceFrequency ? c.performanceFrequency : r.performanceFrequency,
                  c.milliTimer ? c.milliTimer : r.milliTimer, c.cpuCounter ? c.cpuCounter : r.cpuCounter};
}

void ProbePerformanceCounter()
{
    // A negative rate is no rate.
    int64_t frequency = g_counters.performanceFrequency();
    // A rate of -5 stores 0 and clears the flag, so GetMicroCount uses the millisecond timer.
    g_clock.performanceFrequency = frequency > 0 ? frequency : 0;
    g_clock.performanceCounterFlag = frequency > 0;
}

void SetCpuCounter(int present, int64_t ticksPer500ms)
{
    g_clock.cpuCounterFlag = present;
    g_clock.cpuTicksPer500ms = ticksPer500ms;
}

void ChooseClock()
{
    ProbePerformanceCounter();
    TIMECAPS caps = {};
    timeGetDevCaps(&caps, sizeof caps);
    g_clock.timerMinPeriod = caps.wPeriodMin;
    // Requests the timer's finest period so the millisecond timer changes as often as it can
    // during the race below.
    timeBeginPeriod(g_clock.timerMinPeriod);
    if (!g_clock.performanceCounterFlag) return;

    AddAppLog("タイマーの精度を検査します\n");
    int mm = 0, pc = 0;
    uint32_t lastTime = g_counters.milliTimer();
    int64_t lastCount = g_counters.performanceCounter();
    // Stops when either counter has changed 60 times, or early when ProcessMessage returns
    // nonzero.
    while (ProcessMessage() == 0 && mm < 60 && pc < 60) {
        int64_t count = g_counters.performanceCounter();
        if (count != lastCount) {
            lastCount = count;
            ++pc;
        }
        uint32_t time = g_counters.milliTimer();
        if (time != lastTime) {
            lastTime = time;
            ++mm;
        }
    }
    AddAppLogFormat("精度結果 更新回数 マルチメディアタイマー：%d  パフォーマンスカウンター：%d", mm, pc);
    // A tie keeps the performance counter; for example 60 timer changes against 40 counter changes
    // switches to the multimedia timer.
    if (pc < mm) {
        AddAppLogFormat("マルチメディアタイマーを使用します タイマー分解能 : %d.00 ms ",
                        static_cast<int>(g_clock.timerMinPeriod));
        g_clock.performanceCounterFlag = 0;
    } else {
        AddAppLogFormat("パフォーマンスカウンターを使用します タイマー分解能 : %lf KHz ",
                        static_cast<double>(g_clock.performanceFrequency) * 0.001);
    }
}

// The counters count up from 0 at boot: their readings are taken as unsigned.
extern "C" int GetMilliCount(int useCpuCounter)
{
    uint64_t ms = UseCpuCounter(useCpuCounter)
                      ? ScaleCount(g_counters.cpuCounter(), 500, static_cast<uint64_t>(g_clock.cpuTicksPer500ms))
                      : g_counters.milliTimer();
    // The millisecond count wraps at 2^32 whichever counter it comes from.
    return static_cast<int>(static_cast<uint32_t>(ms));
}

extern "C" long long GetMicroCount(int useCpuCounter)
{
    uint64_t us;
    // Without the processor or performance counter, microseconds come from the millisecond timer
    // and step by 1000.
    if (UseCpuCounter(useCpuCounter))
        us = ScaleCount(g_counters.cpuCounter(), 500000, static_cast<uint64_t>(g_clock.cpuTicksPer500ms));
    else if (g_clock.performanceCounterFlag)
        us = ScaleCount(static_cast<uint64_t>(g_counters.performanceCounter()), 1000000,
                        static_cast<uint64_t>(g_clock.performanceFrequency));
    else
        us = static_cast<uint64_t>(g_counters.milliTimer()) * 1000u;
    return static_cast<long long>(us);
}

extern "C" int WaitMilliseconds(int ms)
{
    // Passing 0 reads the millisecond timer, not the processor counter.
    uint32_t start = static_cast<uint32_t>(GetMilliCount(0));
    for (;;) {
        if (ProcessMessage() != 0) break;
        // Deadlines are taken on the wrapping count: start 0xFFFFFFF0, now 0x10 and ms 32 leave a
        // lateness of 0, so the wait ends.
        if (MillisecondsPassed(start, static_cast<uint32_t>(GetMilliCount(0)), ms)) break;
        // Gives up the processor between checks instead of spinning; 0 is returned whether the
        // wait ended or messages stopped it.
        Sleep(1);
    }
    return 0;
}
