// The DirectSound device: opened at the library's start with its primary
// buffer set to the best format the hardware reports, a short silent buffer
// kept looping while sound is on, a one-second tone buffer, and a report of
// the sound hardware in the log. Without a device the library runs silent.
#include <cstring>

#include "../core/app_log.h"
#include "primary_format.h"
#include "sound.h"
#include "sound_data.h"

namespace {

// Null while sound is off. InitSound refuses to start again while it is set, and EndSound answers
// -1 while it is null.
IDirectSound *g_sound;
// The primary buffer. InitSound creates it only to give it the chosen format, and EndSound stops
// it before releasing it.
IDirectSoundBuffer *g_primary;
IDirectSoundBuffer *g_tone;
// Stays null when its creation or its lock fails; sound still starts without it.
IDirectSoundBuffer *g_silent;
// The format SetPrimaryFormat worked out. GetPrimaryFormat returns it even when the device refused
// to take it.
WAVEFORMATEX g_primaryFormat;

const int kToneBytes = 88200;  // 1 s of 16-bit mono at 44100 Hz
const int kToneFrequency = 8000;
const int kSilentBytes = 400;  // 100 frames of 16-bit stereo

// Releases the interface and nulls the pointer, so a second call, or a call on a pointer that was
// never set, does nothing.
template <typename T>
void ReleaseInterface(T *&object)
{
    if (object) object->Release();
    object = nullptr;
}

// Undoes a start that failed part-way: the primary buffer first, then the device that made it. The
// tone and silent buffers do not exist yet at any of its call sites.
void DropDevice()
{
    ReleaseInterface(g_primary);
    ReleaseInterface(g_sound);
}

// The caller checks the HRESULT and nulls its pointer when creation fails.
HRESULT CreateSecondary(DWORD flags, int bytes, WAVEFORMATEX *format, IDirectSoundBuffer **buffer)
{
    DSBUFFERDESC desc = {};
    desc.dwSize = sizeof desc;
    desc.dwFlags = flags;
    desc.dwBufferBytes = static_cast<DWORD>(bytes);
    desc.lpwfxFormat = format;
    return g_sound->CreateSoundBuffer(&desc, buffer, nullptr);
}

// Fills a whole buffer through fill(bytes, size) for each locked region.
template <typename Fill>
bool FillWholeBuffer(IDirectSoundBuffer *buffer, int bytes, Fill fill)
{
    // A lock from 0 over the whole size can still come back as two regions. fill gets each region
    // with its byte offset from the buffer's start, so a pattern such as the tone carries on
    // across the split.
    void *first = nullptr, *second = nullptr;
    DWORD firstSize = 0, secondSize = 0;
    if (FAILED(buffer->Lock(0, static_cast<DWORD>(bytes), &first, &firstSize, &second, &secondSize, 0)))
        return false;
    fill(static_cast<unsigned char *>(first), firstSize, 0);
    if (second) fill(static_cast<unsigned char *>(second), secondSize, firstSize);
    buffer->Unlock(first, firstSize, second, secondSize);
    return true;
}

void SetPrimaryFormat()
{
    // GetCaps needs dwSize set. With all caps at zero, ChoosePrimaryFormat gives mono, 8-bit,
    // 44100 Hz.
    DSCAPS caps = {};
    caps.dwSize = sizeof caps;
    g_sound->GetCaps(&caps);
    PcmFormat chosen = ChoosePrimaryFormat(caps.dwFlags, caps.dwMaxSecondarySampleRate);
    // For example, stereo 16-bit 44100 gives a block align of 4 and 176400 bytes per second.
    g_primaryFormat = MakePcmFormat(chosen.channels, chosen.samplesPerSec, chosen.bitsPerSample);
    // A refused format is only logged; the start goes on with whatever format the primary buffer
    // keeps.
    if (FAILED(g_primary->SetFormat(&g_primaryFormat)))
        AddAppLog("DirectSoundのプライマリサウンドバッファのフォーマット設定に失敗しました\n");
}

// A square wave of 8000 Hz: one period every 44100 / 8000 samples.
void FillTone(unsigned char *bytes, DWORD size, DWORD offset)
{
    // Integer division makes 44100 / 8000 equal 5. Each period is 5 samples: 2 at +8000 and 3 at
    // -8000, since period / 2 is 2.
    const int period = 44100 / kToneFrequency;
    // Steps one 16-bit sample at a time. An odd last byte of a region is left untouched.
    for (DWORD i = 0; i + 1 < size; i += 2) {
        // offset + i is the byte position in the whole buffer, and half of it is the sample index.
        // Sample 7 gives 7 % 5 = 2, which is not below 2, so it is -8000.
        int sample = static_cast<int>((offset + i) / 2) % period < period / 2 ? 8000 : -8000;
        // Low byte first, the little-endian order of 16-bit PCM.
        bytes[i] = static_cast<unsigned char>(sample & 0xFF);
        bytes[i + 1] = static_cast<unsigned char>((sample >> 8) & 0xFF);
    }
}

bool CreateToneBuffer()
{
    WAVEFORMATEX format = MakePcmFormat(1, 44100, 16);
    // Static, with pan and volume control. On failure g_tone is nulled, so EndSound's release
    // skips it.
    if (FAILED(CreateSecondary(DSBCAPS_STATIC | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME, kToneBytes, &format, &g_tone))) {
        g_tone = nullptr;
        return false;
    }
    FillWholeBuffer(g_tone, kToneBytes, FillTone);
    return true;
}

// A silent buffer playing all the time keeps the device's mixer running, so
// that a sound starts without the delay of waking it.
void StartSilentBuffer()
{
    WAVEFORMATEX format = MakePcmFormat(2, 44100, 16);
    if (FAILED(CreateSecondary(DSBCAPS_STATIC | DSBCAPS_GETCURRENTPOSITION2, kSilentBytes, &format, &g_silent))) {
        g_silent = nullptr;
        AddAppLog("無音バッファの作成に失敗しました\n");
        return;
    }
    // For 16-bit signed PCM, zero bytes are silence.
    bool filled = FillWholeBuffer(g_silent, kSilentBytes,
                                  [](unsigned char *bytes, DWORD size, DWORD) { std::memset(bytes, 0, size); });
    if (!filled) {
        AddAppLog("無音バッファのロックに失敗しました\n");
        // A buffer that could not be zeroed is released instead of played.
        ReleaseInterface(g_silent);
        return;
    }
    // Loops from position 0 with no end. Only EndSound stops it.
    g_silent->Play(0, 0, DSBPLAY_LOOPING);
}

// Called once for each device the enumeration finds. Returning TRUE lets the enumeration go on,
// and null strings are logged as empty.
BOOL CALLBACK LogSoundDevice(GUID *, LPCSTR description, LPCSTR module, LPVOID)
{
    AddAppLogFormat("モジュール名:%15s  ドライバ記述:%s ", module ? module : "", description ? description : "");
    return TRUE;
}

const char *OkOrNo(DWORD flags, DWORD bit) { return (flags & bit) ? "OK" : "NO"; }

// Each return path closes the indents opened here: both of them on an early failure, one after the
// device list and one at the end.
void LogSoundHardware()
{
    IncLogIndent();
    DSCAPS caps = {};
    caps.dwSize = sizeof caps;
    g_sound->GetCaps(&caps);
    AddAppLog("DirectSound デバイスを列挙します\n");
    IncLogIndent();
    // The enumeration function is looked up at run time, and every path that loaded the library
    // frees it again.
    HMODULE library = LoadLibraryA("DSOUND.DLL");
    if (!library) {
        AddAppLog("DSOUND.DLL のロードに失敗しました\n");
        DecLogIndent();
        DecLogIndent();
        return;
    }
    typedef HRESULT(WINAPI * Enumerate)(LPDSENUMCALLBACKA, LPVOID);
    Enumerate enumerate =
        reinterpret_cast<Enumerate>(reinterpret_cast<void (*)()>(GetProcAddress(library, "DirectSoundEnumerateA")));
    if (!enumerate) {
        AddAppLog("DirectSound デバイスの列挙用関数のポインタ取得に失敗しました\n");
        DecLogIndent();
        DecLogIndent();
        FreeLibrary(library);
        return;
    }
    enumerate(LogSoundDevice, nullptr);
    DecLogIndent();
    // Rates are shown in kHz and memory in KB, with two decimals.
    AddAppLogFormat("最大サンプリングレート:%.2fKHz 最小サンプリングレート:%.2fKHz ",
                    caps.dwMaxSecondarySampleRate / 1000.0, caps.dwMinSecondarySampleRate / 1000.0);
    AddAppLogFormat("総サウンドメモリ領域:%.2fKB 空きサウンドメモリ領域:%.2fKB \n", caps.dwTotalHwMemBytes / 1024.0,
                    caps.dwFreeHwMemBytes / 1024.0);
    AddAppLogFormat("利用可能サンプリング精度\n");
    AddAppLogFormat(" プライマリ １６bit = %s  ８bit = %s ", OkOrNo(caps.dwFlags, DSCAPS_PRIMARY16BIT),
                    OkOrNo(caps.dwFlags, DSCAPS_PRIMARY8BIT));
    AddAppLogFormat(" セカンダリ １６bit = %s  ８bit = %s \n", OkOrNo(caps.dwFlags, DSCAPS_SECONDARY16BIT),
                    OkOrNo(caps.dwFlags, DSCAPS_SECONDARY8BIT));
    AddAppLogFormat("利用可能チャンネル\n");
    AddAppLogFormat(" プライマリ MONO = %s  STEREO = %s ", OkOrNo(caps.dwFlags, DSCAPS_PRIMARYMONO),
                    OkOrNo(caps.dwFlags, DSCAPS_PRIMARYSTEREO));
    AddAppLogFormat(" セカンダリ MONO = %s  STEREO = %s \n", OkOrNo(caps.dwFlags, DSCAPS_SECONDARYMONO),
                    OkOrNo(caps.dwFlags, DSCAPS_SECONDARYSTEREO));
    DecLogIndent();
    FreeLibrary(library);
}

} // namespace

IDirectSound *GetDirectSound() { return g_sound; }
const WAVEFORMATEX &GetPrimaryFormat() { return g_primaryFormat; }

int InitSound()
{
    if (g_sound) return -1;
    AddAppLog("DirectSound の初期化を行います\n");
    AddAppLog("DirectSound インターフェースの取得を行います....  ");
    if (FAILED(CoCreateInstance(CLSID_DirectSound, nullptr, CLSCTX_ALL, IID_IDirectSound,
                                reinterpret_cast<void **>(&g_sound)))) {
        g_sound = nullptr;
        return AddAppLog("DirectSoundインターフェースの作成に失敗しました\n");
    }
    AddAppLog("成功\n");
    AddAppLog("引き続きインターフェースの初期化処理...  ");
    // Initialize with null takes the default device. On failure the object is dropped, so g_sound
    // is null and the library runs silent.
    if (FAILED(g_sound->Initialize(nullptr))) {
        AddAppLog("初期化に失敗しました\n");
        DropDevice();
        return -1;
    }
    AddAppLog("成功\n");
    // The desktop window: sound goes on while another program has the focus.
    if (FAILED(g_sound->SetCooperativeLevel(GetDesktopWindow(), DSSCL_PRIORITY))) {
        AddAppLog("DirectSoundの協調レベルの設定に失敗しました\n");
        DropDevice();
        return -1;
    }
    DSBUFFERDESC primaryDesc = {};
    primaryDesc.dwSize = sizeof primaryDesc;
    primaryDesc.dwFlags = DSBCAPS_PRIMARYBUFFER;
    if (FAILED(g_sound->CreateSoundBuffer(&primaryDesc, &g_primary, nullptr))) {
        g_primary = nullptr;
        AddAppLog("DirectSoundのプライマリサウンドバッファの作成に失敗しました\n");
        DropDevice();
        return -1;
    }
    // Needs g_primary in place. A failure inside is logged but does not stop the start.
    SetPrimaryFormat();
    if (!CreateToneBuffer()) {
        AddAppLog("ビープ用DirectSoundのプライマリサウンドバッファの作成に失敗しました\n");
        DropDevice();
        return -1;
    }
    // A failure here is only logged; the start still succeeds.
    StartSilentBuffer();
    LogSoundHardware();
    AddAppLog("DirectSound の初期化は正常に終了しました\n");
    // Clears the sound table at the start, the same call EndSound makes first.
    DeleteAllSounds(0);
    return 0;
}

int EndSound()
{
    if (!g_sound) return -1;
    // Sounds and music are freed while g_sound is still set: DeleteAllMusic answers -1 without the
    // device and would free nothing.
    DeleteAllSounds(0);
    DeleteAllMusic();
    // Every buffer is stopped and released before the device that created it, and g_sound is
    // released last.
    if (g_primary) g_primary->Stop();
    ReleaseInterface(g_primary);
    if (g_silent) g_silent->Stop();
    ReleaseInterface(g_silent);
    ReleaseInterface(g_tone);
    ReleaseInterface(g_sound);
    AddAppLog("DirectSound の終了処理は正常に終了しました\n");
    return 0;
}
