// Streamed sounds: the ring buffer is topped up on every pass through
// ProcessMessage from the play list, whose sources are PCM or compressed
// data in memory, data read through stream functions (plain, or converted
// through the codec manager) and Ogg Vorbis decoded by vorbisfile.
#include <cstring>

#include <vorbis/vorbisfile.h>

#include "sound.h"
#include "sound_data.h"

namespace {

int Silence(const SoundData &sound) { return sound.format->wBitsPerSample == 8 ? 128 : 0; }

int PlayCursor(IDirectSoundBuffer *buffer)
{
    DWORD play = 0, write = 0;
    if (FAILED(buffer->GetCurrentPosition(&play, &write))) return 0;
    return static_cast<int>(play);
}

bool UsesConversion(const SoundSource &source)
{
    return !source.isOgg && (source.kind == SOURCE_MEMORY_CONVERT || (source.kind == SOURCE_STREAM && !source.plainPcm));
}

// Converts in[0, size) into the output buffer; false when the header cannot
// be prepared.
bool ConvertBlocks(SoundData *sound, SoundSource *source, unsigned char *in, int size, int *consumed, int *produced)
{
    *consumed = *produced = 0;
    ACMSTREAMHEADER header = {};
    header.cbStruct = sizeof header;
    header.pbSrc = in;
    header.cbSrcLength = static_cast<DWORD>(size);
    header.pbDst = sound->convertOut;
    header.cbDstLength = static_cast<DWORD>(sound->convertOutSize);
    if (acmStreamPrepareHeader(source->acm, &header, 0) != 0) return false;
    acmStreamConvert(source->acm, &header, ACM_STREAMCONVERTF_BLOCKALIGN);
    *consumed = static_cast<int>(header.cbSrcLengthUsed);
    *produced = static_cast<int>(header.cbDstLengthUsed);
    acmStreamUnprepareHeader(source->acm, &header, 0);
    if (*consumed > size) *consumed = size;
    if (*produced > sound->convertOutSize) *produced = sound->convertOutSize;
    return true;
}

void TakeConverted(SoundData *sound, int produced)
{
    sound->convertOutOffset = 0;
    sound->convertOutLeft = produced;
}

// Decodes up to one output buffer of Ogg Vorbis samples. A stream that ends
// before its announced length ends the entry there.
void DecodeOgg(SoundData *sound, SoundSource *source)
{
    int want = sound->convertOutSize;
    if (want > source->dataSize - sound->readPosition) want = source->dataSize - sound->readPosition;
    int decoded = DecodeVorbis(source->ogg, sound->convertOut, want, source->wordSize);
    if (decoded < want) source->dataSize = sound->readPosition + decoded;
    TakeConverted(sound, decoded);
    sound->readPosition += decoded;
}

// Reads up to size bytes of the current stream source; a short read (a file
// shorter than its header said) ends the entry there.
int ReadStream(SoundData *sound, SoundSource *source, unsigned char *buffer, int size)
{
    int left = source->dataSize - sound->readPosition;
    if (size > left) size = left;
    int got = source->functions->read(buffer, 1, size, source->stream);
    if (got < 0) got = 0;
    if (got < size) source->dataSize = sound->readPosition + got;
    sound->readPosition += got;
    return got;
}

// Loop start of an entry in bytes of its read position: output bytes for
// PCM and Ogg Vorbis, whole source blocks for compressed data.
int LoopStartBytes(const SoundData &sound, const SoundSource &source)
{
    if (source.loopStartMs <= 0) return 0;
    long long bytes;
    if (UsesConversion(source) && source.sourceFormat) {
        const WAVEFORMATEX &in = *source.sourceFormat;
        bytes = static_cast<long long>(in.nAvgBytesPerSec) * source.loopStartMs / 1000;
        bytes -= bytes % (in.nBlockAlign ? in.nBlockAlign : 1);
    } else {
        bytes = static_cast<long long>(sound.format->nSamplesPerSec * (source.loopStartMs * 0.001)) *
                sound.format->nBlockAlign;
    }
    return bytes < source.dataSize ? static_cast<int>(bytes) : 0;
}

void ResetConversionCounters(SoundData *sound)
{
    sound->convertOutOffset = sound->convertOutLeft = 0;
    sound->convertInOffset = sound->convertInLeft = 0;
}

// Puts the current entry's source at the read position.
void PositionSource(SoundData *sound)
{
    SoundSource *source = &sound->sources[sound->current];
    if (source->isOgg && source->ogg) {
        ov_pcm_seek(source->ogg, sound->readPosition / sound->format->nBlockAlign);
    } else if (UsesConversion(*source)) {
        // A fresh codec stream: compressed blocks carry state from one to the next.
        if (source->acm) acmStreamClose(source->acm, 0);
        source->acm = nullptr;
        OpenSourceConversion(source, sound->format);
    }
    if (source->kind == SOURCE_STREAM && !source->isOgg)
        source->functions->seek(source->stream, source->dataStart + sound->readPosition, SEEK_SET);
}

// The current entry has no data left. false when the play list has ended
// and the ring drains.
bool EndOfEntry(SoundData *sound)
{
    const SoundSource &finished = sound->sources[sound->current];
    int previous = sound->current;
    ++sound->loopsDone;
    bool again = finished.loopCount == -1 || finished.loopCount >= sound->loopsDone;
    if (!again) {
        sound->loopsDone = 0;
        if (sound->current + 1 < sound->sourceCount) {
            ++sound->current;
        } else {
            sound->endReached = 1;
            if (sound->playType != SOUND_PLAY_LIST_LOOP) return false;
            sound->current = 0;
        }
    }
    ResetConversionCounters(sound);
    const SoundSource &next = sound->sources[sound->current];
    sound->readPosition = sound->current == previous ? LoopStartBytes(*sound, next) : 0;
    PositionSource(sound);
    return true;
}

// Fills size bytes from the play list: the bytes written, or -1 when a
// conversion failed. *ended when the play list ended before.
int FillFromPlayList(SoundData *sound, unsigned char *out, int size, bool *ended)
{
    *ended = false;
    int written = 0;
    int emptyEnds = 0; // entries ended in a row without a byte: a list of empty entries ends
    while (written < size) {
        SoundSource *source = &sound->sources[sound->current];
        int want = size - written;
        int before = written;
        if (source->kind == SOURCE_MEMORY_PCM) {
            int left = source->dataSize - sound->readPosition;
            if (left > 0) {
                int n = left < want ? left : want;
                std::memcpy(out + written, source->memory + source->dataStart + sound->readPosition, n);
                sound->readPosition += n;
                written += n;
            }
        } else if (sound->convertOutLeft > 0) {
            int n = sound->convertOutLeft < want ? sound->convertOutLeft : want;
            std::memcpy(out + written, sound->convertOut + sound->convertOutOffset, n);
            sound->convertOutOffset += n;
            sound->convertOutLeft -= n;
            written += n;
        } else if (source->isOgg && sound->readPosition < source->dataSize) {
            DecodeOgg(sound, source);
            if (sound->convertOutLeft > 0) continue;
        } else if (source->kind == SOURCE_MEMORY_CONVERT && sound->readPosition < source->dataSize) {
            int consumed = 0, produced = 0;
            if (!ConvertBlocks(sound, source, source->memory + source->dataStart + sound->readPosition,
                               source->dataSize - sound->readPosition, &consumed, &produced))
                return -1;
            // Nothing taken: what is left is less than a block and cannot be decoded.
            sound->readPosition = consumed > 0 ? sound->readPosition + consumed : source->dataSize;
            TakeConverted(sound, produced);
            if (consumed > 0 || produced > 0) continue;
        } else if (source->kind == SOURCE_STREAM && source->plainPcm && sound->readPosition < source->dataSize) {
            int got = ReadStream(sound, source, sound->convertOut, sound->convertOutSize);
            TakeConverted(sound, got);
            if (got > 0) continue;
        } else if (source->kind == SOURCE_STREAM && !source->plainPcm && !source->isOgg &&
                   (sound->convertInLeft > 0 || sound->readPosition < source->dataSize)) {
            if (sound->convertInLeft > 0) {
                int consumed = 0, produced = 0;
                if (!ConvertBlocks(sound, source, sound->convertIn + sound->convertInOffset, sound->convertInLeft,
                                   &consumed, &produced))
                    return -1;
                if (consumed == 0) consumed = sound->convertInLeft;
                sound->convertInOffset += consumed;
                sound->convertInLeft -= consumed;
                TakeConverted(sound, produced);
            } else {
                source->functions->tell(source->stream);
                sound->convertInOffset = 0;
                sound->convertInLeft = ReadStream(sound, source, sound->convertIn, sound->convertInSize);
            }
            continue;
        }
        if (written > before) {
            emptyEnds = 0;
            continue;
        }
        if (++emptyEnds > SOUND_SOURCE_LIMIT + 1 || !EndOfEntry(sound)) {
            *ended = true;
            break;
        }
    }
    return written;
}

// Fills one locked region, starting the drain when the play list ends in it.
// False when a conversion failed.
bool FillRegion(SoundData *sound, unsigned char *out, int size, int ringOffset, int playCursor)
{
    if (size <= 0) return true;
    if (sound->draining) {
        std::memset(out, Silence(*sound), size);
        return true;
    }
    bool ended = false;
    int written = FillFromPlayList(sound, out, size, &ended);
    if (written < 0) return false;
    if (ended) {
        std::memset(out + written, Silence(*sound), size - written);
        MarkRingEnd(&sound->ring, (ringOffset + written) % sound->ring.size, playCursor);
        sound->draining = 1;
    }
    return true;
}

} // namespace

int DecodeVorbis(OggVorbis_File *vorbis, unsigned char *out, int size, int wordSize)
{
    const int piece = 4096;
    int decoded = 0;
    int holes = 0;
    while (decoded < size) {
        int bitstream = 0;
        long got = ov_read(vorbis, reinterpret_cast<char *>(out + decoded), size - decoded < piece ? size - decoded : piece,
                           0, wordSize, 1, &bitstream);
        // A hole is a gap in the pages, the samples go on after it; a file
        // of nothing but holes ends like any other damaged one.
        if (got == OV_HOLE && ++holes < 8) continue;
        if (got <= 0) break;
        decoded += static_cast<int>(got);
    }
    return decoded;
}

bool OpenSourceConversion(SoundSource *source, const WAVEFORMATEX *output)
{
    WAVEFORMATEX out = *output;
    out.cbSize = 0;
    return acmStreamOpen(&source->acm, nullptr, source->sourceFormat, &out, nullptr, 0, 0,
                         ACM_STREAMOPENF_NONREALTIME) == 0;
}

void RewindStream(SoundData *sound)
{
    sound->current = 0;
    sound->loopsDone = 0;
    sound->readPosition = 0;
    sound->endReached = 0;
    sound->draining = 0;
    ResetConversionCounters(sound);
    sound->ring = MakeStreamRing(sound->ring.unit, sound->format->nBlockAlign);
    PositionSource(sound);
}

void UpdatePlayedBytes(int handle, int cursor)
{
    SoundData *sound = FindSound(handle);
    if (!sound || !sound->streamed || !sound->active) return;
    if (cursor == -1) cursor = PlayCursor(sound->buffers[0]);
    AccountPlayed(&sound->ring, cursor);
}

int StopStream(int handle)
{
    SoundData *sound = FindSound(handle);
    if (!sound || !sound->streamed) return -1;
    UpdatePlayedBytes(handle, -1);
    if (IsSoundBufferPlaying(sound->buffers[0])) sound->buffers[0]->Stop();
    return 0;
}

int RefillStream(int handle)
{
    SoundData *sound = FindSound(handle);
    if (!sound || !sound->streamed || !sound->active) return 0;
    IDirectSoundBuffer *buffer = sound->buffers[0];
    UpdatePlayedBytes(handle, -1);
    bool playing = IsSoundBufferPlaying(buffer);
    int cursor = PlayCursor(buffer);
    if (sound->draining && CursorPassedEnd(sound->ring, cursor)) {
        buffer->Stop();
        sound->draining = 0;
        return 0;
    }
    // Silence while draining is written under the same rule as data: a
    // writer running ahead of the cursor would overwrite the last real bytes.
    RingChunk chunk;
    switch (PlanRefill(sound->ring, playing, cursor, &chunk)) {
    case RING_NOTHING: return 0;
    case RING_TOO_CLOSE: return -1;
    case RING_WRITE: break;
    }
    void *first = nullptr, *second = nullptr;
    DWORD firstSize = 0, secondSize = 0;
    if (FAILED(buffer->Lock(static_cast<DWORD>(chunk.offset), static_cast<DWORD>(chunk.length), &first, &firstSize,
                            &second, &secondSize, 0)))
        return -1;
    bool ok = FillRegion(sound, static_cast<unsigned char *>(first), static_cast<int>(firstSize), chunk.offset, cursor);
    if (ok && second)
        ok = FillRegion(sound, static_cast<unsigned char *>(second), static_cast<int>(secondSize), 0, cursor);
    buffer->Unlock(first, firstSize, second, secondSize);
    if (!ok) return -1;
    AdvanceAfterFill(&sound->ring, chunk);
    return 0;
}

int RefillAllStreams()
{
    if (!GetDirectSound()) return -1;
    int count = GetSoundCount();
    for (int i = 0, seen = 0; i < GetSoundHighWater() && seen < count; ++i) {
        int handle = GetSoundHandleAt(i);
        if (handle == -1) continue;
        ++seen;
        const SoundData *sound = FindSound(handle);
        if (sound && sound->streamed) RefillStream(handle);
    }
    return 0;
}
