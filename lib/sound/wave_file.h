// Reading the RIFF/WAVE container: the format block and where the samples
// lie. Platform-free: the bytes come through a reader, from memory or from a
// file of the file-access layer, and every size in the file is checked
// against the file's own length before it is trusted.
#ifndef VEXLO_SOUND_WAVE_FILE_H
#define VEXLO_SOUND_WAVE_FILE_H

#include <cstddef>
#include <cstdint>

const int WAVE_FORMAT_TAG_PCM = 1;
const int WAVE_FORMAT_TAG_IMA_ADPCM = 0x11;
// The format block's extra bytes kept (IMA and MS ADPCM need 2 and 32).
const int WAVE_FORMAT_EXTRA_LIMIT = 64;

// The format chunk's fields, in the file's order (a WAVEFORMATEX and its
// extra bytes).
struct WaveFormat {
    uint16_t formatTag;
    uint16_t channels;
    uint32_t samplesPerSec;
    uint32_t avgBytesPerSec;
    uint16_t blockAlign;
    uint16_t bitsPerSample;
    uint16_t extraSize; // bytes used in extra
    unsigned char extra[WAVE_FORMAT_EXTRA_LIMIT];
};

struct WaveFileInfo {
    WaveFormat format;
    int64_t dataOffset; // of the first sample byte from the start of the file
    int64_t dataSize;   // whole blocks only: a partial last block is left out
};

enum WaveResult {
    WAVE_OK = 0,
    WAVE_NOT_RIFF,      // no "RIFF....WAVE" header
    WAVE_TRUNCATED,     // a chunk header or the format chunk ends past the file (or a read fails)
    WAVE_NO_FORMAT,     // no "fmt " chunk before the data
    WAVE_NO_DATA,       // no "data" chunk
    WAVE_BAD_FORMAT,    // a format block no player can use (see ParseWave)
    WAVE_SIZE_MISMATCH, // the data chunk claims more bytes than the file holds
};

// Random access to the bytes of a file of known length.
struct WaveReader {
    void *context;
    int64_t size;
    // Reads size bytes at offset into buffer: the number read (less only at
    // the end of the file, or -1 on an error).
    int (*readAt)(void *context, int64_t offset, void *buffer, int size);
};

// A reader over bytes in memory; the reader points at *memory, which must
// outlive it.
struct WaveMemory {
    const unsigned char *bytes;
    size_t size;
};
WaveReader WaveMemoryReader(WaveMemory *memory);

// Walks the chunks of a RIFF/WAVE file: the first "fmt " chunk gives the
// format, the first "data" chunk after it the samples; other chunks are
// skipped (chunks are padded to even sizes). A format is refused when it has
// no channels or more than 2, a zero rate or block alignment, and for PCM
// when its bits are not 8 or 16 or its block alignment and byte rate do not
// follow from channels, bits and rate. A format chunk shorter than 16 bytes,
// or whose extra size claims more bytes than the chunk holds, is refused too;
// extra bytes past WAVE_FORMAT_EXTRA_LIMIT are dropped. On WAVE_OK *info is
// filled.
WaveResult ParseWave(const WaveReader &reader, WaveFileInfo *info);

// A short English name of a result, for test messages.
const char *WaveResultName(WaveResult result);

#endif
