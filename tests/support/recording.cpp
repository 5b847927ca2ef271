// The recording of the test's audio sink, references and comparisons (see
// recording.h).
#include "support/recording.h"

#include <windows.h>
#include <vorbis/vorbisfile.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// A frame is two 16-bit samples, left then right.
const int kBytesPerFrame = 4;
// A dropout is looked for this far into the recording after a fault (the
// silence the server played) and this far ahead in the reference (the
// frames wine skipped).
const int64_t kDropoutSilenceFrames = RECORDING_RATE / 5;
const int64_t kDropoutSkipFrames = RECORDING_RATE / 5;
// How many consecutive frames must match before a dropout's resume point is accepted.
const int kResumeRun = 32;
// A frame louder than this starts a key run (a run of near silence matches
// anywhere).
const int kLoud = 1000;

bool Near(const StereoFrame &a, const StereoFrame &b, int tolerance)
{
    // Both channels must be within tolerance. One channel alone is not enough.
    return std::abs(a.left - b.left) <= tolerance && std::abs(a.right - b.right) <= tolerance;
}

bool RunMatches(const Frames &recording, int64_t at, const Frames &reference, int64_t from, int64_t length,
                int tolerance)
{
    // Runs that reach past either buffer, or start before it, are refused rather than read, so
    // callers can probe near the ends.
    if (at < 0 || from < 0 || at + length > static_cast<int64_t>(recording.size()) ||
        from + length > static_cast<int64_t>(reference.size()))
        return false;
    for (int64_t i = 0; i < length; ++i)
        if (!Near(recording[at + i], reference[from + i], tolerance)) return false;
    return true;
}

bool Silent(const StereoFrame &frame, int tolerance)
{
    return std::abs(frame.left) <= tolerance && std::abs(frame.right) <= tolerance;
}

int64_t FileBytes(const std::string &path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return -1;
    // Joins the two 32-bit halves of the size. It returns -1 when the attributes cannot be read.
    return (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// Little-endian. p[3] is widened to uint32_t before its shift by 24, so a high bit does not land
// in the sign of an int.
uint32_t U32(const unsigned char *p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t U16(const unsigned char *p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

} // namespace

std::string DescribeFrame(const StereoFrame &frame)
{
    return "(" + std::to_string(frame.left) + ", " + std::to_string(frame.right) + ")";
}

// ---- The recording -------------------------------------------------------------

std::string RecordingPath()
{
    // Set by the wrapper script that runs the sink. An empty result means it is unset.
    const char *path = std::getenv("VEXLO_RECORDING");
    return path ? path : "";
}

int64_t RecordedFrames()
{
    int64_t bytes = FileBytes(RecordingPath());
    // A missing recording counts as 0 frames, and a trailing partial frame is dropped.
    return bytes < 0 ? 0 : bytes / kBytesPerFrame;
}

Frames ReadRecordingFrom(int64_t from, int settleMs)
{
    Frames frames;
    const std::string path = RecordingPath();
    if (path.empty()) {
        ADD_FAILURE() << "VEXLO_RECORDING is not set: run the test through tests/support/with_audio_sink.sh";
        return frames;
    }
    // The recording grows by RECORDING_RATE frames a second while the sink
    // runs; wait for settleMs of it.
    int64_t target = RecordedFrames() + static_cast<int64_t>(settleMs) * RECORDING_RATE / 1000;
    int64_t last = -1;
    DWORD lastGrowth = timeGetTime();
    for (;;) {
        int64_t now = RecordedFrames();
        if (now >= target) break;
        if (now != last) {
            last = now;
            lastGrowth = timeGetTime();
        } else if (timeGetTime() - lastGrowth > 2000) {
            ADD_FAILURE() << "the recording " << path << " stopped growing at " << now << " frames";
            break;
        }
        Sleep(20);
    }
    FILE *file = std::fopen(path.c_str(), "rb");
    if (!file) {
        ADD_FAILURE() << "cannot open the recording " << path;
        return frames;
    }
    int64_t bytes = FileBytes(path);
    // Only whole frames after from are read. When from is at or past the end, count is not
    // positive and nothing is returned.
    int64_t count = bytes / kBytesPerFrame - from;
    if (count > 0 && _fseeki64(file, from * kBytesPerFrame, SEEK_SET) == 0) {
        frames.resize(static_cast<size_t>(count));
        size_t got = std::fread(frames.data(), kBytesPerFrame, frames.size(), file);
        // fread may give fewer frames than the size promised, so the vector shrinks to what
        // arrived.
        frames.resize(got);
    }
    std::fclose(file);
    return frames;
}

// ---- References -------------------------------------------------------------------

Frames ReadPcm16Wav(const std::string &path)
{
    Frames frames;
    FILE *file = std::fopen(path.c_str(), "rb");
    if (!file) return frames;
    std::vector<unsigned char> bytes;
    unsigned char buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
    std::fclose(file);
    // Only the RIFF and WAVE ids are checked. The RIFF size field is not used.
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(&bytes[8], "WAVE", 4) != 0)
        return frames;
    int channels = 0, bits = 0, tag = 0;
    size_t at = 12;
    // Walks the chunks, remembering the latest format. The data chunk is decoded only if a format
    // read before it was PCM (tag 1), 16-bit, mono or stereo. Otherwise nothing is returned.
    while (at + 8 <= bytes.size()) {
        uint32_t size = U32(&bytes[at + 4]);
        const unsigned char *body = &bytes[at + 8];
        size_t available = bytes.size() - (at + 8);
        if (std::memcmp(&bytes[at], "fmt ", 4) == 0 && size >= 16 && available >= 16) {
            tag = U16(body);
            channels = U16(body + 2);
            bits = U16(body + 14);
        } else if (std::memcmp(&bytes[at], "data", 4) == 0) {
            if (tag != 1 || bits != 16 || (channels != 1 && channels != 2)) return frames;
            // A data size larger than the bytes present is clamped, so a cut file yields its whole
            // frames. Mono samples fill both channels.
            size_t usable = size < available ? size : available;
            size_t count = usable / (2 * channels);
            frames.resize(count);
            for (size_t i = 0; i < count; ++i) {
                const unsigned char *p = body + i * 2 * channels;
                int16_t left = static_cast<int16_t>(U16(p));
                int16_t right = channels == 2 ? static_cast<int16_t>(U16(p + 2)) : left;
                frames[i] = {left, right};
            }
            return frames;
        }
        // Skips the body plus its pad byte when the size is odd.
        at += 8 + size + (size & 1);
    }
    return frames;
}

Frames DecodeOgg(const std::string &path)
{
    Frames frames;
    OggVorbis_File vf;
    if (ov_fopen(path.c_str(), &vf) != 0) return frames;
    vorbis_info *info = ov_info(&vf, -1);
    int channels = info ? info->channels : 0;
    if (channels == 1 || channels == 2) {
        char buffer[16384];
        int section = 0;
        long got;
        std::vector<int16_t> samples;
        // Little-endian, 16-bit, signed: the layout a sound buffer takes.
        while ((got = ov_read(&vf, buffer, sizeof buffer, 0, 2, 1, &section)) > 0) {
            size_t before = samples.size();
            samples.resize(before + got / 2);
            std::memcpy(&samples[before], buffer, static_cast<size_t>(got / 2) * 2);
        }
        // got is 0 only at the end of the stream. A negative value is an error, and the decoded
        // samples are then dropped. The right channel takes the last sample of each frame, so a
        // mono sample fills both channels.
        if (got == 0) {
            for (size_t i = 0; i + channels <= samples.size(); i += channels)
                frames.push_back({samples[i], samples[i + channels - 1]});
        }
    }
    ov_clear(&vf);
    return frames;
}

Frames Slice(const Frames &reference, int64_t from, int64_t to)
{
    // from and to are clamped to the reference, and an empty or reversed range gives no frames.
    if (from < 0) from = 0;
    if (to > static_cast<int64_t>(reference.size())) to = static_cast<int64_t>(reference.size());
    if (from >= to) return Frames();
    return Frames(reference.begin() + from, reference.begin() + to);
}

// ---- Comparisons --------------------------------------------------------------------

bool FindReference(const Frames &recording, const Frames &reference, int tolerance, int64_t *start,
                   int64_t searchFrom, int64_t key, int runLength)
{
    // *start is set so that recording index = *start + reference index.
    const int64_t references = static_cast<int64_t>(reference.size());
    const int64_t last = static_cast<int64_t>(recording.size()) - runLength;
    // The key run, then runs further in: a sound whose start is missing is
    // still found, and the comparison from its start then says what is
    // missing.
    for (int64_t later : {int64_t(0), int64_t(RECORDING_RATE / 10), int64_t(RECORDING_RATE / 2)}) {
        int64_t at = key + later;
        while (at < references && Silent(reference[at], kLoud)) ++at;
        // A try whose loud run would pass the reference's end ends the whole search with false,
        // even if earlier tries remain.
        if (at + runLength > references) return false;
        for (int64_t i = searchFrom < 0 ? 0 : searchFrom; i <= last; ++i) {
            // A cheap single-frame test before the full run comparison.
            if (!Near(recording[i], reference[at], tolerance)) continue;
            if (RunMatches(recording, i, reference, at, runLength, tolerance)) {
                *start = i - at;
                return true;
            }
        }
    }
    return false;
}

Comparison CompareFrames(const Frames &recording, int64_t start, const Frames &reference, int64_t from, int64_t to,
                         int tolerance)
{
    Comparison result;
    const int64_t recorded = static_cast<int64_t>(recording.size());
    if (to > static_cast<int64_t>(reference.size())) to = static_cast<int64_t>(reference.size());
    for (int64_t k = from; k < to; ++k) {
        // A negative start makes index negative for early frames. These count as mismatches with
        // "nothing" recorded.
        int64_t index = start + k;
        // The recording ran out before the range did. This is SHORT, not a mismatch.
        if (index >= recorded) {
            result.kind = Comparison::SHORT;
            result.at = k;
            result.message = "the recording ends at reference frame " + std::to_string(k) + " of [" +
                             std::to_string(from) + ", " + std::to_string(to) + ")";
            return result;
        }
        if (index >= 0 && Near(recording[index], reference[k], tolerance)) {
            ++result.compared;
            continue;
        }
        result.at = k;
        std::string where = "reference frame " + std::to_string(k) + " (" + std::to_string(k * 1000 / RECORDING_RATE) +
                            " ms, recording frame " + std::to_string(index) + "): recorded " +
                            (index >= 0 ? DescribeFrame(recording[index]) : std::string("nothing")) + ", expected " +
                            DescribeFrame(reference[k]) + ", tolerance " + std::to_string(tolerance) + "; " +
                            std::to_string(result.compared) + " frames matched before";
        // A dropout: further on, the reference resumes in order, after
        // silence or a skip.
        for (int64_t p = index; p < index + kDropoutSilenceFrames && p + kResumeRun <= recorded; ++p) {
            // Looks up to 200 ms on from the fault for the first non-silent recorded frame, then
            // for a reference frame j up to 200 ms ahead where kResumeRun frames match in order.
            // The failing pair itself (p == index, j == k) is excluded. Example: k 1000 fails, 100
            // silent frames are recorded, then reference 1000 resumes: resumedAt 1000, 100
            // recorded frames, 0 skipped.
            if (p < 0 || Silent(recording[p], tolerance)) continue;
            for (int64_t j = k; j <= k + kDropoutSkipFrames && j + kResumeRun <= to; ++j) {
                if (p == index && j == k) continue;
                if (!Near(recording[p], reference[j], tolerance)) continue;
                if (!RunMatches(recording, p, reference, j, kResumeRun, tolerance)) continue;
                result.kind = Comparison::DROPOUT;
                result.resumedAt = j;
                result.message = where + "; a dropout: the reference resumes at its frame " + std::to_string(j) +
                                 " after " + std::to_string(p - index) + " recorded frames (" +
                                 std::to_string(j - k) + " frames skipped)";
                return result;
            }
            // Only the first loud frame after the fault is tried. If it resumes nothing, the
            // result is a plain mismatch.
            break; // the first loud frame after the fault decides
        }
        result.kind = Comparison::MISMATCH;
        result.message = where;
        return result;
    }
    return result;
}

::testing::AssertionResult Matches(const Comparison &comparison)
{
    // Any kind other than MATCH fails with the comparison's message.
    if (comparison.kind == Comparison::MATCH)
        return ::testing::AssertionSuccess() << comparison.compared << " frames match";
    return ::testing::AssertionFailure() << comparison.message;
}

::testing::AssertionResult IsSilent(const Frames &recording, int64_t from, int64_t count)
{
    const int64_t recorded = static_cast<int64_t>(recording.size());
    // A range outside the recording fails instead of being read. Silence here means exact zeros,
    // with no tolerance.
    if (from < 0 || from + count > recorded)
        return ::testing::AssertionFailure() << "the recording has " << recorded << " frames, silence was to be checked in ["
                                             << from << ", " << from + count << ")";
    for (int64_t i = from; i < from + count; ++i)
        if (recording[i].left != 0 || recording[i].right != 0)
            return ::testing::AssertionFailure() << "recording frame " << i << " (" << (i - from) * 1000 / RECORDING_RATE
                                                 << " ms into the silence) is " << DescribeFrame(recording[i]);
    return ::testing::AssertionSuccess();
}

bool FindSound(const Frames &recording, int64_t from, int threshold, int64_t *first, int64_t *last)
{
    *first = *last = -1;
    // Records the first and last frames from `from` on whose samples exceed threshold, so gaps
    // between them are still spanned. Both stay -1 when none does.
    for (int64_t i = from < 0 ? 0 : from; i < static_cast<int64_t>(recording.size()); ++i) {
        if (Silent(recording[i], threshold)) continue;
        if (*first < 0) *first = i;
        *last = i;
    }
    return *first >= 0;
}
