// Music handles: the bytes of a music file, read once and played as often
// as the program likes.
#include <cstdlib>
#include <new>

#include "../Vexlo.h"
#include "../graph/handle_table.h"
#include "music.h"
#include "sound.h"

namespace {

const int kMusicCapacity = 256;

struct MusicRecord {
    int playing; // this handle's piece was the last one started
    void *data;  // the file's bytes (malloc'd)
    int size;
};

HandleTable &MusicTable()
{
    static HandleTable table(HANDLE_KIND_MUSIC, kMusicCapacity);
    return table;
}

bool IsSoundOff() { return GetDirectSound() == nullptr; }

// Stops the music when this record's piece is the one playing, and frees it.
void FreeMusicRecord(MusicRecord *record)
{
    if (record->playing && CheckMusic() == 1) StopMusic();
    std::free(record->data);
    delete record;
}

} // namespace

void ForgetPlayingMusicHandle()
{
    HandleTable &table = MusicTable();
    for (int i = 0; i < table.HighWater(); ++i) {
        auto *record = static_cast<MusicRecord *>(table.RecordAt(i));
        if (record) record->playing = 0;
    }
}

extern "C" int LoadMusic(const char *fileName)
{
    if (IsSoundOff()) return -1;
    if (!fileName) return AddAppLog("音楽ファイル名がありません\n");
    auto *record = new (std::nothrow) MusicRecord{};
    if (!record) return AddAppLog("音楽ハンドル用のメモリの確保に失敗しました\n");
    if (ReadMusicFile(fileName, &record->data, &record->size) != 0) {
        delete record;
        return -1;
    }
    int handle = MusicTable().Add(record);
    if (handle == -1) {
        std::free(record->data);
        delete record;
        return AddAppLogFormat("音楽ハンドルの数が上限の %d 個に達しているため %s を読み込めませんでした", kMusicCapacity,
                               fileName);
    }
    return handle;
}

extern "C" int PlayMusicHandle(int musicHandle, int playType)
{
    if (IsSoundOff()) return -1;
    auto *record = static_cast<MusicRecord *>(MusicTable().Find(musicHandle));
    if (!record) return AddAppLogFormat("無効な音楽ハンドル %d です", musicHandle);
    if (CheckPlayRequest(playType) != 0) return -1;
    if (StartMusicBytes(record->data, record->size, playType) != 0)
        return AddAppLogFormat("音楽ハンドル %d の再生に失敗しました", musicHandle);
    record->playing = 1;
    if (playType == PLAY_WAIT) WaitForMusicEnd();
    return 0;
}

extern "C" int DeleteMusic(int musicHandle)
{
    if (IsSoundOff()) return -1;
    auto *record = static_cast<MusicRecord *>(MusicTable().Remove(musicHandle));
    if (!record) return AddAppLogFormat("無効な音楽ハンドル %d は削除できません", musicHandle);
    FreeMusicRecord(record);
    return 0;
}

// Run by EndSound too, while the device is still there.
extern "C" int DeleteAllMusic(void)
{
    if (IsSoundOff()) return -1;
    HandleTable &table = MusicTable();
    for (int i = 0; i < table.HighWater(); ++i) {
        int handle = table.HandleAt(i);
        if (handle == -1) continue;
        auto *record = static_cast<MusicRecord *>(table.Remove(handle));
        if (record) FreeMusicRecord(record);
    }
    return 0;
}
