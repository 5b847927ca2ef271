// Sound records: a sound held whole in its DirectSound buffers, or streamed
// through a looping ring buffer from a play list of up to 10 sources.
#ifndef VEXLO_SOUND_SOUND_DATA_H
#define VEXLO_SOUND_SOUND_DATA_H

#include <windows.h>
#include <mmreg.h>
#include <msacm.h>
#include <dsound.h>

#include "../core/stream.h"
#include "stream_ring.h"

struct OggVorbis_File;

const int SOUND_SLOT_LIMIT = 4096;
const int SOUND_SOURCE_LIMIT = 10;
const int SOUND_BUFFER_LIMIT = 4; // plays of a whole sound at the same time
const int SOUND_NAME_SIZE = 64;
const int SOUND_PLAY_LIST_LOOP = 3; // play type that repeats the play list

enum SoundSourceKind {
    SOURCE_MEMORY_PCM = 0,     // PCM in memory, already in the output format
    SOURCE_MEMORY_CONVERT = 1, // memory converted through the codec manager
    SOURCE_STREAM = 2,         // read through stream functions
};

// One entry of a play list.
struct SoundSource {
    signed char loopCount; // extra plays of the entry; -1 forever
    int kind;              // SoundSourceKind
    const StreamFunctions *functions;
    void *stream;
    int dataStart; // of the data in the stream
    int dataSize;  // bytes; decoded bytes for Ogg Vorbis
    WAVEFORMATEX *sourceFormat; // with its extra bytes; null for plain PCM
    unsigned char plainPcm;     // stream data already in the output format
    unsigned char *memory;      // owned; the data of memory kinds, or the
    int memorySize;             // bytes a memory stream reads
    int loopStartMs;
    HACMSTREAM acm;
    OggVorbis_File *ogg;
    int isOgg;
    int wordSize; // bytes of a decoded sample
};

struct SoundData {
    char name[SOUND_NAME_SIZE];
    IDirectSoundBuffer *buffers[SOUND_BUFFER_LIMIT];
    int bufferCount;
    WAVEFORMATEX *format; // output format (PCM)
    unsigned char *memory; // whole sounds: the decoded samples
    int memorySize;
    unsigned char streamed;

    SoundSource sources[SOUND_SOURCE_LIMIT];
    unsigned char closeSource[SOUND_SOURCE_LIMIT];
    int sourceCount;
    int current;
    unsigned char loopsDone;

    StreamRing ring;
    int readPosition; // in the current source

    unsigned char *convertOut;
    int convertOutSize, convertOutOffset, convertOutLeft;
    unsigned char *convertIn;
    int convertInSize, convertInOffset, convertInLeft;

    unsigned char active;
    unsigned char playType;
    unsigned char endReached;
    unsigned char draining;

    int volume; // DirectSound units, applied to every buffer
    int pan;
};

// A PCM format of the channels, rate and bits.
inline WAVEFORMATEX MakePcmFormat(int channels, int rate, int bits)
{
    WAVEFORMATEX format = {};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = static_cast<WORD>(channels);
    format.nSamplesPerSec = static_cast<DWORD>(rate);
    format.wBitsPerSample = static_cast<WORD>(bits);
    format.nBlockAlign = static_cast<WORD>(bits / 8 * channels);
    format.nAvgBytesPerSec = format.nBlockAlign * format.nSamplesPerSec;
    return format;
}

inline bool IsSoundBufferPlaying(IDirectSoundBuffer *buffer)
{
    DWORD status = 0;
    return buffer && SUCCEEDED(buffer->GetStatus(&status)) && (status & DSBSTATUS_PLAYING);
}

// ---- The table (sound_table.cpp) ----

// The record of a live sound handle, else null.
SoundData *FindSound(int handle);
// Stores a new record: its handle, or -1 when the table is full.
int AddSound(SoundData *sound);
int GetSoundCount();
int GetSoundHighWater();
int GetSoundHandleAt(int index);
// Closes and frees everything a play-list entry owns.
void CloseSoundSource(SoundSource *source, bool closeStream);
// Frees a record that is in no table (a load that failed half-way).
void FreeSoundData(SoundData *sound);

// ---- Streaming (sound_stream.cpp) ----

int StopStream(int handle);
void UpdatePlayedBytes(int handle, int cursor);
int RefillStream(int handle);
// Back to the start of the play list with an empty ring.
void RewindStream(SoundData *sound);
// Decodes up to size bytes of little-endian signed samples of wordSize
// bytes: the bytes decoded, fewer at the end of the stream or at damage.
int DecodeVorbis(OggVorbis_File *vorbis, unsigned char *out, int size, int wordSize);
// Opens the codec stream of a compressed source to the output format.
bool OpenSourceConversion(SoundSource *source, const WAVEFORMATEX *output);

#endif
