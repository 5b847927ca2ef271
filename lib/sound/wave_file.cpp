#include "wave_file.h"

#include <cstring>

namespace {

const int CHUNK_HEADER_SIZE = 8;
const int RIFF_HEADER_SIZE = 12;
// The format fields up to bitsPerSample, then cbSize.
const int FORMAT_BASE_SIZE = 16;
const int FORMAT_EXTRA_AT = 18;

uint16_t Read16(const unsigned char *p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

uint32_t Read32(const unsigned char *p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// Reads exactly size bytes at offset; a short read or an error is false.
bool ReadExactly(const WaveReader &reader, int64_t offset, void *buffer, int size)
{
    return reader.readAt(reader.context, offset, buffer, size) == size;
}

int MemoryReadAt(void *context, int64_t offset, void *buffer, int size)
{
    const WaveMemory *memory = static_cast<const WaveMemory *>(context);
    if (offset < 0 || size < 0) return -1;
    int64_t total = static_cast<int64_t>(memory->size);
    if (offset >= total) return 0;
    int64_t left = total - offset;
    int count = left < size ? static_cast<int>(left) : size;
    std::memcpy(buffer, memory->bytes + offset, static_cast<size_t>(count));
    return count;
}

// Fills *format from a format chunk of chunkSize bytes (all inside the
// file) whose body starts at offset.
WaveResult ReadFormat(const WaveReader &reader, int64_t offset, uint32_t chunkSize, WaveFormat *format)
{
    if (chunkSize < FORMAT_BASE_SIZE) return WAVE_BAD_FORMAT;
    unsigned char body[FORMAT_EXTRA_AT + WAVE_FORMAT_EXTRA_LIMIT];
    // A 16-byte chunk has no cbSize (PCM written without it); a 17-byte one
    // has a stray byte, not a size.
    int wanted = chunkSize >= sizeof body ? static_cast<int>(sizeof body) : static_cast<int>(chunkSize);
    if (!ReadExactly(reader, offset, body, wanted)) return WAVE_TRUNCATED;
    *format = WaveFormat{};
    format->formatTag = Read16(body);
    format->channels = Read16(body + 2);
    format->samplesPerSec = Read32(body + 4);
    format->avgBytesPerSec = Read32(body + 8);
    format->blockAlign = Read16(body + 12);
    format->bitsPerSample = Read16(body + 14);
    if (chunkSize >= FORMAT_EXTRA_AT) {
        uint16_t claimed = Read16(body + 16);
        if (FORMAT_EXTRA_AT + static_cast<uint32_t>(claimed) > chunkSize) return WAVE_BAD_FORMAT;
        // Only the first bytes are kept: the formats this library plays need
        // far fewer.
        format->extraSize = claimed > WAVE_FORMAT_EXTRA_LIMIT ? WAVE_FORMAT_EXTRA_LIMIT : claimed;
        std::memcpy(format->extra, body + FORMAT_EXTRA_AT, format->extraSize);
    }

    if (format->channels == 0 || format->channels > 2) return WAVE_BAD_FORMAT;
    if (format->samplesPerSec == 0 || format->blockAlign == 0) return WAVE_BAD_FORMAT;
    if (format->formatTag == WAVE_FORMAT_TAG_PCM) {
        if (format->bitsPerSample != 8 && format->bitsPerSample != 16) return WAVE_BAD_FORMAT;
        if (format->blockAlign != format->channels * format->bitsPerSample / 8) return WAVE_BAD_FORMAT;
        if (format->avgBytesPerSec != static_cast<uint64_t>(format->samplesPerSec) * format->blockAlign)
            return WAVE_BAD_FORMAT;
    }
    return WAVE_OK;
}

} // namespace

WaveReader WaveMemoryReader(WaveMemory *memory)
{
    WaveReader reader{};
    reader.context = memory;
    reader.size = memory ? static_cast<int64_t>(memory->size) : 0;
    reader.readAt = MemoryReadAt;
    return reader;
}

// The RIFF size in the header is not trusted: writers that stream leave it 0
// or stale. The walk goes by the file's length, all in 64 bits, so that no
// chunk size near 2^32 wraps an offset.
WaveResult ParseWave(const WaveReader &reader, WaveFileInfo *info)
{
    const int64_t fileSize = reader.size;
    unsigned char header[RIFF_HEADER_SIZE];
    if (fileSize < RIFF_HEADER_SIZE || !ReadExactly(reader, 0, header, RIFF_HEADER_SIZE)) return WAVE_NOT_RIFF;
    if (std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "WAVE", 4) != 0) return WAVE_NOT_RIFF;

    WaveFormat format{};
    bool haveFormat = false;
    int64_t at = RIFF_HEADER_SIZE;
    while (at < fileSize) {
        if (fileSize - at < CHUNK_HEADER_SIZE) return WAVE_TRUNCATED;
        unsigned char chunk[CHUNK_HEADER_SIZE];
        if (!ReadExactly(reader, at, chunk, CHUNK_HEADER_SIZE)) return WAVE_TRUNCATED;
        const uint32_t chunkSize = Read32(chunk + 4);
        const int64_t body = at + CHUNK_HEADER_SIZE;
        const int64_t bodyRoom = fileSize - body;
        if (std::memcmp(chunk, "fmt ", 4) == 0 && !haveFormat) {
            if (chunkSize > bodyRoom) return WAVE_TRUNCATED;
            WaveResult result = ReadFormat(reader, body, chunkSize, &format);
            if (result != WAVE_OK) return result;
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat) return WAVE_NO_FORMAT;
            if (chunkSize > bodyRoom) return WAVE_SIZE_MISMATCH;
            info->format = format;
            info->dataOffset = body;
            info->dataSize = chunkSize - chunkSize % format.blockAlign;
            return WAVE_OK;
        }
        // Chunks are padded to even sizes. A skipped chunk running past the
        // end ends the walk.
        at = body + chunkSize + (chunkSize & 1);
    }
    return haveFormat ? WAVE_NO_DATA : WAVE_NO_FORMAT;
}

const char *WaveResultName(WaveResult result)
{
    switch (result) {
    case WAVE_OK: return "ok";
    case WAVE_NOT_RIFF: return "not a RIFF/WAVE file";
    case WAVE_TRUNCATED: return "truncated";
    case WAVE_NO_FORMAT: return "no format chunk";
    case WAVE_NO_DATA: return "no data chunk";
    case WAVE_BAD_FORMAT: return "bad format";
    case WAVE_SIZE_MISMATCH: return "data size past the end";
    }
    return "unknown result";
}
