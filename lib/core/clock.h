// Clocks: milliseconds for time-outs, waits and pacing; microseconds for
// fine timing. Only differences between two readings mean anything.
#ifndef VEXLO_CORE_CLOCK_H
#define VEXLO_CORE_CLOCK_H

#include <cstdint>

// Reads the performance counter's rate; its time is used when it has one.
void ProbePerformanceCounter();
// At window creation: keeps the performance counter only if it changes at
// least as often as the millisecond timer (pumps messages while testing).
void ChooseClock();
// The processor's time-stamp counter, measured by the system report.
void SetCpuCounter(int present, int64_t ticksPer500ms);

// Test seam: the counters behind the clocks, for values this machine does not
// reach in a test run (hours of counting, the wrap of the millisecond timer).
// A null member keeps the real counter; a null record restores them all.
struct ClockCounters {
    int64_t (*performanceCounter)();
    int64_t (*performanceFrequency)(); // 0: no performance counter
    uint32_t (*milliTimer)();          // the multimedia timer, in ms
    uint64_t (*cpuCounter)();          // the processor's time-stamp counter
};
void SetClockCounters(const ClockCounters *counters);

#endif
