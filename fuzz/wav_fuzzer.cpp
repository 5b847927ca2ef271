// The RIFF/WAVE reader over the fuzzer's input in memory. A file it accepts
// must describe whole blocks of data inside the input, and the data is read
// in full so that a wrong offset shows up as an out-of-bounds read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "sound/wave_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    WaveMemory memory{data, size};
    WaveReader reader = WaveMemoryReader(&memory);
    WaveFileInfo info{};
    if (ParseWave(reader, &info) != WAVE_OK) return 0;
    const WaveFormat &format = info.format;
    if (info.dataOffset < 0 || info.dataSize < 0) std::abort();
    if (info.dataOffset + info.dataSize > static_cast<int64_t>(size)) std::abort();
    if (format.blockAlign == 0 || info.dataSize % format.blockAlign != 0) std::abort();
    if (format.extraSize > WAVE_FORMAT_EXTRA_LIMIT) std::abort();
    if (format.channels < 1 || format.channels > 2 || format.samplesPerSec == 0) std::abort();
    unsigned sum = 0;
    for (int64_t i = 0; i < info.dataSize; ++i) sum += data[info.dataOffset + i];
    for (int i = 0; i < format.extraSize; ++i) sum += format.extra[i];
    volatile unsigned sink = sum;
    (void)sink;
    return 0;
}
