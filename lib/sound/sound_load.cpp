// Loading and playing sounds: WAV (PCM, or compressed and converted through
// the codec manager) and Ogg Vorbis, from a file of the file-access table or
// from memory. Short sounds are decoded whole into one buffer; long ones get
// a ring buffer streamed from their source while they play.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <vorbis/vorbisfile.h>

#include "../core/app_log.h"
#include "../core/file_access.h"
#include "sound.h"
#include "sound_data.h"
#include "wave_file.h"

namespace {

// A sound longer than this many milliseconds is streamed; 0 streams every sound and -1 none.
// SetSoundStreamThreshold turns every negative value into -1.
int g_streamThresholdMs = 10000;

// An opened input: a stream over a file or over a copy of memory.
struct SoundInput {
    // Null until an open succeeds. Close calls through it only while stream is set.
    const StreamFunctions *functions = nullptr;
    void *stream = nullptr;
    unsigned char *memory = nullptr; // the copy a memory stream reads
    // The input's bytes: the file's end position or the copied size. A negative tell becomes 0.
    int size = 0;
    char name[SOUND_NAME_SIZE] = {};

    // Closes the stream and, unless told to keep it, frees the copy.
    void Close(bool freeMemory = true)
    {
        if (stream) functions->close(stream);
        stream = nullptr;
        // Keeping the copy lets a memory play-list entry read its samples from it after the stream
        // over it is closed.
        if (!freeMemory) return;
        std::free(memory);
        memory = nullptr;
    }
};

// What an input holds, once its header was read.
struct SoundInfo {
    // Set only once OpenVorbis passed its checks. It picks the Vorbis paths in DecodeWhole and
    // MakeStreamEntry.
    bool ogg = false;
    WaveFileInfo wave = {};
    WAVEFORMATEX *sourceFormat = nullptr; // compressed WAV only (owned)
    WAVEFORMATEX output = {};             // PCM that plays
    OggVorbis_File *vorbis = nullptr;     // owned
    int dataStart = 0;
    int dataSize = 0;     // source bytes; decoded bytes for Ogg Vorbis
    // Chooses between streaming and decoding whole. It is 0 when the WAV reports no byte rate.
    long long durationMs = 0;

    // Frees what the info still owns. MakeStreamEntry nulls both pointers when it hands them to an
    // entry, so a later release frees nothing that the entry holds.
    void Release()
    {
        std::free(sourceFormat);
        sourceFormat = nullptr;
        if (vorbis) {
            // ov_clear frees vorbisfile's state, but the struct itself came from calloc and is
            // freed next.
            ov_clear(vorbis);
            std::free(vorbis);
        }
        vorbis = nullptr;
    }
};

void CopyName(char (&to)[SOUND_NAME_SIZE], const char *name)
{
    // A long name is cut to 63 characters plus its terminator, and a null name becomes empty.
    std::snprintf(to, sizeof to, "%s", name ? name : "");
}

bool OpenFileInput(const char *fileName, SoundInput *input)
{
    CopyName(input->name, fileName);
    void *file = fileName ? FileAccessOpen(fileName, 0, 1) : nullptr;
    if (!file) return false;
    input->functions = GetFileStreamFunctions();
    input->stream = file;
    // The size comes from seeking to the end and telling the position. The stream then goes back
    // to 0 for the header read.
    input->functions->seek(file, 0, SEEK_END);
    input->size = input->functions->tell(file);
    input->functions->seek(file, 0, SEEK_SET);
    if (input->size < 0) input->size = 0;
    return true;
}

bool OpenMemoryInput(const void *data, int size, SoundInput *input)
{
    CopyName(input->name, "(memory)");
    // Fails on null data or a size of 0 or less. The name is set first in either case.
    if (!data || size <= 0) return false;
    // The caller's data is copied, so its buffer is not needed once loading returns. The copy is
    // freed by Close unless a play-list entry takes it.
    input->memory = static_cast<unsigned char *>(std::malloc(size));
    if (!input->memory) return false;
    std::memcpy(input->memory, data, size);
    input->size = size;
    input->functions = GetMemoryStreamFunctions();
    input->stream = OpenMemoryStream(input->memory, size);
    // When the stream cannot be opened, the copy stays in input->memory for Close to free.
    return input->stream != nullptr;
}

// The WAV parser's read callback: seek to an absolute offset, then read. The stream functions take
// int offsets, so an offset outside that range fails with -1.
int ReadAt(void *context, int64_t offset, void *buffer, int size)
{
    SoundInput *input = static_cast<SoundInput *>(context);
    if (offset < 0 || offset > INT_MAX) return -1;
    if (input->functions->seek(input->stream, static_cast<int>(offset), SEEK_SET) != 0) return -1;
    return input->functions->read(buffer, 1, size, input->stream);
}

// vorbisfile reads through the input's stream functions.
size_t VorbisRead(void *buffer, size_t size, size_t count, void *source)
{
    SoundSource *entry = static_cast<SoundSource *>(source);
    // Keeps size * count within an int. With size 2 and count 2^31, count becomes 1073741823; a
    // size of 0 makes count 0.
    if (size == 0 || count > INT_MAX / size) count = size ? INT_MAX / size : 0;
    int got = entry->functions->read(buffer, static_cast<int>(size), static_cast<int>(count), entry->stream);
    // A negative read reports 0 items to vorbisfile.
    return got < 0 ? 0 : static_cast<size_t>(got);
}

int VorbisSeek(void *source, ogg_int64_t offset, int origin)
{
    SoundSource *entry = static_cast<SoundSource *>(source);
    // An offset outside int range fails with -1 instead of being truncated.
    if (offset < INT_MIN || offset > INT_MAX) return -1;
    return entry->functions->seek(entry->stream, static_cast<int>(offset), origin) == 0 ? 0 : -1;
}

long VorbisTell(void *source)
{
    SoundSource *entry = static_cast<SoundSource *>(source);
    return entry->functions->tell(entry->stream);
}

// The close callback is null, so ov_clear leaves the stream open. Whoever holds the input or the
// entry closes it.
const ov_callbacks kVorbisCallbacks = {VorbisRead, VorbisSeek, nullptr, VorbisTell};

const char *WaveFault(WaveResult result)
{
    // Any result not listed here reads as "not a WAVE file".
    switch (result) {
    case WAVE_TRUNCATED: return "ファイルが途中で切れています";
    case WAVE_NO_FORMAT: return "フォーマット情報がありません";
    case WAVE_NO_DATA: return "波形データがありません";
    case WAVE_BAD_FORMAT: return "フォーマット情報が正しくありません";
    case WAVE_SIZE_MISMATCH: return "データサイズがファイルの大きさと合いません";
    default: return "WAVE ファイルではありません";
    }
}

bool ReadWaveInfo(SoundInput *input, SoundInfo *info)
{
    // The parser reads through ReadAt, with the input as its context and the input's size as its
    // limit.
    WaveReader reader = {input, input->size, ReadAt};
    WaveResult result = ParseWave(reader, &info->wave);
    if (result != WAVE_OK) {
        AddAppLogFormat("サウンドファイル %s を読み込めません：%s", input->name, WaveFault(result));
        return false;
    }
    const WaveFormat &wave = info->wave.format;
    // Rates outside what any device plays would only overflow the sizes below.
    if (wave.samplesPerSec < 1000 || wave.samplesPerSec > 192000) {
        AddAppLogFormat("サウンドファイル %s のサンプリングレート %u Hz は再生できません", input->name,
                        static_cast<unsigned>(wave.samplesPerSec));
        return false;
    }
    // Streams seek and read in int, so both the offset and offset + size must fit an int. The
    // second test is written as a subtraction so the test itself cannot overflow.
    if (info->wave.dataOffset > INT_MAX || info->wave.dataSize > INT_MAX - info->wave.dataOffset) {
        AddAppLogFormat("サウンドファイル %s は大きすぎます", input->name);
        return false;
    }
    info->dataStart = static_cast<int>(info->wave.dataOffset);
    info->dataSize = static_cast<int>(info->wave.dataSize);
    // Bytes times 1000 over bytes per second: 441000 bytes at 88200 per second gives 5000 ms.
    info->durationMs = wave.avgBytesPerSec ? info->wave.dataSize * 1000 / wave.avgBytesPerSec : 0;
    if (wave.formatTag == WAVE_FORMAT_TAG_PCM) {
        info->output = MakePcmFormat(wave.channels, static_cast<int>(wave.samplesPerSec), wave.bitsPerSample);
        return true;
    }
    // Compressed: the codec manager suggests the PCM it decodes to.
    info->sourceFormat = static_cast<WAVEFORMATEX *>(std::calloc(1, sizeof(WAVEFORMATEX) + wave.extraSize));
    if (!info->sourceFormat) return false;
    WAVEFORMATEX *in = info->sourceFormat;
    in->wFormatTag = wave.formatTag;
    in->nChannels = wave.channels;
    in->nSamplesPerSec = wave.samplesPerSec;
    in->nAvgBytesPerSec = wave.avgBytesPerSec;
    in->nBlockAlign = wave.blockAlign;
    in->wBitsPerSample = wave.bitsPerSample;
    in->cbSize = wave.extraSize;
    std::memcpy(in + 1, wave.extra, wave.extraSize);
    WAVEFORMATEX suggested = {};
    suggested.wFormatTag = WAVE_FORMAT_PCM;
    // Only a PCM suggestion is asked for. A failed suggestion is refused, and so is one outside
    // mono or stereo and outside 8 or 16 bits.
    if (acmFormatSuggest(nullptr, in, &suggested, sizeof suggested, ACM_FORMATSUGGESTF_WFORMATTAG) != 0 ||
        suggested.nChannels == 0 || suggested.nChannels > 2 ||
        (suggested.wBitsPerSample != 8 && suggested.wBitsPerSample != 16)) {
        AddAppLogFormat("サウンドファイル %s の圧縮形式(0x%04X)は変換できません", input->name, wave.formatTag);
        return false;
    }
    info->output = MakePcmFormat(suggested.nChannels, static_cast<int>(suggested.nSamplesPerSec), suggested.wBitsPerSample);
    return true;
}

// Opens the Ogg Vorbis reader over source's stream (which must be at 0).
bool OpenVorbis(SoundSource *source, SoundInfo *info, const char *name)
{
    info->vorbis = static_cast<OggVorbis_File *>(std::calloc(1, sizeof(OggVorbis_File)));
    if (!info->vorbis) return false;
    if (ov_open_callbacks(source, info->vorbis, nullptr, 0, kVorbisCallbacks) != 0) {
        std::free(info->vorbis);
        info->vorbis = nullptr;
        AddAppLogFormat("サウンドファイル %s の Ogg Vorbis データが壊れています", name);
        return false;
    }
    vorbis_info *vi = ov_info(info->vorbis, -1);
    ogg_int64_t frames = ov_pcm_total(info->vorbis, -1);
    // The frame limit keeps frames * 2 * channels, the decoded size at 16 bits, within an int. A
    // stream whose length is unknown or zero (frames <= 0) is refused.
    if (!vi || vi->channels < 1 || vi->channels > 2 || vi->rate < 1000 || vi->rate > 192000 || frames <= 0 ||
        frames > INT_MAX / (2 * vi->channels)) {
        AddAppLogFormat("サウンドファイル %s の Ogg Vorbis データは再生できない形式です", name);
        // The opened reader stays in info->vorbis, and the caller's Release clears it.
        return false;
    }
    info->ogg = true;
    info->output = MakePcmFormat(vi->channels, static_cast<int>(vi->rate), 16);
    info->dataStart = 0;
    // For example, 441000 stereo frames at block align 4 give 1764000 bytes, and 441000 * 1000 /
    // 44100 gives 10000 ms.
    info->dataSize = static_cast<int>(frames) * info->output.nBlockAlign;
    info->durationMs = frames * 1000 / vi->rate;
    return true;
}

// Reads an input's header. The source gets the stream for vorbisfile.
bool ReadSoundInfo(SoundInput *input, SoundSource *source, SoundInfo *info)
{
    unsigned char magic[4] = {};
    // Fewer than four bytes cannot hold either signature.
    if (input->functions->read(magic, 1, 4, input->stream) != 4) {
        AddAppLogFormat("サウンドファイル %s は空か短すぎます", input->name);
        return false;
    }
    // Back to 0, so both the Vorbis reader and the WAV parser start at the beginning.
    input->functions->seek(input->stream, 0, SEEK_SET);
    // The source shares the input's stream; ownership moves only in MakeStreamEntry.
    source->functions = input->functions;
    source->stream = input->stream;
    // The first four bytes alone decide, and anything without one of these two signatures is
    // refused.
    if (std::memcmp(magic, "OggS", 4) == 0) return OpenVorbis(source, info, input->name);
    if (std::memcmp(magic, "RIFF", 4) == 0) return ReadWaveInfo(input, info);
    AddAppLogFormat("サウンドファイル %s は対応していない形式です", input->name);
    return false;
}

IDirectSoundBuffer *CreateBuffer(const WAVEFORMATEX &format, int bytes)
{
    // Copied because the description takes a non-const format pointer.
    WAVEFORMATEX pcm = format;
    DSBUFFERDESC desc = {};
    desc.dwSize = sizeof desc;
    // Global focus keeps the sound playing while another window has the focus. GETCURRENTPOSITION2
    // makes GetCurrentPosition report the accurate play cursor.
    desc.dwFlags = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_GLOBALFOCUS;
    desc.dwBufferBytes = static_cast<DWORD>(bytes);
    desc.lpwfxFormat = &pcm;
    IDirectSoundBuffer *buffer = nullptr;
    if (FAILED(GetDirectSound()->CreateSoundBuffer(&desc, &buffer, nullptr))) return nullptr;
    return buffer;
}

unsigned char *AllocSamples(int bytes, const char *name)
{
    // A size of 0 or less allocates nothing and is logged as a failure.
    unsigned char *memory = bytes > 0 ? static_cast<unsigned char *>(std::malloc(bytes)) : nullptr;
    if (!memory) AddAppLogFormat("サウンドファイル %s のデータ用のメモリを確保できませんでした", name);
    return memory;
}

// The whole sound decoded into PCM; null on failure. *size gets its bytes.
unsigned char *DecodeWhole(SoundInput *input, SoundSource *source, SoundInfo *info, int *size)
{
    *size = 0;
    if (info->ogg) {
        unsigned char *pcm = AllocSamples(info->dataSize, input->name);
        // Decodes straight into the computed size in 2-byte words. decoded can come up short, and
        // pcm is returned even when decoded is 0.
        int decoded = pcm ? DecodeVorbis(info->vorbis, pcm, info->dataSize, 2) : 0;
        *size = decoded;
        return pcm;
    }
    unsigned char *data = AllocSamples(info->dataSize, input->name);
    if (!data) return nullptr;
    input->functions->seek(input->stream, info->dataStart, SEEK_SET);
    int got = input->functions->read(data, 1, info->dataSize, input->stream);
    // A short read counts as a truncated file.
    if (got != info->dataSize) {
        AddAppLogFormat("サウンドファイル %s を読み込めません：%s", input->name, WaveFault(WAVE_TRUNCATED));
        std::free(data);
        return nullptr;
    }
    // PCM WAV data is already in the output format and is returned as read.
    if (!info->sourceFormat) {
        *size = got;
        return data;
    }
    // Compressed: converted in one go.
    source->sourceFormat = info->sourceFormat;
    bool opened = OpenSourceConversion(source, &info->output);
    source->sourceFormat = nullptr;
    DWORD outSize = 0;
    unsigned char *pcm = nullptr;
    // Asked with the source flag, acmStreamSize gives the output size for got input bytes, which
    // sizes pcm before the one-shot conversion.
    if (opened && acmStreamSize(source->acm, static_cast<DWORD>(got), &outSize, ACM_STREAMSIZEF_SOURCE) == 0 &&
        outSize > 0 && outSize < INT_MAX)
        pcm = AllocSamples(static_cast<int>(outSize), input->name);
    if (pcm) {
        ACMSTREAMHEADER header = {};
        header.cbStruct = sizeof header;
        header.pbSrc = data;
        header.cbSrcLength = static_cast<DWORD>(got);
        header.pbDst = pcm;
        header.cbDstLength = outSize;
        if (acmStreamPrepareHeader(source->acm, &header, 0) == 0) {
            // START and END mark this as the whole stream. Only the bytes used count, and never
            // more than outSize.
            if (acmStreamConvert(source->acm, &header, ACM_STREAMCONVERTF_START | ACM_STREAMCONVERTF_END) == 0)
                *size = static_cast<int>(header.cbDstLengthUsed < outSize ? header.cbDstLengthUsed : outSize);
            acmStreamUnprepareHeader(source->acm, &header, 0);
        }
    }
    if (source->acm) acmStreamClose(source->acm, 0);
    source->acm = nullptr;
    std::free(data);
    // Every failure on the way leaves *size at 0: no conversion, no size, no buffer, or a failed
    // convert.
    if (*size == 0) {
        AddAppLogFormat("サウンドファイル %s の圧縮データを変換できませんでした", input->name);
        std::free(pcm);
        return nullptr;
    }
    return pcm;
}

int StoreSound(SoundData *sound)
{
    int handle = AddSound(sound);
    if (handle == -1) {
        AddAppLog("サウンドハンドルに空きがありません\n");
        FreeSoundData(sound);
    }
    return handle;
}

WAVEFORMATEX *CopyFormat(const WAVEFORMATEX &format)
{
    WAVEFORMATEX *copy = static_cast<WAVEFORMATEX *>(std::malloc(sizeof format));
    if (copy) *copy = format;
    return copy;
}

int MakeWholeSound(SoundInput *input, SoundSource *source, SoundInfo *info)
{
    int size = 0;
    unsigned char *pcm = DecodeWhole(input, source, info, &size);
    // Cut down to whole frames: 1003 bytes at block align 4 become 1000.
    size -= size % info->output.nBlockAlign;
    if (!pcm || size <= 0) {
        if (pcm) AddAppLogFormat("サウンドファイル %s に波形データがありません", input->name);
        std::free(pcm);
        return -1;
    }
    // calloc, so every field not set below starts as zero or null.
    SoundData *sound = static_cast<SoundData *>(std::calloc(1, sizeof(SoundData)));
    IDirectSoundBuffer *buffer = sound ? CreateBuffer(info->output, size) : nullptr;
    if (!buffer) {
        AddAppLogFormat("サウンドファイル %s のサウンドバッファを作成できませんでした", input->name);
        std::free(pcm);
        std::free(sound);
        return -1;
    }
    void *first = nullptr, *second = nullptr;
    DWORD firstSize = 0, secondSize = 0;
    if (SUCCEEDED(buffer->Lock(0, static_cast<DWORD>(size), &first, &firstSize, &second, &secondSize, 0))) {
        std::memcpy(first, pcm, firstSize);
        if (second) std::memcpy(second, pcm + firstSize, secondSize);
        buffer->Unlock(first, firstSize, second, secondSize);
    }
    CopyName(sound->name, input->name);
    sound->buffers[0] = buffer;
    sound->bufferCount = 1;
    sound->format = CopyFormat(info->output);
    // The decoded samples stay with the record.
    sound->memory = pcm;
    sound->memorySize = size;
    // When the table is full, StoreSound frees the record and returns -1.
    return StoreSound(sound);
}

// Turns the opened input into a play-list entry that streams from it; the
// input's stream and memory then belong to the entry.
void MakeStreamEntry(SoundInput *input, SoundInfo *info, SoundSource *source, bool fromMemory)
{
    source->loopCount = 0;
    source->dataStart = info->dataStart;
    source->dataSize = info->dataSize;
    source->sourceFormat = info->sourceFormat;
    // Nulled in info so that info.Release does not free what the entry now holds.
    info->sourceFormat = nullptr;
    if (info->ogg) {
        source->kind = SOURCE_STREAM;
        source->isOgg = 1;
        source->wordSize = 2;
        source->ogg = info->vorbis;
        info->vorbis = nullptr;
        // vorbisfile reads through the entry where it now lives.
        source->ogg->datasource = source;
    } else if (fromMemory) {
        // Samples from memory are read from the copy itself.
        source->kind = source->sourceFormat ? SOURCE_MEMORY_CONVERT : SOURCE_MEMORY_PCM;
        // A memory entry reads the copy directly. Its stream is closed but the copy is kept, and
        // functions is nulled because no stream remains.
        input->Close(false);
        source->functions = nullptr;
    } else {
        source->kind = SOURCE_STREAM;
        // Marks WAV stream data that needs no conversion.
        source->plainPcm = source->sourceFormat ? 0 : 1;
    }
    // For memory kinds stream is already null here. For file streams the input's stream moves to
    // the entry.
    source->stream = input->stream;
    source->memory = input->memory;
    source->memorySize = input->size;
    // Nulled so the input's final Close neither closes the stream nor frees the copy.
    input->stream = nullptr;
    input->memory = nullptr;
}

bool SameOutput(const WAVEFORMATEX &a, const WAVEFORMATEX &b)
{
    // Format tags are not compared. Entries only need to decode to the same PCM layout, whether
    // compressed or not.
    return a.nChannels == b.nChannels && a.nSamplesPerSec == b.nSamplesPerSec && a.wBitsPerSample == b.wBitsPerSample;
}

// The input buffer of compressed stream sources: a second of data in whole
// blocks, at least one block.
bool AllocConvertInput(SoundData *sound, const WAVEFORMATEX &in)
{
    // A block align of 0 counts as 1.
    int block = in.nBlockAlign ? in.nBlockAlign : 1;
    long long bytes = static_cast<long long>(in.nAvgBytesPerSec) + block - 1;
    // Rounded up to whole blocks: 22050 bytes a second in blocks of 2048 becomes 22528.
    bytes -= bytes % block;
    // Kept to at least one block and at most 1 << 24 bytes, cut down to whole blocks.
    sound->convertInSize = static_cast<int>(bytes < block ? block : bytes > (1 << 24) ? (1 << 24) - (1 << 24) % block : bytes);
    sound->convertIn = static_cast<unsigned char *>(std::malloc(sound->convertInSize));
    return sound->convertIn != nullptr;
}

int MakeStreamedSound(SoundInput *input, SoundSource *opened, SoundInfo *info, bool fromMemory)
{
    SoundData *sound = static_cast<SoundData *>(std::calloc(1, sizeof(SoundData)));
    if (!sound) return -1;
    CopyName(sound->name, input->name);
    sound->format = CopyFormat(info->output);
    sound->streamed = 1;
    // The caller's opened source, with its stream and reader, is copied into slot 0, and
    // MakeStreamEntry then fills the copy.
    sound->sources[0] = *opened;
    sound->closeSource[0] = 1;
    sound->sourceCount = 1;
    SoundSource *source = &sound->sources[0];
    MakeStreamEntry(input, info, source, fromMemory);
    // One second per unit: the ring holds six, refilled an eighth of a
    // second per pass through ProcessMessage.
    const WAVEFORMATEX &out = info->output;
    sound->ring = MakeStreamRing(static_cast<int>(out.nAvgBytesPerSec), out.nBlockAlign);
    // Holds one ring unit of converted output.
    sound->convertOutSize = sound->ring.unit;
    sound->convertOut = static_cast<unsigned char *>(std::malloc(sound->convertOutSize));
    // Its result is checked through convertIn below.
    if (source->sourceFormat) AllocConvertInput(sound, *source->sourceFormat);
    IDirectSoundBuffer *buffer = sound->format ? CreateBuffer(out, sound->ring.size) : nullptr;
    // If any piece is missing, the load is abandoned and the record, with the entry it now holds,
    // goes to FreeSoundData.
    if (!buffer || !sound->convertOut || (source->sourceFormat && !sound->convertIn) ||
        (source->sourceFormat && !OpenSourceConversion(source, &out))) {
        AddAppLogFormat("サウンドファイル %s のストリーム再生の準備ができませんでした", input->name);
        // Released here because the buffer was not yet stored in the record.
        if (buffer) buffer->Release();
        FreeSoundData(sound);
        return -1;
    }
    sound->buffers[0] = buffer;
    sound->bufferCount = 1;
    return StoreSound(sound);
}

bool ShouldStream(long long durationMs)
{
    // Only sounds strictly longer than the threshold stream: at the default of 10000, a sound of
    // exactly 10000 ms is decoded whole.
    if (g_streamThresholdMs < 0) return false;
    return g_streamThresholdMs == 0 || durationMs > g_streamThresholdMs;
}

int LoadFromInput(SoundInput *input, bool fromMemory)
{
    // source collects the stream and the Vorbis reader before any record exists.
    SoundSource source = {};
    SoundInfo info;
    int handle = -1;
    if (ReadSoundInfo(input, &source, &info)) {
        if (ShouldStream(info.durationMs))
            handle = MakeStreamedSound(input, &source, &info, fromMemory);
        else
            handle = MakeWholeSound(input, &source, &info);
    }
    // Frees only what was not handed to a record. After MakeStreamEntry the info and the input are
    // empty, so what remains is leftover state from a failure.
    info.Release();
    input->Close();
    return handle;
}

// A buffer of a whole sound to play: a free one, a new copy of the first
// (they share the samples), or the first again.
IDirectSoundBuffer *BufferToPlay(SoundData *sound)
{
    // A buffer that is not playing is reused first.
    for (int i = 0; i < sound->bufferCount; ++i) {
        if (!IsSoundBufferPlaying(sound->buffers[i])) return sound->buffers[i];
    }
    if (sound->bufferCount < SOUND_BUFFER_LIMIT) {
        IDirectSoundBuffer *copy = nullptr;
        // A duplicate shares the first buffer's samples and is given the record's volume and pan
        // so it matches the others.
        if (SUCCEEDED(GetDirectSound()->DuplicateSoundBuffer(sound->buffers[0], &copy)) && copy) {
            copy->SetVolume(sound->volume);
            copy->SetPan(sound->pan);
            sound->buffers[sound->bufferCount++] = copy;
            return copy;
        }
    }
    // When every buffer is busy and no copy can be made, the first is stopped and played again
    // from its start.
    sound->buffers[0]->Stop();
    return sound->buffers[0];
}

// Polls every millisecond until the sound ends or ProcessMessage returns non-zero, which ends the
// wait early.
void WaitWhilePlaying(int handle)
{
    while (CheckSoundPlaying(handle) == 1 && ProcessMessage() == 0) Sleep(1);
}

} // namespace

extern "C" int SetSoundStreamThreshold(int milliseconds)
{
    g_streamThresholdMs = milliseconds < 0 ? -1 : milliseconds;
    return 0;
}

extern "C" int LoadSound(const char *fileName)
{
    if (!GetDirectSound()) return -1;
    SoundInput input;
    if (!OpenFileInput(fileName, &input)) {
        AddAppLogFormat("サウンドファイル %s が開けませんでした", fileName ? fileName : "(null)");
        return -1;
    }
    return LoadFromInput(&input, false);
}

extern "C" int LoadSoundFromMemory(const void *data, int size)
{
    if (!GetDirectSound()) return -1;
    SoundInput input;
    if (!OpenMemoryInput(data, size, &input)) {
        // Close frees the copy when the stream over it could not be opened.
        input.Close();
        return AddAppLog("メモリ上のサウンドデータを扱えません\n");
    }
    return LoadFromInput(&input, true);
}

extern "C" int AddSoundFile(int soundHandle, const char *fileName, int loopCount, int loopStartMs)
{
    if (!GetDirectSound()) return -1;
    SoundData *sound = FindSound(soundHandle);
    // Only streamed sounds take more entries, up to SOUND_SOURCE_LIMIT.
    if (!sound || !sound->streamed || sound->sourceCount >= SOUND_SOURCE_LIMIT) return -1;
    SoundInput input;
    if (!OpenFileInput(fileName, &input)) {
        AddAppLogFormat("サウンドファイル %s が開けませんでした", fileName ? fileName : "(null)");
        return -1;
    }
    SoundSource source = {};
    SoundInfo info;
    bool ok = ReadSoundInfo(&input, &source, &info);
    // Each entry must decode to the first entry's channels, rate and bits, since every entry plays
    // through the same buffer.
    if (ok && !SameOutput(info.output, *sound->format)) {
        AddAppLogFormat("サウンドファイル %s の形式が %s と違うため続けて再生できません", input.name, sound->name);
        ok = false;
    }
    if (ok && info.sourceFormat && !sound->convertIn) {
        // The first compressed entry of the list brings the input buffer.
        ok = AllocConvertInput(sound, *info.sourceFormat);
    }
    if (ok && info.sourceFormat) {
        source.sourceFormat = info.sourceFormat;
        // Opened against the record's output format, not the codec's own suggestion.
        ok = OpenSourceConversion(&source, sound->format);
        source.sourceFormat = nullptr;
    }
    // On failure everything made for this entry is undone, and the record is unchanged.
    if (!ok) {
        if (source.acm) acmStreamClose(source.acm, 0);
        info.Release();
        input.Close();
        return -1;
    }
    // The new entry goes after the last one; sourceCount is raised only once the entry is
    // complete.
    SoundSource *entry = &sound->sources[sound->sourceCount];
    *entry = source;
    MakeStreamEntry(&input, &info, entry, false);
    // Clamped to a signed char: -5 becomes -1 (forever) and 300 becomes 127.
    entry->loopCount = static_cast<signed char>(loopCount < -1 ? -1 : loopCount > 127 ? 127 : loopCount);
    entry->loopStartMs = loopStartMs < 0 ? 0 : loopStartMs;
    sound->closeSource[sound->sourceCount] = 1;
    ++sound->sourceCount;
    info.Release();
    input.Close();
    return 0;
}

extern "C" int SetSoundLoopStart(int soundHandle, int loopStartMs)
{
    if (!GetDirectSound()) return -1;
    SoundData *sound = FindSound(soundHandle);
    if (!sound || !sound->streamed) return -1;
    // Sets only the first entry's loop start. Later entries get theirs from AddSoundFile.
    sound->sources[0].loopStartMs = loopStartMs < 0 ? 0 : loopStartMs;
    return 0;
}

extern "C" int PlaySoundHandle(int soundHandle, int playType)
{
    if (!GetDirectSound()) return -1;
    SoundData *sound = FindSound(soundHandle);
    // Any play type other than these three is refused.
    if (!sound || (playType != PLAY_WAIT && playType != PLAY_BACK && playType != PLAY_LOOP)) return -1;
    if (sound->streamed) {
        IDirectSoundBuffer *buffer = sound->buffers[0];
        // A streamed sound has one buffer. It is stopped, its list is rewound and its ring
        // refilled before it plays from 0, looping over the ring.
        buffer->Stop();
        // PLAY_LOOP repeats the whole list; the other types play it once.
        sound->playType = static_cast<unsigned char>(playType == PLAY_LOOP ? SOUND_PLAY_LIST_LOOP : 0);
        RewindStream(sound);
        sound->active = 1;
        buffer->SetCurrentPosition(0);
        if (RefillStream(soundHandle) != 0 || FAILED(buffer->Play(0, 0, DSBPLAY_LOOPING))) {
            sound->active = 0;
            return -1;
        }
    } else {
        IDirectSoundBuffer *buffer = BufferToPlay(sound);
        buffer->SetCurrentPosition(0);
        // A whole sound loops in its own buffer only for PLAY_LOOP.
        if (FAILED(buffer->Play(0, 0, playType == PLAY_LOOP ? DSBPLAY_LOOPING : 0))) return -1;
    }
    // A wait play blocks here. For a streamed sound, ProcessMessage in the wait loop keeps the
    // refills going.
    if (playType == PLAY_WAIT) WaitWhilePlaying(soundHandle);
    return 0;
}
