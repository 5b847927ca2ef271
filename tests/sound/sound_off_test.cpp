// The library without an audio device: the test runs with PULSE_SERVER on a
// socket where no server listens (tests/CMakeLists.txt), and these machines
// have no sound hardware, so wine's DirectSound finds no device. InitLibrary
// still succeeds, the log tells that sound did not start, and every sound
// and music operation answers -1 without touching anything.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "Vexlo.h"
#include "support/child_process.h"
#include "support/log_lines.h"

namespace {

// A valid 16-bit stereo PCM WAV of 0.1 s of a tone, as the bytes of a file:
// what a working device would load and play.
std::string ToneWav()
{
    const int frames = 4410;
    std::string bytes;
    auto u32 = [&bytes](uint32_t v) { for (int i = 0; i < 4; ++i) bytes += static_cast<char>(v >> (8 * i)); };
    auto u16 = [&bytes](uint16_t v) { bytes += static_cast<char>(v); bytes += static_cast<char>(v >> 8); };
    bytes += "RIFF";
    u32(36 + frames * 4);
    bytes += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(2);
    u32(44100);
    u32(44100 * 4);
    u16(4);
    u16(16);
    bytes += "data";
    u32(frames * 4);
    for (int n = 0; n < frames; ++n) {
        int16_t v = static_cast<int16_t>((n % 100) * 200 - 10000);
        u16(static_cast<uint16_t>(v));
        u16(static_cast<uint16_t>(v));
    }
    return bytes;
}

// A format-0 MIDI file with one note.
const unsigned char kMidi[] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k', 0, 0, 0, 12,
                               0, 0x90, 60, 0x60, 0x60, 0x80, 60, 0x40, 0, 0xFF, 0x2F, 0};

bool WriteFileBytes(const std::string &path, const std::string &bytes)
{
    FILE *file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}

TEST(SoundOff, WithoutADeviceEverySoundAndMusicOperationFails)
{
    std::string dir = MakeTestDirectory("sound_off");
    ASSERT_TRUE(SetCurrentDirectoryA(dir.c_str()));
    std::string wav = ToneWav();
    std::string midi(reinterpret_cast<const char *>(kMidi), sizeof kMidi);
    ASSERT_TRUE(WriteFileBytes(dir + "tone.wav", wav));
    ASSERT_TRUE(WriteFileBytes(dir + "tune.mid", midi));

    ChangeWindowMode(1);
    SetNoDisplayStart(1);
    ASSERT_EQ(0, InitLibrary()) << "the library runs without sound";

    // The start is logged, then the step that failed (under wine the
    // device's initialisation: "引き続きインターフェースの初期化処理...
    // 初期化に失敗しました"), and no success.
    LogLines log = SplitLogLines(ReadWholeFile(dir + "AppLog.txt"));
    int begun = log.IndexOf("DirectSound の初期化を行います");
    ASSERT_NE(-1, begun) << "no start of DirectSound in the log";
    bool failureLogged = false;
    for (size_t i = begun + 1; i < log.lines.size() && i <= static_cast<size_t>(begun) + 4; ++i)
        failureLogged = failureLogged || log.lines[i].find("失敗しました") != std::string::npos;
    EXPECT_TRUE(failureLogged) << "no failed step of DirectSound's start in the log";
    EXPECT_FALSE(log.Contains("DirectSound の初期化は正常に終了しました"))
        << "DirectSound started: is there an audio device after all?";

    // Sounds.
    EXPECT_EQ(-1, LoadSound("tone.wav"));
    EXPECT_EQ(-1, LoadSoundFromMemory(wav.data(), static_cast<int>(wav.size())));
    EXPECT_EQ(-1, AddSoundFile(0, "tone.wav", 0, 0));
    EXPECT_EQ(-1, SetSoundLoopStart(0, 0));
    for (int playType : {PLAY_WAIT, PLAY_BACK, PLAY_LOOP}) EXPECT_EQ(-1, PlaySoundHandle(0, playType));
    EXPECT_EQ(-1, StopSound(0));
    EXPECT_EQ(-1, CheckSoundPlaying(0));
    EXPECT_EQ(-1, SetSoundVolume(0, 128));
    EXPECT_EQ(-1, SetSoundPan(0, 0));
    EXPECT_EQ(-1, DeleteSound(0, 1));
    EXPECT_EQ(-1, DeleteAllSounds(1));

    // Music.
    EXPECT_EQ(-1, PlayMusic("tune.mid", PLAY_BACK));
    EXPECT_EQ(-1, PlayMusic("tone.wav", PLAY_LOOP));
    EXPECT_EQ(-1, PlayMusicFromMemory(midi.data(), static_cast<int>(midi.size()), PLAY_BACK));
    EXPECT_EQ(-1, CheckMusic());
    EXPECT_EQ(0, StopMusic()) << "stopping music is always 0";
    EXPECT_EQ(-1, LoadMusic("tune.mid"));
    EXPECT_EQ(-1, PlayMusicHandle(0, PLAY_BACK));
    EXPECT_EQ(-1, DeleteMusic(0));
    EXPECT_EQ(-1, DeleteAllMusic());

    // The rest of the library goes on: messages are processed.
    EXPECT_EQ(0, ProcessMessage());
    EXPECT_EQ(0, EndLibrary());
}

} // namespace
