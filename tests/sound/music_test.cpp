// Music: MIDI through a stand-in for the MCI calls and through the real MCI,
// stream-played music through the real DirectShow, music handles, bad input.
// Each scenario starts the library in a child process of its own, with the
// sound device on (ctest runs this program with a null audio sink).
#include <gtest/gtest.h>
#include <windows.h>
#include <dshow.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "Vexlo.h"
#include "core/main_window.h"
#include "graph/handle_table.h"
#include "sound/music.h"
#include "sound/sound.h"
#include "support/checks.h"
#include "support/child_process.h"
#include "support/log_lines.h"

namespace {

std::string FixtureDir() { return std::string(VEXLO_MUSIC_FIXTURES) + "\\"; }

// A one-track MIDI file: one note on and off, then the end of the track.
const unsigned char kMidi[] = {
    'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96,
    'M', 'T', 'r', 'k', 0, 0, 0, 13,
    0x00, 0x90, 60, 100, // note on
    0x60, 0x80, 60, 0,   // note off a quarter later
    0x00, 0xFF, 0x2F, 0, // end of track
    0x00,
};

std::string LogOf(const std::string &dir) { return ReadWholeFile(dir + "AppLog.txt"); }

// The temporary music files named for this process.
std::vector<std::string> TemporaryMusicFiles()
{
    char directory[MAX_PATH];
    GetTempPathA(MAX_PATH, directory);
    std::string prefix = std::string(directory) + "vexlo_music_" + std::to_string(GetCurrentProcessId()) + "_";
    std::vector<std::string> files;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((prefix + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return files;
    do {
        files.push_back(std::string(directory) + found.cFileName);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return files;
}

int CountTemporaryMusicFiles() { return static_cast<int>(TemporaryMusicFiles().size()); }

// Starts the library without a display: music needs the window and the
// sound device only. Files left by an earlier process with the same id
// (wine reuses ids; one killed at a time limit keeps its files) go first.
bool StartLibrary()
{
    for (const std::string &file : TemporaryMusicFiles()) DeleteFileA(file.c_str());
    ChangeWindowMode(1);
    SetNoDisplayStart(1);
    return InitLibrary() == 0 && GetDirectSound() != nullptr;
}

// Processes messages until done() holds or the time limit passes (a guard
// against a hang, not a measurement); whether it held.
template <typename Done>
bool PumpUntil(Done done, DWORD limitMs = 15000)
{
    DWORD start = timeGetTime();
    while (!done()) {
        if (timeGetTime() - start > limitMs || ProcessMessage() != 0) return done();
        Sleep(5);
    }
    return true;
}

// ---- The stand-in for the MCI calls ---------------------------------------------
// These machines have no MIDI output: MCI opens a sequencer but never plays
// and never notifies. The stand-in records each call and answers as a device
// that plays would.

struct MciCall {
    UINT message;
    DWORD_PTR flags;
    MCIDEVICEID device;
    DWORD_PTR callback;
    DWORD from;
    std::string type, element, elementBytes;
};

const MCIDEVICEID kFakeDevice = 7;
std::vector<MciCall> g_calls;
std::vector<std::string> g_deleted;
MCIERROR g_playError = 0;   // answer to MCI_PLAY without MCI_FROM
MCIERROR g_repeatError = 0; // answer to MCI_PLAY with MCI_FROM
bool g_endAtOnce = false;   // each play "ends" at once: its notification is posted

MCIERROR FakeSendCommand(MCIDEVICEID device, UINT message, DWORD_PTR flags, DWORD_PTR parameters)
{
    MciCall call{message, flags, device, 0, 0, "", "", ""};
    MCIERROR answer = 0;
    if (message == MCI_OPEN) {
        auto *open = reinterpret_cast<MCI_OPEN_PARMSA *>(parameters);
        call.type = open->lpstrDeviceType ? open->lpstrDeviceType : "";
        call.element = open->lpstrElementName ? open->lpstrElementName : "";
        call.elementBytes = ReadWholeFile(call.element);
        open->wDeviceID = kFakeDevice;
    } else if (message == MCI_PLAY) {
        auto *play = reinterpret_cast<MCI_PLAY_PARMS *>(parameters);
        call.callback = play->dwCallback;
        call.from = play->dwFrom;
        answer = (flags & MCI_FROM) ? g_repeatError : g_playError;
        if (answer == 0 && g_endAtOnce)
            PostMessageA(reinterpret_cast<HWND>(play->dwCallback), MM_MCINOTIFY, MCI_NOTIFY_SUCCESSFUL, kFakeDevice);
    }
    g_calls.push_back(call);
    return answer;
}

BOOL FakeDeleteFile(const char *path)
{
    g_deleted.push_back(path);
    return DeleteFileA(path);
}

UINT OneMidiOutput() { return 1; }

void InstallFakeMci()
{
    static const MciFunctions fake = {FakeSendCommand, FakeDeleteFile, OneMidiOutput};
    SetMciFunctions(&fake);
}

std::string MidiBytes() { return std::string(reinterpret_cast<const char *>(kMidi), sizeof kMidi); }

void SendMidiNotify()
{
    SendMessageA(GetMainWindowHandle(), MM_MCINOTIFY, MCI_NOTIFY_SUCCESSFUL, kFakeDevice);
}

bool IsPlayFromStart(const MciCall &call)
{
    return call.message == MCI_PLAY && call.flags == (MCI_NOTIFY | MCI_FROM) && call.from == 0 &&
           call.device == kFakeDevice && call.callback == reinterpret_cast<DWORD_PTR>(GetMainWindowHandle());
}

bool IsClose(const MciCall &call) { return call.message == MCI_CLOSE && call.device == kFakeDevice; }

CHILD_SCENARIO(midi_play_and_notify)
{
    Checks check;
    if (!StartLibrary()) return 90;
    InstallFakeMci();

    // Play once: the bytes go to a temporary file that the sequencer opens.
    check(PlayMusicFromMemory(kMidi, sizeof kMidi, PLAY_BACK) == 0, "the MIDI piece starts");
    check(g_calls.size() == 2, "open and play: " + std::to_string(g_calls.size()) + " calls");
    if (g_calls.size() >= 2) {
        const MciCall &open = g_calls[0], &play = g_calls[1];
        check(open.message == MCI_OPEN && open.flags == (MCI_OPEN_TYPE | MCI_OPEN_ELEMENT), "MCI_OPEN by type and file");
        check(open.type == "sequencer", "the sequencer device: " + open.type);
        check(open.elementBytes == MidiBytes(), "the file opened holds the piece's bytes: " + open.element);
        check(play.message == MCI_PLAY && play.flags == MCI_NOTIFY && play.device == kFakeDevice,
              "MCI_PLAY with a notification on the opened device");
        check(play.callback == reinterpret_cast<DWORD_PTR>(GetMainWindowHandle()), "notified to the main window");
    }
    check(CheckMusic() == 1, "playing after the start");

    // Its end without repeat closes the device.
    g_calls.clear();
    SendMidiNotify();
    check(g_calls.size() == 1 && IsClose(g_calls[0]), "the end closes the device");
    check(CheckMusic() == 0, "not playing after the end");

    // Looping: each end plays it again from 0.
    check(PlayMusicFromMemory(kMidi, sizeof kMidi, PLAY_LOOP) == 0, "the looping piece starts");
    for (int end = 0; end < 2; ++end) {
        g_calls.clear();
        SendMidiNotify();
        check(g_calls.size() == 1 && IsPlayFromStart(g_calls[0]), "an end plays it from 0 with a notification");
        check(CheckMusic() == 1, "still playing after an end");
    }
    StopMusic();

    // PLAY_WAIT returns once the end has come (posted by the stand-in).
    g_endAtOnce = true;
    g_calls.clear();
    check(PlayMusicFromMemory(kMidi, sizeof kMidi, PLAY_WAIT) == 0, "the waited piece plays");
    check(CheckMusic() == 0, "not playing when the wait returns");
    check(!g_calls.empty() && IsClose(g_calls.back()), "the device was closed at the end");
    g_endAtOnce = false;

    EndLibrary();
    return check.failures;
}

const UINT kMarkerMessage = WM_USER + 0x77;
int g_markersSeen;
void CountMarkers(void *, unsigned int message, unsigned long long, long long)
{
    if (message == kMarkerMessage) ++g_markersSeen;
}

CHILD_SCENARIO(midi_stop)
{
    Checks check;
    if (!StartLibrary()) return 90;
    InstallFakeMci();
    SetUserMessageHook(CountMarkers);

    // Nothing playing: StopMusic calls nothing and changes nothing.
    check(StopMusic() == 0, "StopMusic with nothing playing returns 0");
    check(g_calls.empty() && g_deleted.empty(), "and makes no call");
    check(CheckMusic() == 0, "and nothing plays");

    check(PlayMusicFromMemory(kMidi, sizeof kMidi, PLAY_LOOP) == 0, "the looping piece starts");
    std::string path = g_calls.empty() ? "" : g_calls[0].element;
    check(FileExists(path), "its temporary file exists while it plays: " + path);
    g_calls.clear();
    PostMessageA(GetMainWindowHandle(), kMarkerMessage, 0, 0);
    check(StopMusic() == 0, "StopMusic returns 0");
    check(g_calls.size() == 1 && IsClose(g_calls[0]), "the stop closes the device without playing it again");
    check(g_markersSeen == 1, "the stop processed the waiting messages");
    check(CheckMusic() == 0, "not playing after the stop");
    check(g_deleted.size() == 1 && g_deleted[0] == path, "the temporary file was removed through the table");
    check(!FileExists(path), "the temporary file is gone");

    // A file on disk is opened where it is, and the stop leaves it alone.
    std::string midi = MidiBytes();
    HANDLE file = CreateFileA("song.mid", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD done = 0;
    ::WriteFile(file, midi.data(), static_cast<DWORD>(midi.size()), &done, nullptr);
    CloseHandle(file);
    char fullPath[MAX_PATH];
    GetFullPathNameA("song.mid", MAX_PATH, fullPath, nullptr);
    g_calls.clear();
    g_deleted.clear();
    check(PlayMusic("song.mid", PLAY_BACK) == 0, "the MIDI file plays");
    std::string opened = g_calls.empty() ? "" : g_calls[0].element;
    check(opened == fullPath, "opened by its full path: " + opened);
    check(StopMusic() == 0 && g_deleted.empty() && FileExists("song.mid"), "the stop keeps the program's file");

    // A stale notification after the stop changes nothing.
    g_calls.clear();
    SendMidiNotify();
    check(g_calls.empty() && CheckMusic() == 0, "a notification after the stop makes no call");

    EndLibrary();
    return check.failures;
}

CHILD_SCENARIO(midi_refused)
{
    Checks check;
    if (!StartLibrary()) return 90;
    InstallFakeMci();

    // The device refuses to play: -1, the device closed, the file removed.
    g_playError = MCIERR_HARDWARE;
    check(PlayMusicFromMemory(kMidi, sizeof kMidi, PLAY_BACK) == -1, "a refused play gives -1");
    check(!g_calls.empty() && IsClose(g_calls.back()), "the opened device is closed");
    check(g_deleted.size() == 1 && !FileExists(g_deleted[0]), "its temporary file is removed");
    check(CheckMusic() == 0, "nothing plays");
    g_playError = 0;

    // A repeat the device refuses ends the piece instead of leaving it playing.
    g_repeatError = MCIERR_HARDWARE;
    check(PlayMusicFromMemory(kMidi, sizeof kMidi, PLAY_LOOP) == 0, "the looping piece starts");
    g_calls.clear();
    SendMidiNotify();
    check(g_calls.size() == 2 && g_calls[0].message == MCI_PLAY && IsClose(g_calls[1]), "the refused repeat closes");
    check(CheckMusic() == 0, "not playing after a refused repeat");

    EndLibrary();
    return check.failures;
}

// The system's calls on this machine: it has no MIDI output, where MCI
// would accept the play (under wine it returns 0) but never play it nor
// notify its end; the library refuses the play, PLAY_WAIT included.
CHILD_SCENARIO(midi_real)
{
    Checks check;
    if (!StartLibrary()) return 90;
    check(PlayMusicFromMemory(kMidi, sizeof kMidi, PLAY_BACK) == -1, "PLAY_BACK fails");
    check(CheckMusic() == 0, "nothing plays");
    check(PlayMusicFromMemory(kMidi, sizeof kMidi, PLAY_WAIT) == -1, "PLAY_WAIT fails and returns");
    check(CountTemporaryMusicFiles() == 0, "no temporary file is left");
    EndLibrary();
    return check.failures;
}

// ---- Stream-played music through DirectShow ---------------------------------------


bool CopyFixture(const char *name, const char *as)
{
    return CopyFileA((FixtureDir() + name).c_str(), as, FALSE) != 0;
}

CHILD_SCENARIO(stream_once)
{
    Checks check;
    if (!CopyFixture("tone.ogg", "tone.ogg")) return 91;
    if (!StartLibrary()) return 90;

    check(PlayMusic("tone.ogg", PLAY_BACK) == 0, "the Ogg file plays");
    check(CheckMusic() == 1, "playing after the start");
    check(PumpUntil([] { return CheckMusic() == 0; }), "not playing after its end");
    check(GetStreamMusicControl() == nullptr, "the graph was released at the end");

    check(PlayMusic("tone.ogg", PLAY_WAIT) == 0, "PLAY_WAIT plays it");
    check(CheckMusic() == 0, "and returns after its end");

    // From memory: a temporary copy, removed by the stop.
    std::string bytes = ReadWholeFile("tone.ogg");
    check(PlayMusicFromMemory(bytes.data(), static_cast<int>(bytes.size()), PLAY_BACK) == 0, "plays from memory");
    check(CheckMusic() == 1 && CountTemporaryMusicFiles() == 1, "playing from its temporary file");
    check(StopMusic() == 0 && CheckMusic() == 0, "StopMusic stops it");
    check(CountTemporaryMusicFiles() == 0, "the temporary file is gone");

    EndLibrary();
    return check.failures;
}

// A file-access table of the program's own that serves one file from memory,
// as an archive would: the system cannot open it by its name.
std::string g_packed;
struct PackedFile {
    int position;
};
void *OpenPacked(const char *name, int, int)
{
    return std::string(name) == "packed.ogg" ? new PackedFile{0} : nullptr;
}
int ClosePacked(void *file)
{
    delete static_cast<PackedFile *>(file);
    return 0;
}
int TellPacked(void *file) { return static_cast<PackedFile *>(file)->position; }
int SeekPacked(void *file, int offset, int origin)
{
    int size = static_cast<int>(g_packed.size());
    int base = origin == 0 ? 0 : origin == 1 ? static_cast<PackedFile *>(file)->position : size;
    if (base + offset < 0 || base + offset > size) return -1;
    static_cast<PackedFile *>(file)->position = base + offset;
    return 0;
}
int ReadPacked(void *buffer, int itemSize, int itemCount, void *file)
{
    auto *packed = static_cast<PackedFile *>(file);
    int items = std::min(itemCount, (static_cast<int>(g_packed.size()) - packed->position) / itemSize);
    g_packed.copy(static_cast<char *>(buffer), static_cast<size_t>(items * itemSize), static_cast<size_t>(packed->position));
    packed->position += items * itemSize;
    return items;
}
int EofPacked(void *file) { return static_cast<PackedFile *>(file)->position >= static_cast<int>(g_packed.size()); }

CHILD_SCENARIO(stream_from_archive)
{
    Checks check;
    g_packed = ReadWholeFile(FixtureDir() + "tone.ogg");
    if (g_packed.empty()) return 91;
    if (!StartLibrary()) return 90;
    FileAccessFunctions packed = {OpenPacked, ClosePacked, TellPacked, SeekPacked, ReadPacked, EofPacked,
                                  nullptr, nullptr, nullptr};
    SetFileAccessFunctions(&packed);

    check(PlayMusic("packed.ogg", PLAY_BACK) == 0, "the packed file plays");
    check(CheckMusic() == 1 && CountTemporaryMusicFiles() == 1, "playing from a temporary copy");
    check(StopMusic() == 0 && CountTemporaryMusicFiles() == 0, "the copy goes with the stop");
    int handle = LoadMusic("packed.ogg");
    check(handle >= 0 && PlayMusicHandle(handle, PLAY_WAIT) == 0, "a handle of the packed file plays to its end");
    check(CheckMusic() == 0 && CountTemporaryMusicFiles() == 0, "and its copy is gone after the end");

    SetFileAccessFunctions(nullptr);
    EndLibrary();
    return check.failures;
}

CHILD_SCENARIO(stream_loop)
{
    Checks check;
    if (!CopyFixture("tone.ogg", "tone.ogg")) return 91;
    if (!StartLibrary()) return 90;

    check(PlayMusic("tone.ogg", PLAY_LOOP) == 0, "the looping Ogg file plays");
    // The tone lasts 1.5 s: near its end, then back near its start.
    // The tone lasts 1.5 s. Each end brings the piece back to its start and it
    // plays to its end again: two ends, each reported by the graph after the
    // piece played through. (Under wine the graph's reported position stays
    // at the end once the first end has come, so it tells nothing here.)
    check(PumpUntil([] { return GetStreamMusicRepeatCount() >= 2; }), "the piece came back to its start twice");
    check(CheckMusic() == 1, "still playing after the end");
    check(StopMusic() == 0 && CheckMusic() == 0, "StopMusic stops it");

    EndLibrary();
    return check.failures;
}

OAFilterState GraphState()
{
    OAFilterState state = -1;
    IMediaControl *control = GetStreamMusicControl();
    if (control) control->GetState(5000, &state);
    return state;
}

// Without a display, as StartLibrary starts it: in window mode with a display
// the window procedure's activation handling stops before the music calls
// (a window presented by blitting keeps running through focus changes).
CHILD_SCENARIO(stream_focus)
{
    Checks check;
    if (!CopyFixture("tone.ogg", "tone.ogg")) return 91;
    if (!StartLibrary()) return 90;

    check(PlayMusic("tone.ogg", PLAY_LOOP) == 0, "the looping Ogg file plays");
    check(GraphState() == State_Running, "its graph runs");
    HWND window = GetMainWindowHandle();
    SendMessageA(window, WM_ACTIVATE, WA_INACTIVE, 0);
    check(GraphState() == State_Paused, "paused when the window loses the focus");
    SendMessageA(window, WM_ACTIVATE, WA_ACTIVE, 0);
    check(GraphState() == State_Running, "running again when the focus returns");
    check(CheckMusic() == 1, "playing throughout");

    EndLibrary();
    return check.failures;
}

// ---- Music handles and bad input --------------------------------------------------

CHILD_SCENARIO(music_handles)
{
    Checks check;
    if (!CopyFixture("tone.ogg", "tone.ogg")) return 91;
    if (!StartLibrary()) return 90;

    int first = LoadMusic("tone.ogg");
    int second = LoadMusic("tone.ogg");
    check(first >= 0 && HandleKindOf(first) == HANDLE_KIND_MUSIC, "a music handle");
    check(second >= 0 && second != first, "a second handle");
    check(PlayMusicHandle(first, PLAY_LOOP) == 0 && CheckMusic() == 1, "the first handle plays");
    check(DeleteMusic(second) == 0 && CheckMusic() == 1, "deleting a handle that is not playing leaves the music");
    check(DeleteMusic(first) == 0 && CheckMusic() == 0, "deleting the playing handle stops the music");
    check(PlayMusicHandle(first, PLAY_BACK) == -1, "a deleted handle does not play");
    check(DeleteMusic(first) == -1, "nor is it deleted twice");
    check(DeleteMusic(MakeHandle(HANDLE_KIND_GRAPH, 0, 0)) == -1, "a handle of another kind is refused");

    // The table holds 256 handles.
    std::vector<int> handles;
    for (int i = 0; i < 256; ++i) handles.push_back(LoadMusic("tone.ogg"));
    bool all = true;
    for (int handle : handles) all = all && handle >= 0;
    check(all, "256 handles load");
    check(LoadMusic("tone.ogg") == -1, "the 257th is refused");
    check(PlayMusicHandle(handles[255], PLAY_BACK) == 0 && CheckMusic() == 1, "the last one plays");
    check(DeleteAllMusic() == 0 && CheckMusic() == 0, "DeleteAllMusic stops the music");
    check(PlayMusicHandle(handles[0], PLAY_BACK) == -1, "no handle is left");
    check(LoadMusic("tone.ogg") >= 0, "the table takes handles again");

    EndLibrary();
    return check.failures;
}

bool WriteBytes(const char *name, const std::string &bytes)
{
    HANDLE file = CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD done = 0;
    BOOL ok = ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr);
    CloseHandle(file);
    return ok && done == bytes.size();
}

// A WAVE file whose header announces one second of 16-bit mono sound at
// 44100 Hz but which ends after 2000 bytes of it.
std::string CutWave()
{
    auto le = [](uint32_t v, int bytes) {
        std::string out;
        for (int i = 0; i < bytes; ++i) out += static_cast<char>(v >> (8 * i));
        return out;
    };
    const uint32_t dataBytes = 88200;
    std::string wave = "RIFF" + le(36 + dataBytes, 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(1, 2) + le(44100, 4) +
                       le(88200, 4) + le(2, 2) + le(16, 2) + "data" + le(dataBytes, 4);
    return wave + std::string(2000, '\x10');
}

CHILD_SCENARIO(music_bad_input)
{
    Checks check;
    std::string tone = ReadWholeFile(FixtureDir() + "tone.ogg");
    if (tone.empty() || !WriteBytes("junk.ogg", std::string(3000, '\x5A')) || !WriteBytes("empty.ogg", "") ||
        !WriteBytes("cut.wav", CutWave()))
        return 91;
    if (!StartLibrary()) return 90;

    check(PlayMusic("missing.ogg", PLAY_BACK) == -1, "a missing file gives -1");
    check(PlayMusic("junk.ogg", PLAY_BACK) == -1, "a file of no known kind gives -1");
    check(PlayMusic(nullptr, PLAY_BACK) == -1, "no name gives -1");
    check(PlayMusic("junk.ogg", 7) == -1, "an unknown play type gives -1");
    check(PlayMusicFromMemory(nullptr, 10, PLAY_BACK) == -1, "no bytes give -1");
    check(PlayMusicFromMemory(tone.data(), 0, PLAY_BACK) == -1, "zero bytes give -1");
    check(LoadMusic("missing.ogg") == -1 && LoadMusic("empty.ogg") == -1, "LoadMusic refuses missing and empty files");
    // A cut file either fails to start or ends: it never hangs the wait. (A
    // cut Ogg file is not tried: under wine, RenderFile on one hangs inside
    // the GStreamer parser in about one run of four.)
    PlayMusic("cut.wav", PLAY_WAIT);
    check(CheckMusic() == 0, "nothing plays after the cut file");
    check(CountTemporaryMusicFiles() == 0, "no temporary file is left");

    EndLibrary();
    return check.failures;
}

CHILD_SCENARIO(music_sound_off)
{
    Checks check;
    // Before the library starts the sound device is off.
    check(PlayMusic("tone.ogg", PLAY_BACK) == -1, "PlayMusic");
    check(PlayMusicFromMemory(kMidi, sizeof kMidi, PLAY_BACK) == -1, "PlayMusicFromMemory");
    check(CheckMusic() == -1, "CheckMusic");
    check(StopMusic() == 0, "StopMusic returns 0");
    check(LoadMusic("tone.ogg") == -1, "LoadMusic");
    check(PlayMusicHandle(MakeHandle(HANDLE_KIND_MUSIC, 0, 0), PLAY_BACK) == -1, "PlayMusicHandle");
    check(DeleteMusic(MakeHandle(HANDLE_KIND_MUSIC, 0, 0)) == -1, "DeleteMusic");
    check(DeleteAllMusic() == -1, "DeleteAllMusic");
    check(UpdateMusicStates() == -1, "UpdateMusicStates");
    return check.failures;
}

ChildResult RunScenario(const char *name, std::string *dir)
{
    *dir = MakeTestDirectory(name);
    return RunChildScenario(name, *dir, "", 90000);
}

#define EXPECT_SCENARIO_PASSES(name, dir)                                                        \
    do {                                                                                         \
        ChildResult child = RunScenario(name, &dir);                                             \
        ASSERT_TRUE(child.finished) << name << " did not end";                                   \
        EXPECT_EQ(0, child.exitCode) << name << ": 90/91 no start, else the number of failed checks"; \
    } while (0)

} // namespace

TEST(MidiMusic, PlaysNotifiesRepeatsAndWaitsThroughTheMciCalls)
{
    std::string dir;
    EXPECT_SCENARIO_PASSES("midi_play_and_notify", dir);
}

TEST(MidiMusic, StopClosesTheDeviceProcessesMessagesAndRemovesTheTemporaryFile)
{
    std::string dir;
    EXPECT_SCENARIO_PASSES("midi_stop", dir);
}

TEST(MidiMusic, RefusedPlaysAndRepeatsLeaveNothingPlaying)
{
    std::string dir;
    EXPECT_SCENARIO_PASSES("midi_refused", dir);
    LogLines log = SplitLogLines(LogOf(dir));
    EXPECT_TRUE(log.Contains("ＭＩＤＩの演奏に失敗しました（ＭＣＩエラー 262）")) << LogOf(dir);
    EXPECT_TRUE(log.Contains("ＭＩＤＩの繰り返し演奏に失敗しました（ＭＣＩエラー 262）"));
}

TEST(MidiMusic, FailsWithALogLineOnAMachineWithoutMidiOutput)
{
    std::string dir;
    EXPECT_SCENARIO_PASSES("midi_real", dir);
    LogLines log = SplitLogLines(LogOf(dir));
    EXPECT_TRUE(log.Contains("ＭＩＤＩの出力装置が無いため演奏できません")) << LogOf(dir);
    EXPECT_TRUE(log.Contains("メモリ上の音楽データの再生に失敗しました"));
}

TEST(StreamMusic, PlaysOnceAndEnds)
{
    std::string dir;
    EXPECT_SCENARIO_PASSES("stream_once", dir);
}

TEST(StreamMusic, PlaysAFileTheSystemCannotOpenThroughATemporaryCopy)
{
    std::string dir;
    EXPECT_SCENARIO_PASSES("stream_from_archive", dir);
}

TEST(StreamMusic, LoopsFromTheStart)
{
    std::string dir;
    EXPECT_SCENARIO_PASSES("stream_loop", dir);
}

TEST(StreamMusic, PausesWithTheFocusAndResumes)
{
    std::string dir;
    EXPECT_SCENARIO_PASSES("stream_focus", dir);
}

TEST(MusicHandles, LoadPlayDeleteAndAFullTable)
{
    std::string dir;
    EXPECT_SCENARIO_PASSES("music_handles", dir);
    LogLines log = SplitLogLines(LogOf(dir));
    EXPECT_TRUE(log.Contains("音楽ハンドルの数が上限の 256 個に達しているため tone.ogg を読み込めませんでした"))
        << LogOf(dir);
}

TEST(Music, BadInputGivesMinusOneAndLogLines)
{
    std::string dir;
    EXPECT_SCENARIO_PASSES("music_bad_input", dir);
    LogLines log = SplitLogLines(LogOf(dir));
    EXPECT_TRUE(log.Contains("音楽ファイル missing.ogg が開けませんでした")) << LogOf(dir);
    EXPECT_TRUE(log.Contains("音楽ファイル junk.ogg の再生に失敗しました"));
    EXPECT_TRUE(log.Contains("音楽の再生形式 7 は使えません"));
    EXPECT_TRUE(log.Contains("音楽ファイル empty.ogg が空か、大きさが読めませんでした"));
}

TEST(Music, EveryOperationRefusesWhileSoundIsOff)
{
    std::string dir;
    EXPECT_SCENARIO_PASSES("music_sound_off", dir);
}

// ---- The graph's events, through a stand-in event interface --------------------------

class FakeEvents : public IMediaEventEx {
public:
    std::vector<long> pending;
    int reads = 0, freed = 0;

    HRESULT WINAPI GetEvent(long *code, LONG_PTR *first, LONG_PTR *second, long) override
    {
        ++reads;
        if (pending.empty()) return E_ABORT;
        *code = pending.front();
        *first = *second = 0;
        pending.erase(pending.begin());
        return S_OK;
    }
    HRESULT WINAPI FreeEventParams(long, LONG_PTR, LONG_PTR) override
    {
        ++freed;
        return S_OK;
    }
    HRESULT WINAPI QueryInterface(REFIID, void **) override { return E_NOINTERFACE; }
    ULONG WINAPI AddRef() override { return 1; }
    ULONG WINAPI Release() override { return 1; }
    HRESULT WINAPI GetTypeInfoCount(UINT *) override { return E_NOTIMPL; }
    HRESULT WINAPI GetTypeInfo(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
    HRESULT WINAPI GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID, DISPID *) override { return E_NOTIMPL; }
    HRESULT WINAPI Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS *, VARIANT *, EXCEPINFO *, UINT *) override
    {
        return E_NOTIMPL;
    }
    HRESULT WINAPI GetEventHandle(OAEVENT *) override { return E_NOTIMPL; }
    HRESULT WINAPI WaitForCompletion(long, long *) override { return E_NOTIMPL; }
    HRESULT WINAPI CancelDefaultHandling(long) override { return E_NOTIMPL; }
    HRESULT WINAPI RestoreDefaultHandling(long) override { return E_NOTIMPL; }
    HRESULT WINAPI SetNotifyWindow(OAHWND, long, LONG_PTR) override { return E_NOTIMPL; }
    HRESULT WINAPI SetNotifyFlags(long) override { return E_NOTIMPL; }
    HRESULT WINAPI GetNotifyFlags(long *) override { return E_NOTIMPL; }
};

TEST(StreamMusicEvents, NoPendingEventEndsTheReadingAtOnce)
{
    FakeEvents events;
    EXPECT_EQ(0, ReadStreamMusicEvents(&events, 10));
    EXPECT_EQ(1, events.reads);
    EXPECT_EQ(0, events.freed);
}

TEST(StreamMusicEvents, OtherEventsAreFreedAndPassedOver)
{
    FakeEvents events;
    events.pending = {EC_PAUSED, EC_CLOCK_CHANGED, EC_COMPLETE, EC_PAUSED};
    EXPECT_EQ(EC_COMPLETE, ReadStreamMusicEvents(&events, 10));
    EXPECT_EQ(3, events.reads);
    EXPECT_EQ(3, events.freed);

    FakeEvents many;
    many.pending.assign(12, EC_PAUSED);
    many.pending.push_back(EC_COMPLETE);
    EXPECT_EQ(0, ReadStreamMusicEvents(&many, 10)) << "at most 10 reads";
    EXPECT_EQ(10, many.reads);
}

TEST(StreamMusicEvents, EndsRewindALoopAndAbortsRelease)
{
    for (long code : {EC_COMPLETE, EC_STREAM_ERROR_STILLPLAYING, EC_ERROR_STILLPLAYING, EC_END_OF_SEGMENT}) {
        EXPECT_TRUE(IsStreamMusicEndEvent(code)) << code;
        EXPECT_EQ(StreamEventAction::Rewind, DecideStreamEvent(code, PLAY_LOOP)) << code;
        EXPECT_EQ(StreamEventAction::Release, DecideStreamEvent(code, PLAY_BACK)) << code;
    }
    for (long code : {EC_USERABORT, EC_ERRORABORT, EC_STREAM_ERROR_STOPPED}) {
        EXPECT_TRUE(IsStreamMusicEndEvent(code)) << code;
        EXPECT_EQ(StreamEventAction::Release, DecideStreamEvent(code, PLAY_LOOP)) << code;
    }
    for (long code : {EC_PAUSED, EC_CLOCK_CHANGED, 0}) EXPECT_FALSE(IsStreamMusicEndEvent(code)) << code;
}
