// What kind of music file a block of bytes is. Platform-free.
#ifndef VEXLO_SOUND_MUSIC_FILE_H
#define VEXLO_SOUND_MUSIC_FILE_H

// Bytes enough to tell the kinds apart.
const int kMusicHeadBytes = 12;

// A standard MIDI file ("MThd") or a RIFF MIDI file ("RIFF" .... "RMID").
bool HasMidiHeader(const unsigned char *bytes, int size);
// The name ends in .mid, .midi or .rmi, in any case.
bool HasMidiExtension(const char *fileName);
// The extension a temporary copy of stream-played music is given, so that
// the media player's source takes it by its name too: "ogg", "wav", "mp3",
// or "dat" when the bytes say nothing known.
const char *StreamFileExtension(const unsigned char *bytes, int size);

#endif
