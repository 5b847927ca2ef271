/*
 * Exercises the default file-access table and its replacements through the file stream and the
 * FileAccess* entry points, comparing read results, positions and the end flag with bytes written
 * to a test directory. Most tests run once per kModes entry, which selects read-ahead, blocking
 * and a forced sector size through the sector-size probe. Read polls ProcessAsyncReads or the idle
 * entry until a non-blocking read completes. The fixture records the open-file count and the
 * tracked memory totals in SetUp and requires them back in TearDown, so each test must close its
 * files and let ProcessAsyncReads finish pending closes. Replacement tables are installed with
 * SetFileAccessFunctions and removed again by passing null.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "Vexlo.h"
#include "core/default_file_access.h"
#include "core/file_access.h"
#include "graph/graph_manage.h"
#include "support/child_process.h"

namespace {

// The same seed always gives the same bytes, so a failing case can be rebuilt from the seed in its
// trace; each 32-bit draw keeps only its low byte through the char cast.
std::string MakeContent(size_t size, unsigned seed)
{
    std::mt19937 rng(seed);
    std::string bytes(size, '\0');
    for (char &c : bytes) c = static_cast<char>(rng());
    return bytes;
}

// The ASSERTs inside this void helper return from the helper only, so a caller keeps running with
// whatever was written; "wb" keeps the bytes free of newline translation.
void WriteBytes(const std::string &path, const std::string &bytes)
{
    FILE *file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, file) << path;
    ASSERT_EQ(bytes.size(), std::fwrite(bytes.data(), 1, bytes.size(), file));
    std::fclose(file);
}

// The value ForcedSectorSize returns for every file name; UseMode sets it before installing the
// probe, and 0 is what the "read-ahead, cached" mode forces.
int g_forcedSectorSize;
int ForcedSectorSize(const char *) { return g_forcedSectorSize; }

// The three ways of the default table to read, and how a test waits for a
// non-blocking read.
enum class Wait { None, ProcessAsyncReads, IdleEntry };
// readAhead and blocking go straight to FileAccessOpen, sectorSize to UseMode, and wait tells Read
// how to wait for a non-blocking read.
struct Mode {
    const char *name;
    int readAhead;
    int blocking;
    int sectorSize; // -1: the drive's own answer
    Wait wait;
};
// Only the last two entries are non-blocking, and both keep the drive's own sector size; tests
// that need a whole read at once skip them by their blocking flag.
const Mode kModes[] = {
    {"blocking", 0, 1, -1, Wait::None},
    {"read-ahead on this drive", 1, 1, -1, Wait::None},
    {"read-ahead, cached", 1, 1, 0, Wait::None},
    {"read-ahead, unbuffered 4096-byte sectors", 1, 1, 4096, Wait::None},
    {"non-blocking, ProcessAsyncReads", 0, 0, -1, Wait::ProcessAsyncReads},
    {"non-blocking, idle polling", 0, 0, -1, Wait::IdleEntry},
};

// Every test leaves the default table installed, no file open and the
// tracked totals as it found them.
class FileAccessTest : public ::testing::Test {
protected:
    // The baselines are taken before the test body runs, so files or tracked memory left by
    // earlier tests do not count against this one.
    void SetUp() override
    {
        dir_ = MakeTestDirectory("files");
        GetTrackedMemoryTotals(&baseSize_, &baseCount_);
        baseFiles_ = CountOpenFiles();
    }
    void TearDown() override
    {
        // TearDown runs even when an ASSERT ended the body early, so the default table and probe
        // are restored before the counts are compared; a file that an early return left open shows
        // up as a count mismatch.
        SetFileAccessFunctions(nullptr);
        SetSectorSizeProbe(nullptr);
        EXPECT_EQ(baseFiles_, CountOpenFiles());
        int size = 0, count = 0;
        GetTrackedMemoryTotals(&size, &count);
        EXPECT_EQ(baseSize_, size);
        EXPECT_EQ(baseCount_, count);
    }
    std::string MakeFile(const std::string &name, const std::string &bytes)
    {
        std::string path = dir_ + name;
        WriteBytes(path, bytes);
        return path;
    }
    // A negative sectorSize removes the probe so the drive itself is asked; any other value, 0
    // included, is answered by ForcedSectorSize.
    void UseMode(const Mode &mode)
    {
        g_forcedSectorSize = mode.sectorSize;
        SetSectorSizeProbe(mode.sectorSize < 0 ? nullptr : ForcedSectorSize);
    }
    // Reads through the file stream; a non-blocking read is waited for.
    int Read(const Mode &mode, void *file, void *buffer, int itemSize, int itemCount)
    {
        const StreamFunctions *s = GetFileStreamFunctions();
        int result = s->read(buffer, itemSize, itemCount, file);
        // Blocking modes return the result at once. Otherwise the read has only been started, and
        // its result is kept while up to a million polls wait for idle to answer 1; the
        // ProcessAsyncReads wait runs completions before every idle check, and the IdleEntry wait
        // relies on the idle entry alone.
        if (mode.wait == Wait::None) return result;
        for (int polls = 0; polls < 1000000; ++polls) {
            if (mode.wait == Wait::ProcessAsyncReads) ProcessAsyncReads();
            if (s->idle(file) == 1) return result;
        }
        // Reached only after a million polls without idle answering 1; the started result is still
        // returned so the caller's own checks report what follows.
        ADD_FAILURE() << "the read never completed";
        return result;
    }

    // dir_ ends with a separator, since file names are appended to it directly.
    std::string dir_;
    int baseSize_ = 0, baseCount_ = 0, baseFiles_ = 0;
};

// Random reads and seeks through each mode against the bytes written.
TEST_F(FileAccessTest, RandomReadsAndSeeksReturnTheFileBytes)
{
    // A tiny file, one of exactly 65536 bytes, and one of several megabytes whose size is off any
    // power-of-two boundary.
    const size_t sizes[] = {5, 65536, 3 * 1048576 + 1234};
    const int itemSizes[] = {1, 2, 3, 4, 7, 16, 4096};
    // The content uses the seed before its first increment, and each size and mode pair then gets
    // its own seed, named in the trace so the step sequence can be replayed.
    unsigned caseSeed = 20261201;
    for (size_t size : sizes) {
        std::string path = MakeFile("random" + std::to_string(size) + ".bin", MakeContent(size, caseSeed));
        const std::string plain = ReadWholeFile(path);
        ASSERT_EQ(size, plain.size());
        const int fileSize = static_cast<int>(size);
        for (const Mode &mode : kModes) {
            ++caseSeed;
            SCOPED_TRACE(::testing::Message() << "size " << size << ", " << mode.name << ", seed " << caseSeed);
            UseMode(mode);
            std::mt19937 rng(caseSeed);
            void *file = FileAccessOpen(path.c_str(), mode.readAhead, mode.blocking);
            ASSERT_NE(nullptr, file);
            const StreamFunctions *s = GetFileStreamFunctions();
            // The model of the stream: after every step tell must report position, and eof must
            // report atEnd.
            int position = 0, atEnd = 0;
            for (int step = 0; step < 150; ++step) {
                SCOPED_TRACE(::testing::Message() << "step " << step);
                // Ops 0 to 2 seek with that origin (start, current, end), op 7 runs
                // ProcessAsyncReads in the middle of the stream, and ops 3 to 6 read, so half the
                // steps are reads.
                int op = static_cast<int>(rng() % 8);
                if (op < 3) {
                    int origin = op;
                    int base = origin == 0 ? 0 : origin == 1 ? position : fileSize;
                    // Mostly inside the file, sometimes past its end or before its start.
                    int target = static_cast<int>(rng() % (size + 9)) - (rng() % 16 == 0 ? fileSize + 3 : 0);
                    // The target is drawn from 0 to size+8, and one time in 16 it is lowered by
                    // fileSize+3, which often puts it before the start; only negative targets are
                    // refused. For example, with size 5 a draw of 2 lowered by 8 gives -6, the
                    // seek returns -1 and the position stays.
                    int expected = target < 0 ? -1 : 0;
                    // The offset is target minus the origin's base, so every origin aims at the
                    // same absolute position; with size 5, origin 2 and target 3, the seek moves
                    // by -2 from the end.
                    ASSERT_EQ(expected, s->seek(file, target - base, origin)) << "target " << target;
                    if (expected == 0) {
                        // A successful seek moves the model and clears its end flag; a refused one
                        // leaves both untouched.
                        position = target;
                        atEnd = 0;
                    }
                } else if (op == 7) {
                    ProcessAsyncReads();
                } else {
                    int itemSize = itemSizes[rng() % 7];
                    int kind = static_cast<int>(rng() % 10);
                    // Half the reads ask for up to 64 bytes, three in ten for up to 150000, and
                    // two in ten for up to 3 MiB, so some requests exceed what the file holds.
                    int bytes = 1 + static_cast<int>(rng() % (kind < 5 ? 64 : kind < 8 ? 150000 : 3 * 1048576));
                    // A request smaller than one item still asks for one item: 3 bytes with
                    // 4096-byte items give count 1, which reads nothing unless 4096 bytes remain.
                    int count = bytes / itemSize > 0 ? bytes / itemSize : 1;
                    int items = 0;
                    // Only whole items are expected, and the end flag is expected only for a read
                    // that starts at or past the end; with 22 bytes left and 4-byte items, 5 items
                    // come back and the flag stays clear.
                    if (position >= fileSize) atEnd = 1;
                    else items = count < (fileSize - position) / itemSize ? count : (fileSize - position) / itemSize;
                    // The 16 extra bytes of 0xEE beyond the largest possible read let the loop
                    // below prove that nothing was written past the returned items.
                    std::vector<unsigned char> buffer(static_cast<size_t>(count) * itemSize + 16, 0xEE);
                    int result = Read(mode, file, buffer.data(), itemSize, count);
                    // A non-blocking read reports 1 when it started anything and 0 otherwise, yet
                    // once Read has waited, the byte check below expects every item to have
                    // arrived.
                    int expected = mode.blocking ? items : items > 0 ? 1 : 0;
                    ASSERT_EQ(expected, result) << "read " << count << " x " << itemSize << " at " << position;
                    size_t got = static_cast<size_t>(items) * itemSize;
                    ASSERT_EQ(0, std::memcmp(buffer.data(), plain.data() + position, got)) << "at " << position;
                    for (size_t i = got; i < buffer.size(); ++i) ASSERT_EQ(0xEE, buffer[i]) << "past the read";
                    position += static_cast<int>(got);
                }
                // Tell and eof are checked after every step, including the ProcessAsyncReads and
                // refused-seek steps.
                ASSERT_EQ(position, s->tell(file));
                ASSERT_EQ(atEnd, s->eof(file) != 0);
            }
            EXPECT_EQ(0, s->close(file));
            // The open count can stay above the baseline after close until a completion runs, so
            // ProcessAsyncReads is polled until it returns to the baseline; this keeps the next
            // mode's count and TearDown's check exact.
            for (int polls = 0; polls < 100000 && CountOpenFiles() > baseFiles_; ++polls) ProcessAsyncReads();
        }
    }
}

// A file past 2 GiB is read up to the end of the int range, also through
// read-ahead blocks that start within 64 KiB of it, and the blocks there
// still serve the right bytes after a seek back. The file is sparse: only
// its marker takes room on the disk.
TEST_F(FileAccessTest, ReadsReachTheEndOfTheIntRangeOfALargerFile)
{
    const std::string path = dir_ + "sparse.bin";
    const std::string marker = "near the end";
    // 100 bytes below INT_MAX, so a 200-byte read there can return only the 100 bytes below the
    // end of the int range.
    const int at = INT_MAX - 100;
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    LARGE_INTEGER to;
    to.QuadPart = at;
    DWORD written = 0;
    bool made = SetFilePointerEx(h, to, nullptr, FILE_BEGIN) &&
                WriteFile(h, marker.data(), static_cast<DWORD>(marker.size()), &written, nullptr);
    // 3 GiB, built from a long long because the same shift on an int would overflow.
    to.QuadPart = 3LL << 30;
    made = made && SetFilePointerEx(h, to, nullptr, FILE_BEGIN) && SetEndOfFile(h);
    CloseHandle(h);
    ASSERT_TRUE(made);
    for (const Mode &mode : kModes) {
        // The non-blocking modes are skipped because this test compares FileAccessRead counts
        // directly, without waiting.
        if (!mode.blocking) continue;
        SCOPED_TRACE(mode.name);
        UseMode(mode);
        void *file = FileAccessOpen(path.c_str(), mode.readAhead, mode.blocking);
        ASSERT_NE(nullptr, file);
        ASSERT_EQ(0, FileAccessSeek(file, at, 0));
        for (int i = 0; i < 20; ++i) { // the read-ahead moves on to the new position
            ProcessAsyncReads();
            Sleep(1);
        }
        char buffer[200] = {};
        // Of the 200 bytes asked for, only the 100 below INT_MAX come back, although the file goes
        // on to 3 GiB.
        EXPECT_EQ(100, FileAccessRead(buffer, 1, 200, file));
        EXPECT_EQ(marker, std::string(buffer, marker.size()));
        EXPECT_EQ(INT_MAX, FileAccessTell(file));
        // At INT_MAX the next one-byte read returns nothing and sets the end flag.
        EXPECT_EQ(0, FileAccessRead(buffer, 1, 1, file));
        EXPECT_EQ(1, FileAccessEof(file));
        ASSERT_EQ(0, FileAccessSeek(file, 200000, 0));
        // The buffer is filled with 1 first, so the zero check below proves the bytes came from
        // the file and not from blocks cached near INT_MAX.
        std::memset(buffer, 1, sizeof buffer);
        EXPECT_EQ(16, FileAccessRead(buffer, 1, 16, file));
        EXPECT_EQ(std::string(16, '\0'), std::string(buffer, 16));
        EXPECT_EQ(0, FileAccessClose(file));
    }
    // Nonzero means the 3 GiB file was removed and does not stay in the test directory.
    EXPECT_NE(0, DeleteFileA(path.c_str()));
}

TEST_F(FileAccessTest, ShortDataReadsWholeItemsOnly)
{
    // 62 bytes; the seek to 40 below leaves 22.
    std::string bytes = MakeContent(62, 7);
    std::string path = MakeFile("short.bin", bytes);
    for (const Mode &mode : kModes) {
        SCOPED_TRACE(mode.name);
        UseMode(mode);
        void *file = FileAccessOpen(path.c_str(), mode.readAhead, mode.blocking);
        ASSERT_NE(nullptr, file);
        const StreamFunctions *s = GetFileStreamFunctions();
        unsigned char buffer[64];
        std::memset(buffer, 0xEE, sizeof buffer);
        ASSERT_EQ(0, s->seek(file, 40, 0));
        // 22 bytes left: 5 whole items of 4 (a started non-blocking read answers 1).
        EXPECT_EQ(mode.blocking ? 5 : 1, Read(mode, file, buffer, 4, 10));
        EXPECT_EQ(0, std::memcmp(buffer, bytes.data() + 40, 20));
        EXPECT_EQ(0xEE, buffer[20]);
        EXPECT_EQ(60, s->tell(file));
        // The last 2 bytes are no whole 4-byte item: nothing is read, no end yet.
        EXPECT_EQ(0, Read(mode, file, buffer, 4, 1));
        EXPECT_EQ(60, s->tell(file));
        EXPECT_EQ(0, s->eof(file));
        EXPECT_EQ(1, Read(mode, file, buffer, 2, 1));
        EXPECT_EQ(0, std::memcmp(buffer, bytes.data() + 60, 2));
        EXPECT_EQ(0, s->eof(file));
        // A read at the end sets the flag, a seek clears it.
        EXPECT_EQ(0, Read(mode, file, buffer, 1, 1));
        EXPECT_EQ(1, s->eof(file));
        // A seek by 0 from the current position keeps position 60 but clears the end flag.
        EXPECT_EQ(0, s->seek(file, 0, 1));
        EXPECT_EQ(0, s->eof(file));
        // A position past the end is allowed; reading there is at the end.
        EXPECT_EQ(0, s->seek(file, 100, 2));
        // 62 bytes plus 100 from the end gives 162.
        EXPECT_EQ(162, s->tell(file));
        EXPECT_EQ(0, Read(mode, file, buffer, 1, 1));
        EXPECT_EQ(1, s->eof(file));
        // Unknown origins start at 0; positions before the start are refused.
        EXPECT_EQ(0, s->seek(file, 30, 9));
        EXPECT_EQ(0, s->tell(file));
        EXPECT_EQ(-1, s->seek(file, -1, 0));
        EXPECT_EQ(0, s->tell(file));
        EXPECT_EQ(0, s->close(file));
        for (int polls = 0; polls < 100000 && CountOpenFiles() > baseFiles_; ++polls) ProcessAsyncReads();
    }
}

TEST_F(FileAccessTest, EmptyFilesAndDegenerateReads)
{
    std::string path = MakeFile("empty.bin", "");
    for (const Mode &mode : kModes) {
        SCOPED_TRACE(mode.name);
        UseMode(mode);
        void *file = FileAccessOpen(path.c_str(), mode.readAhead, mode.blocking);
        ASSERT_NE(nullptr, file);
        unsigned char buffer[4] = {0xEE, 0xEE, 0xEE, 0xEE};
        // A zero item size, a negative count and a null buffer each return 0 and leave the end
        // flag clear; only the plain one-byte read after them sets it.
        EXPECT_EQ(0, FileAccessRead(buffer, 0, 4, file));
        EXPECT_EQ(0, FileAccessRead(buffer, 4, -1, file));
        EXPECT_EQ(0, FileAccessRead(nullptr, 1, 1, file));
        EXPECT_EQ(0, FileAccessEof(file));
        EXPECT_EQ(0, FileAccessRead(buffer, 1, 1, file));
        EXPECT_EQ(1, FileAccessEof(file));
        EXPECT_EQ(0xEE, buffer[0]);
        // With nothing in flight, idle answers 1 in every mode, the non-blocking ones included.
        EXPECT_EQ(1, FileAccessIdle(file));
        EXPECT_EQ(0, FileAccessClose(file));
        for (int polls = 0; polls < 100000 && CountOpenFiles() > baseFiles_; ++polls) ProcessAsyncReads();
    }
}

TEST_F(FileAccessTest, UnknownAndClosedHandlesAnswerWithoutTouchingAnything)
{
    std::string path = MakeFile("closed.bin", "abc");
    // Opened blocking without read-ahead; TearDown's unchanged file count shows that this close
    // releases the record without a ProcessAsyncReads call.
    void *closed = FileAccessOpen(path.c_str(), 0, 1);
    ASSERT_NE(nullptr, closed);
    ASSERT_EQ(0, FileAccessClose(closed));
    int local = 0x12345678;
    for (void *handle : {static_cast<void *>(nullptr), static_cast<void *>(&local), closed}) {
        char buffer[4] = {};
        EXPECT_EQ(-1, FileAccessClose(handle));
        EXPECT_EQ(-1, FileAccessTell(handle));
        EXPECT_EQ(-1, FileAccessSeek(handle, 0, 0));
        EXPECT_EQ(0, FileAccessRead(buffer, 1, 1, handle));
        EXPECT_EQ(0, FileAccessEof(handle));
        EXPECT_EQ(0, FileAccessIdle(handle));
    }
    // The local's address is never a file record, so the unchanged value shows that no entry wrote
    // through an unknown pointer.
    EXPECT_EQ(0x12345678, local);
    ProcessAsyncReads();
}

TEST_F(FileAccessTest, OpenFailuresLeaveNothingBehind)
{
    for (const Mode &mode : kModes) {
        UseMode(mode);
        EXPECT_EQ(nullptr, FileAccessOpen((dir_ + "missing.bin").c_str(), mode.readAhead, mode.blocking));
        EXPECT_EQ(nullptr, FileAccessOpen(nullptr, mode.readAhead, mode.blocking));
        // In every mode, a missing file, a null name and a directory all yield null, and
        // TearDown's unchanged counts show that the failed opens kept no record or memory.
        EXPECT_EQ(nullptr, FileAccessOpen(dir_.c_str(), mode.readAhead, mode.blocking)); // a directory
    }
}

// A close asked for while a read is in flight waits for it; ProcessAsyncReads
// finishes it and releases the record and its blocks.
TEST_F(FileAccessTest, CloseDuringAPendingReadCompletesInProcessAsyncReads)
{
    std::string bytes = MakeContent(3 * 1048576, 99);
    std::string path = MakeFile("pending.bin", bytes);
    struct Case {
        const char *name;
        int readAhead, blocking, readSize;
    };
    // The first case starts a 3 MiB non-blocking read of the whole file. In the second, readSize 0
    // skips the explicit read, leaving only what the read-ahead open has in flight.
    const Case cases[] = {
        {"non-blocking read in flight", 0, 0, 3 * 1048576},
        {"read-ahead block in flight after the open", 1, 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> buffer(bytes.size(), 0);
        void *file = FileAccessOpen(path.c_str(), c.readAhead, c.blocking);
        ASSERT_NE(nullptr, file);
        if (c.readSize > 0) {
            // A started non-blocking read answers 1, not the item count.
            ASSERT_EQ(1, FileAccessRead(buffer.data(), 1, c.readSize, file));
        }
        // Completion routines run only in alertable waits, none of which ran yet.
        EXPECT_EQ(0, FileAccessClose(file));
        // The record outlives the close, one above the baseline, until its read completes.
        EXPECT_EQ(baseFiles_ + 1, CountOpenFiles());
        // While its close is pending the file refuses reads and ignores seeks.
        EXPECT_EQ(0, FileAccessRead(buffer.data(), 1, 1, file));
        EXPECT_EQ(0, FileAccessSeek(file, 5, 0));
        int polls = 0;
        while (CountOpenFiles() > baseFiles_ && polls < 100000) {
            ProcessAsyncReads();
            ++polls;
        }
        EXPECT_EQ(baseFiles_, CountOpenFiles());
        // Once released, the handle is unknown, so tell answers -1.
        EXPECT_EQ(-1, FileAccessTell(file));
        if (c.readSize > 0) {
            // The non-blocking read still filled the whole buffer before its record went, although
            // its close had been asked for first.
            EXPECT_EQ(0, std::memcmp(buffer.data(), bytes.data(), bytes.size()));
        }
    }
}

// ---- Replacement tables ---------------------------------------------------

// An archive held in memory: names to contents.
struct ArchiveFile {
    // Points at the content stored in g_archive, so that map must stay unchanged while a file is
    // open.
    const std::string *data;
    int position;
    int atEnd;
};
std::map<std::string, std::string> g_archive;
std::string g_archiveDirectory = "archive-root";

// The flags are ignored; a null name is looked up as an empty name, and an unknown name returns
// null, which FileAccessOpen passes on.
void *ArchiveOpen(const char *name, int, int)
{
    auto found = g_archive.find(name ? name : "");
    if (found == g_archive.end()) return nullptr;
    return new ArchiveFile{&found->second, 0, 0};
}
int ArchiveClose(void *file)
{
    delete static_cast<ArchiveFile *>(file);
    return 0;
}
int ArchiveTell(void *file) { return static_cast<ArchiveFile *>(file)->position; }
// Any resulting position is accepted and the end flag is cleared; origin 1 counts from the current
// position, 2 from the end, and anything else from the start.
int ArchiveSeek(void *file, int offset, int origin)
{
    auto *a = static_cast<ArchiveFile *>(file);
    int size = static_cast<int>(a->data->size());
    a->position = (origin == 1 ? a->position : origin == 2 ? size : 0) + offset;
    a->atEnd = 0;
    return 0;
}
// Returns whole items only and sets the end flag only when no byte remains, not on a short read: 8
// bytes left with 4-byte items and a count of 5 give 2.
int ArchiveRead(void *buffer, int itemSize, int itemCount, void *file)
{
    auto *a = static_cast<ArchiveFile *>(file);
    int left = static_cast<int>(a->data->size()) - a->position;
    if (left <= 0) {
        a->atEnd = 1;
        return 0;
    }
    int items = itemCount < left / itemSize ? itemCount : left / itemSize;
    std::memcpy(buffer, a->data->data() + a->position, static_cast<size_t>(items) * itemSize);
    a->position += items * itemSize;
    return items;
}
int ArchiveEof(void *file) { return static_cast<ArchiveFile *>(file)->atEnd; }
int ArchiveIdle(void *) { return 1; }
int ArchiveSetDirectory(const char *path)
{
    g_archiveDirectory = path;
    return 1;
}
int ArchiveGetDirectory(char *buffer)
{
    std::strcpy(buffer, g_archiveDirectory.c_str());
    // The length of the stored name: 9 for "somewhere" in the test below.
    return static_cast<int>(g_archiveDirectory.size());
}

// Filled by position, so this order must follow the member order of FileAccessFunctions.
const FileAccessFunctions kArchive = {
    ArchiveOpen, ArchiveClose, ArchiveTell, ArchiveSeek, ArchiveRead,
    ArchiveEof,  ArchiveIdle,  ArchiveSetDirectory, ArchiveGetDirectory,
};

TEST_F(FileAccessTest, ReplacementTableServesTheFileStream)
{
    g_archive = {{"pics/a.bin", "0123456789abcdefXY"}, {"b.txt", "hello"}};
    // A real file of the same name must not be what is read.
    MakeFile("b.txt", "not from the archive");
    ASSERT_EQ(0, SetFileAccessFunctions(&kArchive));
    EXPECT_EQ(0, IsDefaultFileAccess());

    const StreamFunctions *s = GetFileStreamFunctions();
    void *file = FileAccessOpen("pics/a.bin", 0, 1);
    ASSERT_NE(nullptr, file);
    char buffer[32] = {};
    EXPECT_EQ(4, s->read(buffer, 4, 4, file));
    EXPECT_EQ("0123456789abcdef", std::string(buffer, 16));
    EXPECT_EQ(16, s->tell(file));
    // -8 from the end of 18 bytes is position 10.
    EXPECT_EQ(0, s->seek(file, -8, 2));
    EXPECT_EQ(10, s->tell(file));
    // 8 bytes remain, so 2 of the 5 four-byte items arrive, and this short read leaves the end
    // flag clear.
    EXPECT_EQ(2, s->read(buffer, 4, 5, file));
    EXPECT_EQ("abcdefXY", std::string(buffer, 8));
    EXPECT_EQ(0, s->eof(file));
    EXPECT_EQ(0, s->read(buffer, 4, 1, file));
    EXPECT_EQ(1, s->eof(file));
    EXPECT_EQ(1, s->idle(file));
    EXPECT_EQ(0, s->close(file));

    // The real file's full path is not an archive name, so the open fails instead of reaching the
    // disk.
    file = FileAccessOpen((dir_ + "b.txt").c_str(), 0, 1);
    EXPECT_EQ(nullptr, file);
    file = FileAccessOpen("b.txt", 0, 1);
    ASSERT_NE(nullptr, file);
    EXPECT_EQ(5, FileAccessRead(buffer, 1, 32, file));
    EXPECT_EQ("hello", std::string(buffer, 5));
    EXPECT_EQ(0, FileAccessClose(file));

    char directory[MAX_PATH] = {};
    // The directory calls also reach the replacement, which stores the name and returns 1.
    EXPECT_EQ(1, FileAccessSetDir("somewhere"));
    EXPECT_EQ(9, FileAccessGetDir(directory));
    EXPECT_STREQ("somewhere", directory);

    // Back to the defaults: the real file is read.
    ASSERT_EQ(0, SetFileAccessFunctions(nullptr));
    EXPECT_EQ(1, IsDefaultFileAccess());
    file = FileAccessOpen((dir_ + "b.txt").c_str(), 0, 1);
    ASSERT_NE(nullptr, file);
    EXPECT_EQ(20, FileAccessRead(buffer, 1, 32, file));
    EXPECT_EQ("not from the archive", std::string(buffer, 20));
    EXPECT_EQ(0, FileAccessClose(file));
}

// Stand-ins that differ from every default entry.
void *OtherOpen(const char *, int, int) { return nullptr; }
int OtherHandle(void *) { return -1; }
int OtherSeek(void *, int, int) { return -1; }
int OtherRead(void *, int, int, void *) { return 0; }
int OtherSetDirectory(const char *) { return 0; }
int OtherGetDirectory(char *) { return 0; }

TEST_F(FileAccessTest, DefaultTableIsRecognisedWhateverTheIdleEntry)
{
    const FileAccessFunctions &d = GetDefaultFileAccessFunctions();
    struct Case {
        const char *entry;
        void (*change)(FileAccessFunctions &table);
        int expected;
    };
    // Each case copies the default table, changes one entry and installs the copy; only a changed
    // idle entry or null entries still count as the default.
    const Case cases[] = {
        {"none", [](FileAccessFunctions &) {}, 1},
        {"idle", [](FileAccessFunctions &t) { t.idle = OtherHandle; }, 1},
        {"open", [](FileAccessFunctions &t) { t.open = OtherOpen; }, 0},
        {"close", [](FileAccessFunctions &t) { t.close = OtherHandle; }, 0},
        {"tell", [](FileAccessFunctions &t) { t.tell = OtherHandle; }, 0},
        {"seek", [](FileAccessFunctions &t) { t.seek = OtherSeek; }, 0},
        {"read", [](FileAccessFunctions &t) { t.read = OtherRead; }, 0},
        {"eof", [](FileAccessFunctions &t) { t.eof = OtherHandle; }, 0},
        {"set directory", [](FileAccessFunctions &t) { t.setDirectory = OtherSetDirectory; }, 0},
        {"get directory", [](FileAccessFunctions &t) { t.getDirectory = OtherGetDirectory; }, 0},
        // Entries left null keep the defaults.
        {"all null", [](FileAccessFunctions &t) { t = FileAccessFunctions{}; }, 1},
        {"null open beside another read",
         [](FileAccessFunctions &t) {
             t.open = nullptr;
             t.read = OtherRead;
         },
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entry);
        FileAccessFunctions table = d;
        c.change(table);
        ASSERT_EQ(0, SetFileAccessFunctions(&table));
        EXPECT_EQ(c.expected, IsDefaultFileAccess());
        // Each case ends by reinstalling the defaults, so the next case starts from them.
        ASSERT_EQ(0, SetFileAccessFunctions(nullptr));
        EXPECT_EQ(1, IsDefaultFileAccess());
    }
    // With a null open the default open still serves the calls.
    FileAccessFunctions table{};
    table.read = OtherRead;
    ASSERT_EQ(0, SetFileAccessFunctions(&table));
    std::string path = MakeFile("via-default-open.bin", "xyz");
    void *file = FileAccessOpen(path.c_str(), 0, 1);
    ASSERT_NE(nullptr, file);
    char buffer[3];
    EXPECT_EQ(0, FileAccessRead(buffer, 1, 3, file)); // the replaced read
    EXPECT_EQ(0, FileAccessClose(file));
}

// The default open asks for the drive's sector size only for read-ahead.
std::vector<std::string> g_probedFiles;
// Records each name the default open asks a sector size for; none of the loads below should reach
// it.
int RecordProbe(const char *fileName)
{
    g_probedFiles.push_back(fileName);
    return 0;
}

std::vector<std::pair<int, int>> g_openModes; // readAhead, blocking
// Records the flags and forwards to the default open unchanged, so the loads still get real
// handles that the default entries serve.
void *RecordingOpen(const char *fileName, int readAhead, int blocking)
{
    g_openModes.emplace_back(readAhead, blocking);
    return GetDefaultFileAccessFunctions().open(fileName, readAhead, blocking);
}

// Image loads read their files (and look for the "_a" companion) with
// blocking reads and no read-ahead, through the default table and through
// a program's own.
TEST_F(FileAccessTest, ImageLoadsOpenTheirFilesWithoutReadAhead)
{
    // A 2 x 1 24-bit BMP.
    std::string bmp("BM\x3E\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\x02\0\0\0\x01\0\0\0\x01\0\x18\0", 30);
    // Pads the 30 header bytes with zeros to 62; the byte set at 54 is the one loadBoth checks as
    // the first pixel byte.
    bmp.resize(62, '\0');
    bmp[54] = '\x7F';
    std::string path = MakeFile("pic.bmp", bmp);
    // True only if the single load gives width 2 with that first byte and the pair load returns 1;
    // each image is released so that the tracked memory returns to the baseline.
    auto loadBoth = [&path] {
        GraphImage image{}, alpha{};
        int single = LoadGraphImage(FileImageOpener(), path.c_str(), nullptr, 0, 0, 0, &image);
        bool right = single == 0 && image.width == 2 && static_cast<uint8_t *>(image.pixels)[0] == 0x7F;
        ReleaseGraphImage(&image);
        int pair = LoadFileImagePair(path.c_str(), &image, &alpha, 0);
        ReleaseGraphImage(&image);
        return right && pair == 1;
    };

    g_probedFiles.clear();
    SetSectorSizeProbe(RecordProbe);
    EXPECT_TRUE(loadBoth());
    // An empty record means no open asked for read-ahead, since the default open calls the probe
    // only for read-ahead.
    EXPECT_TRUE(g_probedFiles.empty()) << "read-ahead asked for " << g_probedFiles.front();

    // Only open is replaced; the null entries keep the defaults, which serve the handles that
    // RecordingOpen returns.
    FileAccessFunctions table{};
    table.open = RecordingOpen;
    ASSERT_EQ(0, SetFileAccessFunctions(&table));
    g_openModes.clear();
    EXPECT_TRUE(loadBoth());
    ASSERT_EQ(3u, g_openModes.size()); // the image twice, the companion once
    for (const auto &mode : g_openModes) {
        EXPECT_EQ(0, mode.first);
        EXPECT_EQ(1, mode.second);
    }
}

TEST_F(FileAccessTest, DirectoryEntriesSetAndGetTheCurrentDirectory)
{
    char saved[MAX_PATH] = {};
    // The saved directory is restored at the end, so later tests run in the directory they started
    // in.
    int savedLength = FileAccessGetDir(saved);
    ASSERT_GT(savedLength, 0);
    EXPECT_EQ(static_cast<int>(std::strlen(saved)), savedLength);
    EXPECT_NE(0, FileAccessSetDir(dir_.c_str()));
    char now[MAX_PATH] = {};
    FileAccessGetDir(now);
    // The directory read back has no trailing separator, while dir_ ends with one.
    EXPECT_EQ(dir_, std::string(now) + "\\");
    EXPECT_EQ(0, FileAccessSetDir((dir_ + "no-such-dir").c_str()));
    EXPECT_NE(0, FileAccessSetDir(saved));
}

} // namespace
