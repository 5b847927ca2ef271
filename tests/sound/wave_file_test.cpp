// The RIFF/WAVE reader over files built here in memory: good files give the
// format and the data's place, broken and hostile ones a clear result and
// (under the sanitizers on the host) no read outside the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "sound/wave_file.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Append16(Bytes &b, uint16_t v)
{
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
// Four bytes, least significant first: 16 gives 10 00 00 00.
void Append32(Bytes &b, uint32_t v)
{
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// Copies the characters without the terminating zero, so a four-character chunk id takes exactly
// four bytes.
void AppendText(Bytes &b, const char *text)
{
    b.insert(b.end(), text, text + std::strlen(text));
}

// A file put together chunk by chunk after "RIFF....WAVE" (or another
// header); the RIFF size is set when the file is taken.
class WaveBuilder {
public:
    explicit WaveBuilder(const char *riff = "RIFF", const char *form = "WAVE")
    {
        // The 12-byte header: the riff id, a size left at 0 until File() fills it in, then the
        // form id. Other ids build the not-RIFF cases.
        AppendText(bytes_, riff);
        Append32(bytes_, 0);
        AppendText(bytes_, form);
    }
    // A chunk whose header tells its body's own size.
    WaveBuilder &Chunk(const char *id, const Bytes &body, bool pad = true)
    {
        // The declared size is the body's real length, so this overload always builds a consistent
        // chunk.
        return Chunk(id, static_cast<uint32_t>(body.size()), body, pad);
    }
    // A chunk whose header tells declared bytes, whatever its body holds; an
    // odd body is padded unless pad is false.
    WaveBuilder &Chunk(const char *id, uint32_t declared, const Bytes &body, bool pad = true)
    {
        AppendText(bytes_, id);
        // declared may exceed the body, as 0xFFFFFFFF does in the hostile cases, so the size field
        // and the bytes that follow can disagree.
        Append32(bytes_, declared);
        bytes_.insert(bytes_.end(), body.begin(), body.end());
        // RIFF bodies are padded to an even length. With pad false the file can end on an odd
        // byte, as in the "odd data unpadded at the end" case.
        if (pad && body.size() % 2 == 1) bytes_.push_back(0);
        return *this;
    }
    // Raw bytes (a cut chunk header).
    WaveBuilder &Raw(const Bytes &raw)
    {
        // No header and no padding, so the file can end inside a chunk header, as in "chunk header
        // cut".
        bytes_.insert(bytes_.end(), raw.begin(), raw.end());
        return *this;
    }
    Bytes File() const
    {
        // Works on a copy, so the builder stays usable and each File() call patches the size
        // afresh.
        Bytes file = bytes_;
        // The RIFF size counts everything after its own 8 bytes ("RIFF" plus the size): a 44-byte
        // file gets 36. It is stored little-endian at bytes 4 to 7.
        uint32_t riff = static_cast<uint32_t>(file.size() - 8);
        for (int i = 0; i < 4; ++i) file[4 + static_cast<size_t>(i)] = static_cast<uint8_t>(riff >> (8 * i));
        return file;
    }

private:
    // Everything appended so far, with the RIFF size still 0.
    Bytes bytes_;
};

// The 16 bytes of a format chunk without cbSize.
Bytes Format(uint16_t tag, uint16_t channels, uint32_t rate, uint32_t byteRate, uint16_t blockAlign, uint16_t bits)
{
    Bytes b;
    Append16(b, tag);
    Append16(b, channels);
    Append32(b, rate);
    Append32(b, byteRate);
    Append16(b, blockAlign);
    Append16(b, bits);
    return b;
}

// A PCM format whose block alignment and byte rate follow from the rest.
Bytes Pcm(uint16_t channels, uint32_t rate, uint16_t bits)
{
    // For 2 channels of 16 bits this gives a block of 4 bytes and, at 44100 Hz, a byte rate of
    // 176400. The bad "byte rate contradicts" case changes only the rate, to 176401.
    uint16_t blockAlign = static_cast<uint16_t>(channels * bits / 8);
    return Format(WAVE_FORMAT_TAG_PCM, channels, rate, rate * blockAlign, blockAlign, bits);
}

// format followed by cbSize and the extra bytes.
Bytes WithExtra(Bytes format, uint16_t cbSize, const Bytes &extra)
{
    // cbSize goes right after the 16 base bytes and need not equal extra's length: cbSize 3 with 2
    // bytes builds "extra size past the chunk".
    Append16(format, cbSize);
    format.insert(format.end(), extra.begin(), extra.end());
    return format;
}

// The first count bytes of b.
Bytes Head(const Bytes &b, size_t count)
{
    // count must not exceed b.size().
    return Bytes(b.begin(), b.begin() + static_cast<ptrdiff_t>(count));
}

Bytes Samples(size_t count)
{
    Bytes b(count);
    // Byte i is i * 7 + 1, wrapping at 256, so data starts 1, 8, 15. The offset check compares the
    // first two bytes with Samples(2).
    for (size_t i = 0; i < count; ++i) b[i] = static_cast<uint8_t>(i * 7 + 1);
    return b;
}

// IMA ADPCM, mono 22050 Hz, 512-byte blocks of 1017 samples.
Bytes ImaFormat()
{
    // A 20-byte format chunk: 16 base bytes, cbSize 2, then two extra bytes, little-endian,
    // holding the 1017 samples per block.
    return WithExtra(Format(WAVE_FORMAT_TAG_IMA_ADPCM, 1, 22050, 11100, 512, 4), 2, {0xF9, 0x03});
}

WaveResult Parse(const Bytes &file, WaveFileInfo *info)
{
    // The reader points into file's bytes, so file must outlive the parse, which finishes inside
    // this call.
    WaveMemory memory{file.data(), file.size()};
    WaveReader reader = WaveMemoryReader(&memory);
    return ParseWave(reader, info);
}

// A file of a format chunk, then a data chunk.
Bytes FormatAndData(const Bytes &format, const Bytes &data = Samples(8))
{
    // With a 16-byte format the data body starts at 12 + 8 + 16 + 8 = 44.
    return WaveBuilder().Chunk("fmt ", format).Chunk("data", data).File();
}

struct GoodCase {
    // Shown with the case when an expectation fails.
    const char *what;
    Bytes file;
    // Where the data chunk's body begins in the file.
    int64_t dataOffset;
    // The data length after any partial last block is dropped.
    int64_t dataSize;
    uint16_t channels;
    uint16_t bits;
    // The extra format bytes the parser should keep.
    Bytes extra;
};

struct BadCase {
    const char *what;
    Bytes file;
    // The result the parser must give for file.
    WaveResult result;
};

std::vector<GoodCase> GoodFiles()
{
    // 100 extra bytes, more than WAVE_FORMAT_EXTRA_LIMIT, so only the head of them is expected
    // back.
    Bytes longExtra = Samples(100);
    // Offsets trace as header 12, plus each chunk's 8-byte header and padded body. cbSize 0: 12 +
    // 8 + 18 + 8 = 46. LIST first: 24 + 24 + 12 (3 bytes padded to 4) + 8 = 68. Ten stereo 16-bit
    // bytes keep 8. IMA: 12 + 28 + 8 = 48, and 1124 bytes keep two 512-byte blocks, 1024. The
    // 118-byte format gives 146, and 72 bytes are exactly two 36-byte blocks.
    return {
        {"PCM 16-bit stereo, 16-byte format", FormatAndData(Pcm(2, 44100, 16)), 44, 8, 2, 16, {}},
        {"PCM 8-bit mono, cbSize 0, odd data unpadded at the end",
         WaveBuilder().Chunk("fmt ", WithExtra(Pcm(1, 22050, 8), 0, {})).Chunk("data", Samples(5), false).File(),
         46, 5, 1, 8, {}},
        {"PCM 8-bit stereo, LIST before the format, odd chunk padded before the data",
         WaveBuilder()
             .Chunk("LIST", Samples(4))
             .Chunk("fmt ", Pcm(2, 11025, 8))
             .Chunk("junk", Samples(3))
             .Chunk("data", Samples(6))
             .File(),
         68, 6, 2, 8, {}},
        {"PCM 16-bit mono, a second format chunk is ignored",
         WaveBuilder().Chunk("fmt ", Pcm(1, 8000, 16)).Chunk("fmt ", Pcm(0, 0, 24)).Chunk("data", Samples(4)).File(),
         68, 4, 1, 16, {}},
        {"PCM 16-bit stereo, partial last block left out", FormatAndData(Pcm(2, 44100, 16), Samples(10)), 44, 8, 2,
         16, {}},
        {"IMA ADPCM with its 2 extra bytes, partial last block left out", FormatAndData(ImaFormat(), Samples(1124)),
         48, 1024, 1, 4, {0xF9, 0x03}},
        {"IMA ADPCM with less than one block", FormatAndData(ImaFormat(), Samples(100)), 48, 0, 1, 4, {0xF9, 0x03}},
        {"100 extra bytes: the first 64 kept, the whole chunk skipped",
         FormatAndData(WithExtra(Format(0x7777, 2, 32000, 16000, 36, 4), 100, longExtra), Samples(72)),
         146, 72, 2, 4, Head(longExtra, WAVE_FORMAT_EXTRA_LIMIT)},
    };
}

std::vector<BadCase> BadFiles()
{
    // The 44-byte PCM file. Cutting it at 11 bytes ends inside the 12-byte header.
    Bytes good = FormatAndData(Pcm(2, 44100, 16));
    Bytes data = Samples(8);
    // Mono 8-bit: a block of 1 byte, so any data length is whole blocks and only the chunk
    // structure can fail.
    Bytes mono8 = Pcm(1, 8000, 8);
    // The 16 base IMA bytes without cbSize, so each case sets its own cbSize and extra.
    Bytes imaBase = Format(WAVE_FORMAT_TAG_IMA_ADPCM, 1, 22050, 11100, 512, 4);
    // Cases traced: a format chunk declaring 0xFFFFFFFF has more bytes after it than a format is
    // read for, yet still fewer than declared, so it is truncated. A skipped chunk declaring near
    // 2^32 jumps past the file's end, and the expected result is "no format" or "no data" rather
    // than truncated. Data declaring 9 with 8 present is a size mismatch. "3 channels" and
    // "24-bit" use 12 bytes, whole 6-byte blocks, so only the format can refuse them.
    return {
        {"empty file", {}, WAVE_NOT_RIFF},
        {"header cut at 11 bytes", Head(good, 11), WAVE_NOT_RIFF},
        {"RIFX", WaveBuilder("RIFX").Chunk("fmt ", mono8).Chunk("data", data).File(), WAVE_NOT_RIFF},
        {"RIFF but not WAVE", WaveBuilder("RIFF", "AVI ").Chunk("fmt ", mono8).Chunk("data", data).File(),
         WAVE_NOT_RIFF},
        {"chunk header cut", WaveBuilder().Raw({'f', 'm', 't', ' ', 16}).File(), WAVE_TRUNCATED},
        {"chunk header cut after the format", WaveBuilder().Chunk("fmt ", mono8).Raw({'d', 'a', 't'}).File(),
         WAVE_TRUNCATED},
        {"format chunk cut", WaveBuilder().Chunk("fmt ", 16, Head(mono8, 10)).File(), WAVE_TRUNCATED},
        // More bytes follow than a format chunk is read for.
        {"format chunk size near 2^32",
         WaveBuilder().Chunk("fmt ", 0xFFFFFFFF, mono8).Chunk("data", Samples(100)).File(), WAVE_TRUNCATED},
        {"format chunk of 14 bytes", FormatAndData(Head(mono8, 14)), WAVE_BAD_FORMAT},
        {"no chunks", WaveBuilder().File(), WAVE_NO_FORMAT},
        {"missing format", WaveBuilder().Chunk("LIST", Samples(4)).Chunk("data", data).File(), WAVE_NO_FORMAT},
        {"data before the format", WaveBuilder().Chunk("data", data).Chunk("fmt ", mono8).File(), WAVE_NO_FORMAT},
        {"skipped chunk size near 2^32 before the format",
         WaveBuilder().Chunk("LIST", 0xFFFFFFFE, Samples(4)).Chunk("fmt ", mono8).Chunk("data", data).File(),
         WAVE_NO_FORMAT},
        {"missing data", WaveBuilder().Chunk("fmt ", mono8).Chunk("LIST", Samples(4)).File(), WAVE_NO_DATA},
        {"skipped chunk size near 2^32 before the data",
         WaveBuilder().Chunk("fmt ", mono8).Chunk("LIST", 0xFFFFFFFF, Samples(4)).Chunk("data", data).File(),
         WAVE_NO_DATA},
        {"data size past the end", WaveBuilder().Chunk("fmt ", mono8).Chunk("data", 9, data).File(),
         WAVE_SIZE_MISMATCH},
        {"data size near 2^32", WaveBuilder().Chunk("fmt ", mono8).Chunk("data", 0xFFFFFFFE, data).File(),
         WAVE_SIZE_MISMATCH},
        {"extra size past the chunk", FormatAndData(WithExtra(imaBase, 3, {0xF9, 0x03})), WAVE_BAD_FORMAT},
        {"extra size 65535", FormatAndData(WithExtra(imaBase, 0xFFFF, Samples(64))), WAVE_BAD_FORMAT},
        {"PCM block align contradicts channels and bits", FormatAndData(Format(1, 2, 44100, 88200, 2, 16)),
         WAVE_BAD_FORMAT},
        {"PCM byte rate contradicts rate and block align", FormatAndData(Format(1, 2, 44100, 176401, 4, 16)),
         WAVE_BAD_FORMAT},
        {"no channels", FormatAndData(Pcm(0, 8000, 8)), WAVE_BAD_FORMAT},
        {"3 channels", FormatAndData(Pcm(3, 8000, 16), Samples(12)), WAVE_BAD_FORMAT},
        {"zero rate", FormatAndData(Pcm(1, 0, 8)), WAVE_BAD_FORMAT},
        {"zero block align", FormatAndData(Format(WAVE_FORMAT_TAG_IMA_ADPCM, 1, 22050, 11100, 0, 4)), WAVE_BAD_FORMAT},
        {"24-bit PCM", FormatAndData(Pcm(2, 44100, 24), Samples(12)), WAVE_BAD_FORMAT},
    };
}

TEST(WaveFile, GoodFilesGiveTheFormatAndTheWholeBlocksOfData)
{
    for (const GoodCase &c : GoodFiles()) {
        WaveFileInfo info{};
        ASSERT_EQ(WAVE_OK, Parse(c.file, &info)) << c.what;
        EXPECT_EQ(c.dataOffset, info.dataOffset) << c.what;
        EXPECT_EQ(c.dataSize, info.dataSize) << c.what;
        EXPECT_EQ(c.channels, info.format.channels) << c.what;
        EXPECT_EQ(c.bits, info.format.bitsPerSample) << c.what;
        // Data is cut to whole blocks, so the size divides evenly however many bytes the file
        // held.
        EXPECT_EQ(0, info.dataSize % info.format.blockAlign) << c.what;
        // Every field as the file's first format chunk holds it.
        const WaveFormat &f = info.format;
        // Rebuilds the 16 base bytes from the parsed fields and compares them with the bytes after
        // the first "fmt " header. std::search takes the first match, which is what shows that a
        // second format chunk is ignored.
        Bytes fields =
            Format(f.formatTag, f.channels, f.samplesPerSec, f.avgBytesPerSec, f.blockAlign, f.bitsPerSample);
        Bytes marker = {'f', 'm', 't', ' '};
        auto chunk = std::search(c.file.begin(), c.file.end(), marker.begin(), marker.end());
        ASSERT_LE(chunk + 8 + 16, c.file.end()) << c.what;
        EXPECT_EQ(fields, Bytes(chunk + 8, chunk + 8 + 16)) << c.what;
        // Sizes are checked first, so the byte comparison below reads within extra.
        ASSERT_EQ(c.extra.size(), static_cast<size_t>(info.format.extraSize)) << c.what;
        EXPECT_EQ(c.extra, Bytes(info.format.extra, info.format.extra + info.format.extraSize)) << c.what;
        // The data chunk's first bytes are where the offset points.
        EXPECT_EQ(Samples(2), Bytes(c.file.begin() + info.dataOffset, c.file.begin() + info.dataOffset + 2)) << c.what;
    }
}

TEST(WaveFile, BrokenAndHostileFilesAreRefused)
{
    for (const BadCase &c : BadFiles()) {
        WaveFileInfo info{};
        WaveResult result = Parse(c.file, &info);
        // The result's name is printed so a failure says what the parser answered.
        EXPECT_EQ(c.result, result) << c.what << ": " << WaveResultName(result);
    }
}

TEST(WaveFile, EveryCutOfAFileIsRefused)
{
    // Skipped chunks before and after the format, an odd one among them, and data of exactly two
    // IMA blocks: each cut lands in a different part of the walk.
    Bytes file = WaveBuilder()
                     .Chunk("LIST", Samples(5))
                     .Chunk("fmt ", ImaFormat())
                     .Chunk("fact", Samples(4))
                     .Chunk("data", Samples(1024))
                     .File();
    WaveFileInfo info{};
    // The whole file must parse first, so the failures below come from the cut alone.
    ASSERT_EQ(WAVE_OK, Parse(file, &info));
    // Each shorter prefix keeps the full file's RIFF size, so the parser must notice the missing
    // bytes itself. Cut at 0, the file is empty.
    for (size_t length = 0; length < file.size(); ++length) {
        EXPECT_NE(WAVE_OK, Parse(Head(file, length), &info)) << "cut at " << length;
    }
}

TEST(WaveFile, AFailingReadIsTruncated)
{
    Bytes file = FormatAndData(Pcm(2, 44100, 16));
    WaveMemory memory{file.data(), file.size()};
    WaveReader reader = WaveMemoryReader(&memory);
    // The header reads, every later read fails.
    reader.readAt = [](void *context, int64_t offset, void *buffer, int size) {
        // Only the read of the 12-byte header at offset 0 succeeds. Every chunk read after it gets
        // -1.
        if (offset > 0) return -1;
        // Delegates to a memory reader built over the same WaveMemory, so offset 0 reads exactly
        // as normal.
        return WaveMemoryReader(static_cast<WaveMemory *>(context)).readAt(context, offset, buffer, size);
    };
    WaveFileInfo info{};
    EXPECT_EQ(WAVE_TRUNCATED, ParseWave(reader, &info));
}

TEST(WaveFile, MemoryReaderStopsAtTheEnd)
{
    const unsigned char bytes[] = {1, 2, 3, 4, 5};
    WaveMemory memory{bytes, sizeof bytes};
    WaveReader reader = WaveMemoryReader(&memory);
    EXPECT_EQ(5, reader.size);
    unsigned char buffer[4] = {9, 9, 9, 9};
    // From offset 3 only bytes 4 and 5 remain, so 2 of the 4 requested come back and buffer[2]
    // keeps its 9.
    EXPECT_EQ(2, reader.readAt(reader.context, 3, buffer, 4));
    EXPECT_EQ(4, buffer[0]);
    EXPECT_EQ(5, buffer[1]);
    EXPECT_EQ(9, buffer[2]);
    // At the end, or far past it, a read gives 0 bytes rather than an error. Only a negative
    // offset gives -1.
    EXPECT_EQ(0, reader.readAt(reader.context, 5, buffer, 4));
    EXPECT_EQ(0, reader.readAt(reader.context, 1LL << 40, buffer, 4));
    EXPECT_EQ(-1, reader.readAt(reader.context, -1, buffer, 4));
}

TEST(WaveFile, EveryResultHasItsOwnName)
{
    std::set<std::string> names;
    // Walks the enum from WAVE_OK to WAVE_SIZE_MISMATCH, so it assumes the values in between are
    // consecutive. The set drops duplicates, so 7 entries means 7 distinct names.
    for (int r = WAVE_OK; r <= WAVE_SIZE_MISMATCH; ++r) names.insert(WaveResultName(static_cast<WaveResult>(r)));
    EXPECT_EQ(7u, names.size());
    EXPECT_EQ("ok", std::string(WaveResultName(WAVE_OK)));
}

} // namespace
