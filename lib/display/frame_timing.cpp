/*
 * Measures the length of one frame from repeated blank-to-blank samples and turns it into a pacing
 * threshold. RunPacedWait uses that threshold to sleep and then wait for the blank before a
 * present. The device and clock come in only through the FrameSampler and PacingOps callbacks.
 * Presented frames are counted in a 32-bit count plus a wrap count, and a ring of present times
 * yields the frames of the last second.
 */
#include "frame_timing.h"
#include "../core/clock_arithmetic.h"

int SearchFrameTime(const int samples[kFrameSampleCount])
{
    // Samples {16, 17, 16, 17} return 16, because samples 0 and 2 match; four different values
    // return -1.
    for (int i = 0; i < kFrameSampleCount - 1; ++i) {
        for (int j = i + 1; j < kFrameSampleCount; ++j) {
            if (samples[i] == samples[j]) return samples[i];
        }
    }
    return -1;
}

int MeasureFrameTime(const FrameSampler &sampler, int lastSamples[kFrameSampleCount])
{
    int frameTime = -1;
    // Passes 1 to 4 take samples and search them. The fifth only samples and then breaks, so a
    // miss there returns -1.
    for (int pass = 1; frameTime == -1; ++pass) {
        sampler.takeSamples(sampler.context, lastSamples);
        if (pass == kFrameTimePasses) break;
        frameTime = SearchFrameTime(lastSamples);
    }
    return frameTime;
}

int PacingThreshold(int frameTime)
{
    // A 16 ms frame gives (32 - 4) / 3 = 9 ms.
    return frameTime == -1 ? -1 : (2 * frameTime - 4) / 3;
}

int EffectivePacingThreshold(int threshold)
{
    return threshold == -1 ? 5 : threshold;
}

int RunPacedWait(int lastTime, int threshold, const PacingOps &ops)
{
    int limit = EffectivePacingThreshold(threshold);
    if (ElapsedMilliseconds(lastTime, ops.now(ops.context)) < limit) {
        // Early: give the processor away until most of the frame has gone,
        // then block for the blank itself.
        while (ElapsedMilliseconds(lastTime, ops.now(ops.context)) < limit) ops.sleepOneMs(ops.context);
        ops.waitForBlank(ops.context);
    } else if (!ops.inBlank(ops.context)) {
        ops.waitForBlank(ops.context);
    }
    return ops.now(ops.context);
}

void CountFrame(FrameCounter *counter)
{
    // At 0xFFFFFFFF the next frame rolls the count to 0 and adds one to wraps, so
    // FrameCounterValue still climbs by one.
    if (counter->count == 0xFFFFFFFFu) {
        counter->count = 0;
        ++counter->wraps;
    } else {
        ++counter->count;
    }
}

void ResetFrameCounter(FrameCounter *counter)
{
    counter->count = 0;
    counter->wraps = 0;
}

uint64_t FrameCounterValue(const FrameCounter &counter)
{
    return (static_cast<uint64_t>(counter.wraps) << 32) | counter.count;
}

void ResetFrameRateMeter(FrameRateMeter *meter)
{
    meter->next = 0;
    meter->stored = 0;
}

void RecordFrameTime(FrameRateMeter *meter, int nowMs)
{
    meter->times[meter->next] = nowMs;
    meter->next = (meter->next + 1) % kFrameRateRingSize;
    if (meter->stored < kFrameRateRingSize) ++meter->stored;
}

int FramesInLastSecond(const FrameRateMeter &meter, int nowMs)
{
    // Newest first; the times only grow, so the first one too old ends it.
    int count = 0;
    for (int i = 1; i <= meter.stored; ++i) {
        int time = meter.times[(meter.next - i + kFrameRateRingSize) % kFrameRateRingSize];
        // The subtraction is unsigned. At nowMs 5000, a time of 4001 is 999 ms old and counts,
        // while 4000 is 1000 ms old and ends the count. A time after nowMs wraps to a huge age.
        uint32_t age = static_cast<uint32_t>(nowMs) - static_cast<uint32_t>(time);
        if (age >= 1000u) break;
        ++count;
    }
    return count;
}
