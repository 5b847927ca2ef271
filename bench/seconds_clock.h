// The clock of the Windows benchmarks: seconds from the performance counter.
#ifndef VEXLO_BENCH_SECONDS_CLOCK_H
#define VEXLO_BENCH_SECONDS_CLOCK_H

#include <windows.h>

inline double Now()
{
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) / static_cast<double>(frequency.QuadPart);
}

#endif
