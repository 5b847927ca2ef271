// The sound table: 4096 slots of sound records, and the operations on a
// whole record (stop, delete, query, volume and balance).
#include <cmath>
#include <cstdlib>

#include <vorbis/vorbisfile.h>

#include "../core/app_log.h"
#include "../graph/handle_table.h"
#include "sound.h"
#include "sound_data.h"

namespace {

// Every sound record lives in this one table; a handle is only valid while its slot holds a
// record, and FindSound returns null otherwise.
HandleTable g_sounds(HANDLE_KIND_SOUND, SOUND_SLOT_LIMIT);

// 0..255 of amplitude to hundredths of a decibel.
int VolumeToDirectSound(int volume)
{
    if (volume <= 0) return DSBVOLUME_MIN;
    if (volume >= 255) return DSBVOLUME_MAX;
    // Decibels are 20·log10 of the amplitude ratio, in hundredths; for example, 128 gives
    // 2000·log10(128/255) ≈ -598.6, so -599. Values below DSBVOLUME_MIN are clamped to it.
    int value = static_cast<int>(std::lround(2000.0 * std::log10(volume / 255.0)));
    return value < DSBVOLUME_MIN ? DSBVOLUME_MIN : value;
}

} // namespace

SoundData *FindSound(int handle) { return static_cast<SoundData *>(g_sounds.Find(handle)); }
int AddSound(SoundData *sound) { return g_sounds.Add(sound); }
int GetSoundCount() { return g_sounds.InUse(); }
int GetSoundHighWater() { return g_sounds.HighWater(); }
int GetSoundHandleAt(int index) { return g_sounds.HandleAt(index); }

// Each pointer is set to null after it is released, so a second call on the same source releases
// nothing twice. The stream's close is called only when closeStream says the record owns it.
void CloseSoundSource(SoundSource *source, bool closeStream)
{
    if (source->ogg) {
        ov_clear(source->ogg);
        std::free(source->ogg);
        source->ogg = nullptr;
    }
    if (closeStream && source->functions && source->stream) source->functions->close(source->stream);
    source->stream = nullptr;
    if (source->acm) acmStreamClose(source->acm, 0);
    source->acm = nullptr;
    std::free(source->sourceFormat);
    source->sourceFormat = nullptr;
    std::free(source->memory);
    source->memory = nullptr;
}

void FreeSoundData(SoundData *sound)
{
    if (!sound) return;
    // Buffers are released first, then the sources that fill them, then the heap blocks and the
    // record itself.
    for (int i = 0; i < sound->bufferCount; ++i) {
        if (sound->buffers[i]) sound->buffers[i]->Release();
    }
    for (int i = 0; i < sound->sourceCount; ++i) CloseSoundSource(&sound->sources[i], sound->closeSource[i] != 0);
    std::free(sound->memory);
    std::free(sound->convertOut);
    std::free(sound->convertIn);
    std::free(sound->format);
    std::free(sound);
}

extern "C" int StopSound(int soundHandle)
{
    if (!GetDirectSound()) return -1;
    SoundData *sound = FindSound(soundHandle);
    if (!sound) return -1;
    // A streamed sound is stopped through the stream code, not by stopping its buffers here.
    if (sound->streamed) return StopStream(soundHandle);
    for (int i = 0; i < sound->bufferCount; ++i) {
        if (IsSoundBufferPlaying(sound->buffers[i])) sound->buffers[i]->Stop();
    }
    return 0;
}

extern "C" int CheckSoundPlaying(int soundHandle)
{
    if (!GetDirectSound()) return -1;
    SoundData *sound = FindSound(soundHandle);
    if (!sound) return -1;
    // A streamed sound plays from buffers[0] alone and counts as playing only while it is also
    // active.
    if (sound->streamed) return sound->active && IsSoundBufferPlaying(sound->buffers[0]) ? 1 : 0;
    for (int i = 0; i < sound->bufferCount; ++i) {
        if (IsSoundBufferPlaying(sound->buffers[i])) return 1;
    }
    return 0;
}

extern "C" int SetSoundVolume(int soundHandle, int volume)
{
    if (!GetDirectSound()) return -1;
    SoundData *sound = FindSound(soundHandle);
    if (!sound) return -1;
    sound->volume = VolumeToDirectSound(volume);
    for (int i = 0; i < sound->bufferCount; ++i) sound->buffers[i]->SetVolume(sound->volume);
    return 0;
}

extern "C" int SetSoundPan(int soundHandle, int pan)
{
    if (!GetDirectSound()) return -1;
    SoundData *sound = FindSound(soundHandle);
    if (!sound) return -1;
    if (pan < -255) pan = -255;
    if (pan > 255) pan = 255;
    // The side away from the pan is turned down by the volume of what is left.
    int attenuation = -VolumeToDirectSound(255 - std::abs(pan));
    sound->pan = pan < 0 ? -attenuation : attenuation;
    for (int i = 0; i < sound->bufferCount; ++i) sound->buffers[i]->SetPan(sound->pan);
    return 0;
}

extern "C" int DeleteSound(int soundHandle, int logIt)
{
    if (!GetDirectSound()) return -1;
    SoundData *sound = FindSound(soundHandle);
    if (!sound) return -1;
    // The buffers are stopped before FreeSoundData releases them.
    if (sound->bufferCount > 0) StopSound(soundHandle);
    if (logIt) AddAppLogFormat("サウンドデータ %s の削除", sound->name);
    // The slot is cleared before the record is freed, so the handle no longer finds freed memory.
    g_sounds.Remove(soundHandle);
    FreeSoundData(sound);
    return 0;
}

extern "C" int DeleteAllSounds(int logIt)
{
    if (!GetDirectSound()) return -1;
    // Empty slots up to the high-water mark give -1 and are skipped.
    for (int i = g_sounds.HighWater() - 1; i >= 0; --i) {
        int handle = g_sounds.HandleAt(i);
        if (handle != -1) DeleteSound(handle, logIt);
    }
    return 0;
}
