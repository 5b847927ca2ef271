#ifndef VEXLO_SOUND_SOUND_H
#define VEXLO_SOUND_SOUND_H

#include <windows.h>
#include <mmsystem.h>
#include <dsound.h>

#include "../Vexlo.h"

// ---- The device (sound_device.cpp) --------------------------------------------

int InitSound();
int EndSound();
// The DirectSound object while sound is on, else null: every sound and music
// operation answers -1 at once without it.
IDirectSound *GetDirectSound();
// The primary buffer's format, as set at the start.
const WAVEFORMATEX &GetPrimaryFormat();

// ---- Sound handles (sound_table.cpp, sound_stream.cpp) ------------------------

// Tops up the streaming sound buffers (run by ProcessMessage).
int RefillAllStreams();

// ---- Music (music*.cpp) -----------------------------------------------------------

// Deletes every music handle (EndSound runs it); -1 with sound off.
int DeleteAllMusic();
// Stops and releases the stream-played music (DirectShow graph).
int ReleaseStreamMusic();
int UpdateMusicStates();
// Pause and resume the stream-played music with the window's focus.
int PauseStreamMusic();
int ResumeStreamMusic();
// MM_MCINOTIFY: starts the MIDI music again when it repeats, else closes it.
int OnMidiNotify();
// Message 0x522: the stream-played music's graph has events.
int OnStreamMusicEvent();
// The window message through which the media graph reports its events.
const UINT STREAM_MUSIC_EVENT_MESSAGE = 0x522;

#endif
