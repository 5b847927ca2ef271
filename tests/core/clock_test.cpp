// The clocks over counters that a test run cannot reach on this machine (a
// performance or time-stamp counter that has run for days, the millisecond
// timer at 2^31 and at its wrap): the counters come from the clock seam.
#include <gtest/gtest.h>
#include <windows.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>

#include "Vexlo.h"
#include "core/clock.h"
#include "core/core_state.h"
#include "core/main_window.h"
#include "support/child_process.h"
#include "support/started_log.h"

namespace {

int64_t g_performanceCounter, g_performanceFrequency;
uint32_t g_milliTimer;
uint64_t g_cpuCounter;

int64_t PerformanceCounter() { return g_performanceCounter; }
int64_t PerformanceFrequency() { return g_performanceFrequency; }
uint32_t MilliTimer() { return g_milliTimer; }
uint64_t CpuCounter() { return g_cpuCounter; }

const ClockCounters kFixedCounters = {PerformanceCounter, PerformanceFrequency, MilliTimer, CpuCounter};

// The processor counter is read only while the library runs: the readings
// are taken in a started library (window only) and written as name=value lines.
CHILD_SCENARIO(clock_readings)
{
    SetNoDisplayStart(1);
    ChangeWindowMode(1);
    if (InitLibrary() != 0) return 10;
    SetClockCounters(&kFixedCounters);
    std::ostringstream out;

    // 100 days of a 10 MHz performance counter.
    g_performanceFrequency = 10000000;
    g_performanceCounter = 86400000000000 + 7;
    ProbePerformanceCounter();
    out << "performance_us=" << GetMicroCount(0) << "\n";

    // Without a performance counter, the millisecond timer just before its wrap.
    g_performanceFrequency = 0;
    ProbePerformanceCounter();
    g_milliTimer = 0xFFFFFFFFu;
    out << "timer_us=" << GetMicroCount(0) << "\n";
    out << "timer_ms=" << GetMilliCount(0) << "\n";

    // A 3 GHz time-stamp counter (1.5e9 ticks per 500 ms) after two hours and
    // after 100 days; the millisecond count wraps at 2^32.
    SetCpuCounter(1, 1500000000);
    g_cpuCounter = 21600000000000ull;
    out << "cpu_2h_us=" << GetMicroCount(1) << "\n";
    out << "cpu_2h_ms=" << GetMilliCount(1) << "\n";
    g_cpuCounter = 25920000000000000ull;
    out << "cpu_100d_us=" << GetMicroCount(1) << "\n";
    out << "cpu_100d_ms=" << GetMilliCount(1) << "\n";

    SetClockCounters(nullptr);
    EndLibrary();
    FILE *file = std::fopen("readings.txt", "wb");
    if (!file) return 11;
    std::fputs(out.str().c_str(), file);
    std::fclose(file);
    return 0;
}

std::map<std::string, std::string> ReadReadings(const std::string &text)
{
    std::map<std::string, std::string> readings;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        size_t equals = line.find('=');
        if (equals != std::string::npos) readings[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return readings;
}

TEST(Clock, CountersThatRanForDaysConvertWithoutOverflow)
{
    std::string dir = MakeTestDirectory("clock");
    ChildResult child = RunChildScenario("clock_readings", dir);
    ASSERT_TRUE(child.finished);
    ASSERT_EQ(0, child.exitCode);
    std::map<std::string, std::string> readings = ReadReadings(ReadWholeFile(dir + "readings.txt"));
    const std::pair<const char *, const char *> expected[] = {
        {"performance_us", "8640000000000"},
        {"timer_us", "4294967295000"},
        {"timer_ms", "-1"},
        {"cpu_2h_us", "7200000000"},
        {"cpu_2h_ms", "7200000"},
        {"cpu_100d_us", "8640000000000"},
        {"cpu_100d_ms", "50065408"}, // 8,640,000,000 modulo 2^32
    };
    for (const auto &e : expected) EXPECT_EQ(e.second, readings[e.first]) << e.first;
}

// The millisecond timer advances by a step at every read. A wait that has not
// ended after kReadLimit reads is stopped by closing the window (the real
// fault: it would have run for weeks).
const int kReadLimit = 200;
struct SteppedTimer {
    uint32_t value, step;
    int reads;
    bool closed;
} g_stepped;

uint32_t SteppedMilliTimer()
{
    uint32_t value = g_stepped.value;
    g_stepped.value += g_stepped.step;
    if (++g_stepped.reads == kReadLimit) {
        g_stepped.closed = true;
        PostMessageA(GetMainWindowHandle(), WM_CLOSE, 0, 0);
    }
    return value;
}

class ClockWaitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Core().options.windowModeFlag = 1;
        ASSERT_EQ(0, CreateMainWindow());
    }
    void TearDown() override
    {
        SetClockCounters(nullptr);
        DestroyMainWindow();
    }
    StartedLog log_{"clock-wait"};
};

TEST_F(ClockWaitTest, WaitsLastTheirTimeAcross2To31AndTheWrap)
{
    struct Case { uint32_t start, step; int ms; } cases[] = {
        {0x7FFFFFF0u, 10, 100},           // the deadline lies past 2^31
        {0x7FFFFFF0u, 4, 14},             // the readings pass 2^31, never landing on the deadline
        {0xFFFFFFF0u, 4, 32},             // across the wrap to 0
        {0x12345678u, 0x4000000u, INT_MAX}, // the longest wait
    };
    ClockCounters counters = {};
    counters.milliTimer = SteppedMilliTimer;
    for (const Case &c : cases) {
        g_stepped = {c.start, c.step, 0, false};
        SetClockCounters(&counters);
        EXPECT_EQ(0, WaitMilliseconds(c.ms));
        SetClockCounters(nullptr);
        ASSERT_FALSE(g_stepped.closed) << std::hex << c.start << ": still waiting after " << kReadLimit << " reads";
        // The last reading (the one that ended the wait) is one step behind.
        uint32_t waited = g_stepped.value - c.step - c.start;
        EXPECT_GE(waited, static_cast<uint32_t>(c.ms)) << std::hex << c.start << ": ended early";
    }
}

} // namespace
