// Music: the pieces shared by the MIDI player (music_midi.cpp), the
// stream player over DirectShow (music_stream.cpp), the public operations
// (music.cpp) and the music handles (music_handles.cpp).
#ifndef VEXLO_SOUND_MUSIC_H
#define VEXLO_SOUND_MUSIC_H

#include <windows.h>
#include <mmsystem.h>

struct IMediaControl;
struct IMediaEventEx;

// ---- The calls the MIDI player makes to the system --------------------------

// mciSendCommandA, midiOutGetNumDevs and the removal of a temporary file.
// Tests put their own table in place, since a machine without MIDI output
// never plays a piece nor sends its end notification.
struct MciFunctions {
    MCIERROR (*sendCommand)(MCIDEVICEID device, UINT message, DWORD_PTR flags, DWORD_PTR parameters);
    BOOL (*deleteFile)(const char *path);
    UINT (*midiOutputCount)();
};
// Installs a copy of the table; null puts the system's calls back.
void SetMciFunctions(const MciFunctions *functions);

// ---- MIDI (music_midi.cpp) ----------------------------------------------------

// Opens the file with the MCI sequencer and starts it, with its end notified
// to the main window; loop non-zero plays it again at each end. temporary
// non-zero: the file was written for this piece and is removed when the
// music stops. 0, or -1 (logged; a temporary file is removed then too).
int PlayMidiFile(const char *path, int loop, int temporary);
// 1 while a MIDI piece is playing.
int IsMidiPlaying();
// Stops the MIDI piece: its device closed, the pending notification
// drained, the temporary file removed. 0.
int StopMidiMusic();

// ---- Stream-played music (music_stream.cpp) ----------------------------------

// Builds a DirectShow graph that plays the file and runs it, with its events
// sent to the main window as STREAM_MUSIC_EVENT_MESSAGE. temporary non-zero:
// the file is removed when the graph is released. 0, or -1 (logged).
int PlayStreamFile(const char *path, int playType, int temporary);
int IsStreamMusicPlaying();

// The graph events that end or break off the piece: EC_COMPLETE (1),
// EC_USERABORT (2), EC_ERRORABORT (3), the stream errors 6, 7 and 8, and
// EC_END_OF_SEGMENT (0x1C).
bool IsStreamMusicEndEvent(long eventCode);
// What such an event does to the music.
enum class StreamEventAction { Rewind, Release };
// The end of the piece (EC_COMPLETE, end of segment) or an error that left
// the graph playing: a looping piece starts again from 0, any other is
// released. Aborts (user abort, error abort, a stream stopped by an error)
// release the music, looping or not: its graph has stopped, and a rewind
// would leave it reported as playing in silence.
StreamEventAction DecideStreamEvent(long eventCode, int playType);
// Reads up to maxReads events, each with a 1 ms wait and its parameters
// freed, until an end event: its code, or 0 when none came. The reading
// stops at the first empty read: each event posts its own window message,
// so a later one brings its own call.
long ReadStreamMusicEvents(IMediaEventEx *events, int maxReads);

// The graph's control, null when no stream music is loaded (for tests: the
// state of the graph).
IMediaControl *GetStreamMusicControl();
// How often the looping piece playing now went back to its start.
int GetStreamMusicRepeatCount();

// ---- Shared steps (music.cpp) ------------------------------------------------

// Writes bytes to a new file in the temporary directory with the given
// extension ("mid", "ogg" ...); its path into path. 0, or -1 (logged).
int WriteTemporaryMusicFile(const void *data, int size, const char *extension, char (&path)[MAX_PATH]);
// Removes a temporary file through the MCI table's removal entry
// (music_midi.cpp).
void RemoveTemporaryMusicFile(const char *path);
// 0 for PLAY_WAIT, PLAY_BACK and PLAY_LOOP; -1 (logged) for anything else.
int CheckPlayRequest(int playType);
// Starts the piece held in the bytes (written to a temporary file); the last
// piece stops first. MIDI by its header, or when midiByName (a file named
// so). Does not wait. 0, or -1 (logged).
int StartMusicBytes(const void *data, int size, int playType, bool midiByName = false);
// Processes messages until the music has ended or the window is gone. 0.
int WaitForMusicEnd();
// The whole file through the file-access table into a new malloc'd block.
// 0, or -1 (logged).
int ReadMusicFile(const char *fileName, void **data, int *size);

// ---- Music handles (music_handles.cpp) ------------------------------------------

// A new piece started from a file or memory: no handle's piece plays now.
void ForgetPlayingMusicHandle();

#endif
