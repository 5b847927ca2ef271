// MIDI music through the MCI sequencer: the piece is opened from a file,
// played with its end notified to the main window (MM_MCINOTIFY), and played
// again from its start at each end while it repeats.
#include "music.h"

#include <cstring>

#include "../Vexlo.h"
#include "../core/main_window.h"
#include "sound.h"

namespace {

MCIERROR SystemSendCommand(MCIDEVICEID device, UINT message, DWORD_PTR flags, DWORD_PTR parameters)
{
    return mciSendCommandA(device, message, flags, parameters);
}
BOOL SystemDeleteFile(const char *path) { return DeleteFileA(path); }
UINT SystemMidiOutputCount() { return midiOutGetNumDevs(); }

const MciFunctions kSystemMci = {SystemSendCommand, SystemDeleteFile, SystemMidiOutputCount};
MciFunctions g_mci = kSystemMci;

struct MidiState {
    MCIDEVICEID device; // 0 while no device is open
    int repeat;         // played again from its start at each end
    int playing;
    int temporaryFile;  // 1: temporaryPath was written for this piece
    char temporaryPath[MAX_PATH];
};
MidiState g_midi;

// Messages processed after the device closed, so that a notification it
// still sent cannot reach the next piece.
const int kDrainPasses = 5;

DWORD_PTR NotifiedWindow() { return reinterpret_cast<DWORD_PTR>(GetMainWindowHandle()); }

void CloseMidiDevice()
{
    if (g_midi.device != 0) g_mci.sendCommand(g_midi.device, MCI_CLOSE, 0, 0);
    g_midi.device = 0;
    g_midi.playing = 0;
}

void RemoveMidiTemporaryFile()
{
    if (g_midi.temporaryFile == 1) RemoveTemporaryMusicFile(g_midi.temporaryPath);
    g_midi.temporaryFile = 0;
    g_midi.temporaryPath[0] = '\0';
}

} // namespace

void SetMciFunctions(const MciFunctions *functions)
{
    g_mci = functions ? *functions : kSystemMci;
    if (!g_mci.sendCommand) g_mci.sendCommand = kSystemMci.sendCommand;
    if (!g_mci.deleteFile) g_mci.deleteFile = kSystemMci.deleteFile;
    if (!g_mci.midiOutputCount) g_mci.midiOutputCount = kSystemMci.midiOutputCount;
}

void RemoveTemporaryMusicFile(const char *path)
{
    if (path[0] != '\0') g_mci.deleteFile(path);
}

int PlayMidiFile(const char *path, int loop, int temporary)
{
    if (temporary) {
        std::strncpy(g_midi.temporaryPath, path, MAX_PATH - 1);
        g_midi.temporaryPath[MAX_PATH - 1] = '\0';
        g_midi.temporaryFile = 1;
    }
    // Without a MIDI output the sequencer accepts the play but never plays
    // nor notifies its end: a waiting program would wait for ever.
    if (g_mci.midiOutputCount() == 0) {
        RemoveMidiTemporaryFile();
        return AddAppLog("ＭＩＤＩの出力装置が無いため演奏できません\n");
    }
    MCI_OPEN_PARMSA open = {};
    open.lpstrDeviceType = "sequencer";
    open.lpstrElementName = path;
    MCIERROR error = g_mci.sendCommand(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT, reinterpret_cast<DWORD_PTR>(&open));
    if (error != 0) {
        RemoveMidiTemporaryFile();
        return AddAppLogFormat("ＭＩＤＩファイルを開けませんでした（ＭＣＩエラー %u）", static_cast<unsigned>(error));
    }
    g_midi.device = open.wDeviceID;
    MCI_PLAY_PARMS play = {};
    play.dwCallback = NotifiedWindow();
    error = g_mci.sendCommand(g_midi.device, MCI_PLAY, MCI_NOTIFY, reinterpret_cast<DWORD_PTR>(&play));
    if (error != 0) {
        CloseMidiDevice();
        RemoveMidiTemporaryFile();
        return AddAppLogFormat("ＭＩＤＩの演奏に失敗しました（ＭＣＩエラー %u）", static_cast<unsigned>(error));
    }
    g_midi.playing = 1;
    g_midi.repeat = loop ? 1 : 0;
    return 0;
}

int IsMidiPlaying() { return g_midi.playing; }

// The piece's end (or its stop): a repeating piece starts again from 0;
// otherwise the device closes. A repeat the device refuses ends the piece
// as well, so that it is not reported as playing when it never will.
int OnMidiNotify()
{
    if (g_midi.repeat && g_midi.device != 0) {
        MCI_PLAY_PARMS play = {};
        play.dwCallback = NotifiedWindow();
        play.dwFrom = 0;
        MCIERROR error =
            g_mci.sendCommand(g_midi.device, MCI_PLAY, MCI_NOTIFY | MCI_FROM, reinterpret_cast<DWORD_PTR>(&play));
        if (error == 0) {
            g_midi.playing = 1;
            return 0;
        }
        AddAppLogFormat("ＭＩＤＩの繰り返し演奏に失敗しました（ＭＣＩエラー %u）", static_cast<unsigned>(error));
        g_midi.repeat = 0;
    } else if (!g_midi.playing) {
        return 0;
    }
    CloseMidiDevice();
    RemoveMidiTemporaryFile();
    return 0;
}

int StopMidiMusic()
{
    g_midi.repeat = 0;
    if (g_midi.playing) {
        OnMidiNotify();
        for (int i = 0; i < kDrainPasses; ++i) ProcessMessage();
    }
    RemoveMidiTemporaryFile();
    return 0;
}
