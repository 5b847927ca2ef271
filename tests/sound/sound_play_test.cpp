// Sounds as a listener hears them: the test runs with a recording audio
// sink of its own (tests/support/with_audio_sink.sh), plays through the
// public sound operations and finds what it played in the recording, frame
// by frame. PCM and IMA ADPCM must come out exactly (the ADPCM as sox
// decodes it), and Ogg Vorbis as vorbisfile of this build decodes it
// (within kOggTolerance, which is 0: the same code over the same bytes).
// Fixtures: tests/sound/make_fixtures.py.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "Vexlo.h"
#include "support/child_process.h"
#include "support/log_lines.h"
#include "support/recording.h"

namespace {

// Ogg frames are compared within this many steps of 32767 per channel. The
// library and the reference run the same vorbisfile over the same bytes, and
// under wine the frames come out identical.
const int kOggTolerance = 0;
const int kDefaultStreamThreshold = 10000;
// Checked after a sound's end: silence for this long.
const int64_t kSilenceAfter = RECORDING_RATE / 4;
// Plays of one case at most while the sink drops out at a different frame
// each time (it did three times in a row once, under the 32-bit build
// that ./vx test compiles beside the 64-bit tests).
const int kAttempts = 5;

std::string Fixture(const std::string &name) { return std::string(VEXLO_SOUND_FIXTURES) + "\\" + name; }

std::string g_dir; // the library's working directory (AppLog.txt)

// The library runs in a window (no display start: sound needs only the
// window) for the whole program.
class SoundLibrary : public ::testing::Environment {
public:
    void SetUp() override
    {
        g_dir = MakeTestDirectory("sound_play");
        SetCurrentDirectoryA(g_dir.c_str());
        ChangeWindowMode(1);
        SetNoDisplayStart(1);
        SetRunWhileInactive(1);
        SetMainWindowTitle("sound_play_test");
        ASSERT_EQ(0, InitLibrary());
        ASSERT_FALSE(RecordingPath().empty()) << "run through tests/support/with_audio_sink.sh";
        // Under wine a sound played within some milliseconds of the sound
        // device's creation loses its first 15 ms or so on the way to the
        // sink; a second later nothing is lost.
        Sleep(1000);
    }
    void TearDown() override { EndLibrary(); }
};
::testing::Environment *const g_library = ::testing::AddGlobalTestEnvironment(new SoundLibrary);

// Lets the library refill its streams until the sound stops playing or
// limitMs pass; whether it stopped.
bool PumpUntilStopped(int handle, int limitMs)
{
    DWORD begin = timeGetTime();
    while (timeGetTime() - begin < static_cast<DWORD>(limitMs)) {
        if (CheckSoundPlaying(handle) == 0) return true;
        ProcessMessage();
        Sleep(5);
    }
    return CheckSoundPlaying(handle) == 0;
}

void PumpFor(int ms)
{
    DWORD begin = timeGetTime();
    while (timeGetTime() - begin < static_cast<DWORD>(ms)) {
        ProcessMessage();
        Sleep(5);
    }
}

Comparison NotFound(const Frames &recording, const char *what)
{
    Comparison result;
    result.kind = Comparison::MISMATCH;
    int64_t first, last;
    bool sound = FindSound(recording, 0, 0, &first, &last);
    result.message = std::string(what) + " is nowhere in the " + std::to_string(recording.size()) +
                     " recorded frames" +
                     (sound ? " (sound from frame " + std::to_string(first) + " to " + std::to_string(last) + ")"
                            : " (all silent)");
    return result;
}

// Runs play (which returns once what it played has ended) and check on the
// recording made meanwhile; again, up to kAttempts times, while what looks
// like a dropout of the sink (not of the library) spoiled the recording. A
// dropout at the same frame twice is the sound's own: no more attempts.
Comparison Attempt(const std::function<void()> &play, const std::function<Comparison(const Frames &)> &check)
{
    Comparison result, last;
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        int64_t mark = RecordedFrames();
        play();
        if (::testing::Test::HasFatalFailure()) return result;
        result = check(ReadRecordingFrom(mark));
        if (result.kind != Comparison::DROPOUT) return result;
        if (attempt > 1 && result.at == last.at && result.resumedAt == last.resumedAt) {
            result.kind = Comparison::MISMATCH;
            result.message += "; the same in two plays: not a dropout of the sink";
            return result;
        }
        std::printf("attempt %d spoiled by a dropout of the sink? %s\n", attempt, result.message.c_str());
        last = result;
    }
    return result;
}

// The sound's frames [START_SKIP_FRAMES, end), then silence.
Comparison WholeThenSilence(const Frames &recording, const Frames &reference, int tolerance)
{
    int64_t start;
    if (!FindReference(recording, reference, tolerance, &start)) return NotFound(recording, "the sound");
    int64_t length = static_cast<int64_t>(reference.size());
    Comparison result = CompareFrames(recording, start, reference, START_SKIP_FRAMES, length, tolerance);
    if (result.kind != Comparison::MATCH) return result;
    ::testing::AssertionResult silent = IsSilent(recording, start + length, kSilenceAfter);
    if (!silent) {
        result.kind = Comparison::MISMATCH;
        result.message = std::string("after the sound's end: ") + silent.message();
    }
    return result;
}

struct WholeCase {
    const char *file;
    const char *reference; // a 16-bit PCM WAV, or null: the file decoded by vorbisfile
    int tolerance;
};

const WholeCase kWholeCases[] = {
    {"pcm16_stereo.wav", "pcm16_stereo.wav", 0},
    {"ima_adpcm.wav", "ima_adpcm_ref.wav", 0},
    {"ogg_short.ogg", nullptr, kOggTolerance},
};

class WholeSound : public ::testing::TestWithParam<WholeCase> {};

// Decoded whole and played with PLAY_WAIT: every frame as the reference has
// it, then silence; the call returns after the end.
TEST_P(WholeSound, PlaysFrameForFrameThenSilence)
{
    const WholeCase &c = GetParam();
    Frames reference = c.reference ? ReadPcm16Wav(Fixture(c.reference)) : DecodeOgg(Fixture(c.file));
    ASSERT_GT(reference.size(), 2u * RECORDING_RATE) << "reference of " << c.file;
    ASSERT_EQ(0, SetSoundStreamThreshold(-1));
    int handle = LoadSound(Fixture(c.file).c_str());
    ASSERT_EQ(0, SetSoundStreamThreshold(kDefaultStreamThreshold));
    ASSERT_NE(-1, handle) << c.file;
    Comparison heard = Attempt(
        [&] {
            DWORD begin = timeGetTime();
            ASSERT_EQ(0, PlaySoundHandle(handle, PLAY_WAIT));
            // The frames last reference.size() / 44.1 ms; the call waited for
            // them (with a tenth to spare for the device's start).
            EXPECT_GE(timeGetTime() - begin, reference.size() * 900 / RECORDING_RATE);
            EXPECT_EQ(0, CheckSoundPlaying(handle));
        },
        [&](const Frames &recording) { return WholeThenSilence(recording, reference, c.tolerance); });
    EXPECT_TRUE(Matches(heard)) << c.file;
    EXPECT_EQ(0, DeleteSound(handle, 0));
    EXPECT_EQ(-1, CheckSoundPlaying(handle)) << "a deleted handle names no sound";
}

INSTANTIATE_TEST_SUITE_P(Files, WholeSound, ::testing::ValuesIn(kWholeCases),
                         [](const ::testing::TestParamInfo<WholeCase> &info) {
                             std::string name = info.param.file;
                             for (char &ch : name)
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

// 8-bit mono at 22050 Hz goes through the device's rate conversion, so no
// frame can be expected exactly: the sound lasts its 2 s, the same on both
// channels, at the file's loudness (100 of 128 steps: 25600 of 32768).
TEST(SoundPlay, EightBitMonoPlaysForItsLengthOnBothChannels)
{
    int handle = LoadSound(Fixture("pcm8_mono.wav").c_str());
    ASSERT_NE(-1, handle);
    Comparison heard = Attempt([&] { ASSERT_EQ(0, PlaySoundHandle(handle, PLAY_WAIT)); },
                               [&](const Frames &recording) {
                                   Comparison result;
                                   result.kind = Comparison::MISMATCH;
                                   int64_t first, last;
                                   if (!FindSound(recording, 0, 400, &first, &last)) {
                                       result.message = "nothing audible was recorded";
                                       return result;
                                   }
                                   int64_t length = last - first + 1;
                                   int peak = 0;
                                   for (int64_t i = first; i <= last; ++i) {
                                       const StereoFrame &f = recording[i];
                                       if (f.left != f.right) {
                                           result.message = "frame " + std::to_string(i - first) +
                                                            " differs between the channels: " + DescribeFrame(f);
                                           return result;
                                       }
                                       peak = std::max(peak, std::abs(static_cast<int>(f.left)));
                                   }
                                   if (std::abs(length - 2 * RECORDING_RATE) > RECORDING_RATE / 50) {
                                       result.message = "the sound lasted " + std::to_string(length) + " frames";
                                       // A dropout of the sink shortens a play, or stretches it
                                       // with silence; another play may show it whole.
                                       result.kind = Comparison::DROPOUT;
                                       result.at = length;
                                       return result;
                                   }
                                   if (peak < 24000 || peak > 27500) {
                                       result.message = "peak " + std::to_string(peak) + " for 25600 expected";
                                       return result;
                                   }
                                   result.kind = Comparison::MATCH;
                                   result.compared = length;
                                   return result;
                               });
    EXPECT_TRUE(Matches(heard));
    EXPECT_EQ(0, DeleteSound(handle, 0));
}

// Streamed from its file (threshold 0) through a ring much shorter than the
// 9 s sound, played once: the whole sound in order, then silence, and the
// sound reports that it stopped.
TEST(SoundPlay, StreamedOggLongerThanItsRingPlaysWholeThenStops)
{
    Frames reference = DecodeOgg(Fixture("ogg_long.ogg"));
    ASSERT_EQ(9u * RECORDING_RATE, reference.size());
    ASSERT_EQ(0, SetSoundStreamThreshold(0));
    int handle = LoadSound(Fixture("ogg_long.ogg").c_str());
    ASSERT_EQ(0, SetSoundStreamThreshold(kDefaultStreamThreshold));
    ASSERT_NE(-1, handle);
    Comparison heard = Attempt(
        [&] {
            ASSERT_EQ(0, PlaySoundHandle(handle, PLAY_BACK));
            EXPECT_EQ(1, CheckSoundPlaying(handle));
            EXPECT_TRUE(PumpUntilStopped(handle, 9000 + 5000)) << "still playing 5 s after its end";
        },
        [&](const Frames &recording) { return WholeThenSilence(recording, reference, kOggTolerance); });
    EXPECT_TRUE(Matches(heard));
    EXPECT_EQ(0, CheckSoundPlaying(handle));
    EXPECT_EQ(0, DeleteSound(handle, 0));
}

// A streamed sound played with PLAY_LOOP and a loop start of 1000 ms: the
// whole sound once, then from its frame 44100 to the end, again and again,
// with no frame lost or added at the joins.
TEST(SoundPlay, LoopingStreamRepeatsFromItsLoopStart)
{
    Frames reference = DecodeOgg(Fixture("ogg_short.ogg"));
    const int64_t length = static_cast<int64_t>(reference.size());
    const int64_t loopStart = RECORDING_RATE; // 1000 ms
    ASSERT_EQ(3 * RECORDING_RATE, length);
    ASSERT_EQ(0, SetSoundStreamThreshold(0));
    int handle = LoadSound(Fixture("ogg_short.ogg").c_str());
    ASSERT_EQ(0, SetSoundStreamThreshold(kDefaultStreamThreshold));
    ASSERT_NE(-1, handle);
    ASSERT_EQ(0, SetSoundLoopStart(handle, 1000));
    Comparison heard = Attempt(
        [&] {
            ASSERT_EQ(0, PlaySoundHandle(handle, PLAY_LOOP));
            // Once whole (3 s), once from the loop start (2 s), and a second
            // of the third time.
            PumpFor(3000 + 2000 + 1500);
            EXPECT_EQ(1, CheckSoundPlaying(handle)) << "a looping sound plays until stopped";
            EXPECT_EQ(0, StopSound(handle));
            EXPECT_EQ(0, CheckSoundPlaying(handle));
        },
        [&](const Frames &recording) {
            int64_t start;
            if (!FindReference(recording, reference, kOggTolerance, &start)) return NotFound(recording, "the sound");
            Comparison result = CompareFrames(recording, start, reference, START_SKIP_FRAMES, length, kOggTolerance);
            if (result.kind != Comparison::MATCH) return result;
            // Repeat r begins right after the one before; its reference frame
            // j lies at the recording index second + (r - 1) * (length -
            // loopStart) + (j - loopStart).
            const int64_t second = start + length;
            for (int r = 1; r <= 2; ++r) {
                int64_t origin = second + (r - 1) * (length - loopStart) - loopStart;
                int64_t to = r == 1 ? length : loopStart + RECORDING_RATE;
                result = CompareFrames(recording, origin, reference, loopStart, to, kOggTolerance);
                if (result.kind != Comparison::MATCH) {
                    result.message = "repeat " + std::to_string(r) + ": " + result.message;
                    return result;
                }
            }
            return result;
        });
    EXPECT_TRUE(Matches(heard));
    EXPECT_EQ(0, DeleteSound(handle, 0));
}

// A play list of two files: the first whole, the second right after it,
// then silence.
TEST(SoundPlay, PlayListPlaysItsFilesInOrder)
{
    Frames first = DecodeOgg(Fixture("ogg_short.ogg"));
    Frames second = DecodeOgg(Fixture("ogg_second.ogg"));
    ASSERT_EQ(3u * RECORDING_RATE, first.size());
    ASSERT_EQ(2u * RECORDING_RATE, second.size());
    ASSERT_EQ(0, SetSoundStreamThreshold(0));
    int handle = LoadSound(Fixture("ogg_short.ogg").c_str());
    ASSERT_EQ(0, SetSoundStreamThreshold(kDefaultStreamThreshold));
    ASSERT_NE(-1, handle);
    ASSERT_EQ(0, AddSoundFile(handle, Fixture("ogg_second.ogg").c_str(), 0, 0));
    Comparison heard = Attempt(
        [&] {
            ASSERT_EQ(0, PlaySoundHandle(handle, PLAY_BACK));
            EXPECT_TRUE(PumpUntilStopped(handle, 5000 + 5000));
        },
        [&](const Frames &recording) {
            int64_t start;
            if (!FindReference(recording, first, kOggTolerance, &start)) return NotFound(recording, "the first file");
            Comparison result = CompareFrames(recording, start, first, START_SKIP_FRAMES,
                                              static_cast<int64_t>(first.size()), kOggTolerance);
            if (result.kind != Comparison::MATCH) return result;
            int64_t next = start + static_cast<int64_t>(first.size());
            result = CompareFrames(recording, next, second, 0, static_cast<int64_t>(second.size()), kOggTolerance);
            if (result.kind != Comparison::MATCH) {
                result.message = "the second file: " + result.message;
                return result;
            }
            ::testing::AssertionResult silent =
                IsSilent(recording, next + static_cast<int64_t>(second.size()), kSilenceAfter);
            if (!silent) {
                result.kind = Comparison::MISMATCH;
                result.message = std::string("after the play list: ") + silent.message();
            }
            return result;
        });
    EXPECT_TRUE(Matches(heard));
    EXPECT_EQ(0, DeleteSound(handle, 0));
}

bool CopyFixture(const char *name)
{
    return CopyFileA(Fixture(name).c_str(), (g_dir + name).c_str(), FALSE) != 0;
}

// Files no decoder can use: -1, and a log line that names the file. They
// are loaded by their names in the current directory, as a game names its
// files.
TEST(SoundLoad, BadFilesGiveMinusOneAndALogLine)
{
    const char *const files[] = {"bad_data_past_end.wav", "bad_truncated.ogg", "bad_random.wav", "missing.wav"};
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(CopyFixture(files[i])) << files[i];
    for (const char *file : files) {
        size_t before = SplitLogLines(ReadWholeFile(g_dir + "AppLog.txt")).lines.size();
        EXPECT_EQ(-1, LoadSound(file)) << file;
        LogLines log = SplitLogLines(ReadWholeFile(g_dir + "AppLog.txt"));
        bool named = false;
        for (size_t i = before; i < log.lines.size(); ++i)
            named = named || log.lines[i].find(file) != std::string::npos;
        EXPECT_TRUE(named) << "no new log line names " << file;
    }
    std::string random = ReadWholeFile(Fixture("bad_random.wav"));
    ASSERT_EQ(4096u, random.size());
    size_t before = SplitLogLines(ReadWholeFile(g_dir + "AppLog.txt")).lines.size();
    EXPECT_EQ(-1, LoadSoundFromMemory(random.data(), static_cast<int>(random.size())));
    EXPECT_GT(SplitLogLines(ReadWholeFile(g_dir + "AppLog.txt")).lines.size(), before) << "no log line";
}

} // namespace
