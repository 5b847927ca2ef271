// Music: the public operations. A piece is MIDI when its bytes begin as a
// MIDI file (or its name ends in .mid, .midi or .rmi) and plays through the
// MCI sequencer; anything else plays through a DirectShow graph. Files the
// system cannot open by name (inside an archive of the file-access table, or
// bytes in memory) are written to a temporary file first, which goes when
// the music stops.
#include "music.h"

#include <cstdio>
#include <cstdlib>

#include "../Vexlo.h"
#include "../core/file_access.h"
#include "music_file.h"
#include "sound.h"

namespace {

// Numbers the temporary files of this process.
unsigned g_temporaryCount;

bool IsSoundOff() { return GetDirectSound() == nullptr; }

bool IsPlayType(int playType) { return playType == PLAY_WAIT || playType == PLAY_BACK || playType == PLAY_LOOP; }

// A file the system can open by the same name the file-access table does.
bool IsPlainFile(const char *fileName)
{
    if (!IsDefaultFileAccess()) return false;
    DWORD attributes = GetFileAttributesA(fileName);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Reads the first bytes of a file through the file-access table: the count
// read, or -1 when it cannot be opened.
int ReadFileHead(const char *fileName, unsigned char *head, int size)
{
    void *file = FileAccessOpen(fileName, 0, 1);
    if (!file) return -1;
    int got = FileAccessRead(head, 1, size, file);
    FileAccessClose(file);
    return got < 0 ? 0 : got;
}

int StartMusicFile(const char *path, int playType, int temporary, bool midi)
{
    return midi ? PlayMidiFile(path, playType == PLAY_LOOP, temporary) : PlayStreamFile(path, playType, temporary);
}

} // namespace

int WriteTemporaryMusicFile(const void *data, int size, const char *extension, char (&path)[MAX_PATH])
{
    char directory[MAX_PATH];
    DWORD length = GetTempPathA(MAX_PATH, directory);
    if (length == 0 || length >= MAX_PATH) return AddAppLog("一時ファイル用のフォルダが見つかりませんでした\n");
    // CREATE_NEW refuses a name in use (another process's music): the next
    // number is tried.
    for (int attempt = 0; attempt < 100; ++attempt) {
        int written = std::snprintf(path, MAX_PATH, "%svexlo_music_%lu_%u.%s", directory,
                                    static_cast<unsigned long>(GetCurrentProcessId()), g_temporaryCount++, extension);
        if (written <= 0 || written >= MAX_PATH) break;
        HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            if (GetLastError() == ERROR_FILE_EXISTS) continue;
            break;
        }
        DWORD done = 0;
        BOOL ok = WriteFile(file, data, static_cast<DWORD>(size), &done, nullptr) && done == static_cast<DWORD>(size);
        CloseHandle(file);
        if (ok) return 0;
        DeleteFileA(path);
        break;
    }
    path[0] = '\0';
    return AddAppLog("音楽用の一時ファイルの作成に失敗しました\n");
}

int StartMusicBytes(const void *data, int size, int playType, bool midiByName)
{
    StopMusic();
    ForgetPlayingMusicHandle();
    const auto *bytes = static_cast<const unsigned char *>(data);
    bool midi = midiByName || HasMidiHeader(bytes, size);
    char path[MAX_PATH];
    if (WriteTemporaryMusicFile(data, size, midi ? "mid" : StreamFileExtension(bytes, size), path) != 0) return -1;
    return StartMusicFile(path, playType, 1, midi);
}

int WaitForMusicEnd()
{
    while (CheckMusic() == 1 && ProcessMessage() == 0) {
    }
    return 0;
}

int ReadMusicFile(const char *fileName, void **data, int *size)
{
    *data = nullptr;
    *size = 0;
    void *file = FileAccessOpen(fileName, 0, 1);
    if (!file) return AddAppLogFormat("音楽ファイル %s が開けませんでした", fileName);
    int length = -1;
    if (FileAccessSeek(file, 0, SEEK_END) == 0) length = FileAccessTell(file);
    if (length <= 0 || FileAccessSeek(file, 0, SEEK_SET) != 0) {
        FileAccessClose(file);
        return AddAppLogFormat("音楽ファイル %s が空か、大きさが読めませんでした", fileName);
    }
    void *memory = std::malloc(static_cast<size_t>(length));
    if (!memory) {
        FileAccessClose(file);
        return AddAppLogFormat("音楽ファイル %s を読み込むメモリの確保に失敗しました", fileName);
    }
    int got = FileAccessRead(memory, 1, length, file);
    FileAccessClose(file);
    if (got != length) {
        std::free(memory);
        return AddAppLogFormat("音楽ファイル %s の読み込みに失敗しました", fileName);
    }
    *data = memory;
    *size = length;
    return 0;
}

int CheckPlayRequest(int playType)
{
    if (IsPlayType(playType)) return 0;
    return AddAppLogFormat("音楽の再生形式 %d は使えません", playType);
}

extern "C" int PlayMusic(const char *fileName, int playType)
{
    if (IsSoundOff()) return -1;
    if (!fileName) return AddAppLog("音楽ファイル名がありません\n");
    if (CheckPlayRequest(playType) != 0) return -1;
    unsigned char head[kMusicHeadBytes];
    int got = ReadFileHead(fileName, head, kMusicHeadBytes);
    if (got < 0) return AddAppLogFormat("音楽ファイル %s が開けませんでした", fileName);
    bool midi = HasMidiHeader(head, got) || HasMidiExtension(fileName);
    int result;
    char fullPath[MAX_PATH];
    DWORD length = IsPlainFile(fileName) ? GetFullPathNameA(fileName, MAX_PATH, fullPath, nullptr) : 0;
    if (length > 0 && length < MAX_PATH) {
        StopMusic();
        ForgetPlayingMusicHandle();
        result = StartMusicFile(fullPath, playType, 0, midi);
    } else {
        void *data = nullptr;
        int size = 0;
        if (ReadMusicFile(fileName, &data, &size) != 0) return -1;
        result = StartMusicBytes(data, size, playType, midi);
        std::free(data);
    }
    if (result != 0) return AddAppLogFormat("音楽ファイル %s の再生に失敗しました", fileName);
    if (playType == PLAY_WAIT) WaitForMusicEnd();
    return 0;
}

extern "C" int PlayMusicFromMemory(const void *data, int size, int playType)
{
    if (IsSoundOff()) return -1;
    if (!data || size <= 0) return AddAppLog("メモリ上の音楽データがありません\n");
    if (CheckPlayRequest(playType) != 0) return -1;
    if (StartMusicBytes(data, size, playType) != 0) return AddAppLog("メモリ上の音楽データの再生に失敗しました\n");
    if (playType == PLAY_WAIT) WaitForMusicEnd();
    return 0;
}

extern "C" int StopMusic(void)
{
    if (IsSoundOff()) return 0;
    ReleaseStreamMusic();
    StopMidiMusic();
    return 0;
}

extern "C" int CheckMusic(void)
{
    if (IsSoundOff()) return -1;
    return IsStreamMusicPlaying() || IsMidiPlaying() ? 1 : 0;
}

// The graph's and the sequencer's ends arrive as window messages; nothing is
// left to poll.
int UpdateMusicStates()
{
    return IsSoundOff() ? -1 : 0;
}
