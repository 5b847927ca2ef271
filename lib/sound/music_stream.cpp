// Stream-played music: any file the system's media player decodes (Ogg, WAV,
// MP3 ...) played by a DirectShow filter graph, whose events reach the main
// window as STREAM_MUSIC_EVENT_MESSAGE.
#include <dshow.h>

#include <cstring>

#include "../Vexlo.h"
#include "../core/main_window.h"
#include "music.h"
#include "sound.h"

namespace {

struct StreamMusic {
    IGraphBuilder *graph;
    IMediaControl *control;
    IVideoWindow *videoWindow; // null for a graph without a video renderer
    IMediaSeeking *seeking;
    IMediaEventEx *events;
    int playing;
    // No multimedia timer is used: the graph's events come as messages. The
    // release still checks them, so that one added later is ended too.
    UINT timerId;
    UINT timerResolution;
    int playType;
    int repeatCount; // times the looping piece went back to its start
    int temporaryFile; // 1: temporaryPath was written for this piece
    char temporaryPath[MAX_PATH];
};
StreamMusic g_stream;

// The graph's events are read at most this many at a time.
const int kEventsPerMessage = 10;

template <typename Interface>
void ReleaseInterface(Interface *&pointer)
{
    if (pointer) pointer->Release();
    pointer = nullptr;
}

// A filter graph answers for IVideoWindow whether or not it holds a video
// renderer; only a graph with one answers its calls.
IVideoWindow *QueryVideoWindow(IGraphBuilder *graph)
{
    IVideoWindow *video = nullptr;
    if (FAILED(graph->QueryInterface(IID_IVideoWindow, reinterpret_cast<void **>(&video)))) return nullptr;
    long visible = 0;
    if (FAILED(video->get_Visible(&visible))) ReleaseInterface(video);
    return video;
}

int FailStreamMusic(const char *text, HRESULT result)
{
    ReleaseStreamMusic();
    return AddAppLogFormat("%s（エラーコード 0x%08lx）", text, static_cast<unsigned long>(result));
}

} // namespace

int ReleaseStreamMusic()
{
    StreamMusic &s = g_stream;
    if (s.playing) {
        if (s.timerId != 0) timeKillEvent(s.timerId);
        if (s.timerResolution != 0) timeEndPeriod(s.timerResolution);
        s.timerId = 0;
        s.timerResolution = 0;
        if (s.events) s.events->SetNotifyWindow(0, 0, 0);
        if (s.control) s.control->Stop();
    }
    // A graph that played a file with pictures may have shown its window.
    if (s.videoWindow) s.videoWindow->put_Visible(OAFALSE);
    ReleaseInterface(s.seeking);
    ReleaseInterface(s.control);
    ReleaseInterface(s.videoWindow);
    ReleaseInterface(s.graph);
    ReleaseInterface(s.events);
    s.playing = 0;
    // The graph held the file open until its last interface went.
    if (s.temporaryFile == 1) RemoveTemporaryMusicFile(s.temporaryPath);
    s.temporaryFile = 0;
    s.temporaryPath[0] = '\0';
    return 0;
}

int PlayStreamFile(const char *path, int playType, int temporary)
{
    StreamMusic &s = g_stream;
    ReleaseStreamMusic();
    if (temporary) {
        std::strncpy(s.temporaryPath, path, MAX_PATH - 1);
        s.temporaryPath[MAX_PATH - 1] = '\0';
        s.temporaryFile = 1;
    }
    wchar_t widePath[MAX_PATH];
    if (MultiByteToWideChar(CP_ACP, 0, path, -1, widePath, MAX_PATH) == 0) {
        ReleaseStreamMusic();
        return AddAppLogFormat("音楽ファイルのパスが長すぎます：%s", path);
    }
    HRESULT result = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                      reinterpret_cast<void **>(&s.graph));
    if (FAILED(result)) return FailStreamMusic("フィルタグラフの作成に失敗しました", result);
    result = s.graph->RenderFile(widePath, nullptr);
    if (FAILED(result)) return FailStreamMusic("音楽ファイルの再生の準備に失敗しました", result);
    if (FAILED(result = s.graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void **>(&s.control))) ||
        FAILED(result = s.graph->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void **>(&s.seeking))) ||
        FAILED(result = s.graph->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void **>(&s.events))))
        return FailStreamMusic("フィルタグラフのインターフェイスの取得に失敗しました", result);
    s.videoWindow = QueryVideoWindow(s.graph);
    // Music shows no pictures, also from a file that has some.
    if (s.videoWindow) s.videoWindow->put_AutoShow(OAFALSE);
    result = s.events->SetNotifyWindow(reinterpret_cast<OAHWND>(GetMainWindowHandle()), STREAM_MUSIC_EVENT_MESSAGE, 0);
    if (FAILED(result)) return FailStreamMusic("フィルタグラフの通知先の設定に失敗しました", result);
    s.playType = playType;
    s.repeatCount = 0;
    s.playing = 1;
    result = s.control->Run();
    if (FAILED(result)) return FailStreamMusic("音楽の再生の開始に失敗しました", result);
    return 0;
}

int IsStreamMusicPlaying() { return g_stream.playing; }

IMediaControl *GetStreamMusicControl() { return g_stream.control; }
int GetStreamMusicRepeatCount() { return g_stream.repeatCount; }

bool IsStreamMusicEndEvent(long eventCode)
{
    switch (eventCode) {
    case EC_COMPLETE:
    case EC_USERABORT:
    case EC_ERRORABORT:
    case EC_STREAM_ERROR_STOPPED:
    case EC_STREAM_ERROR_STILLPLAYING:
    case EC_ERROR_STILLPLAYING:
    case EC_END_OF_SEGMENT: return true;
    default: return false;
    }
}

StreamEventAction DecideStreamEvent(long eventCode, int playType)
{
    bool aborted = eventCode == EC_USERABORT || eventCode == EC_ERRORABORT || eventCode == EC_STREAM_ERROR_STOPPED;
    return playType == PLAY_LOOP && !aborted ? StreamEventAction::Rewind : StreamEventAction::Release;
}

long ReadStreamMusicEvents(IMediaEventEx *events, int maxReads)
{
    for (int i = 0; i < maxReads; ++i) {
        long code = 0;
        LONG_PTR first = 0, second = 0;
        if (FAILED(events->GetEvent(&code, &first, &second, 1))) return 0;
        events->FreeEventParams(code, first, second);
        if (IsStreamMusicEndEvent(code)) return code;
    }
    return 0;
}

int OnStreamMusicEvent()
{
    StreamMusic &s = g_stream;
    if (!s.events) return 0;
    long code = ReadStreamMusicEvents(s.events, kEventsPerMessage);
    if (code == 0) return 0;
    if (DecideStreamEvent(code, s.playType) == StreamEventAction::Rewind && s.seeking) {
        LONGLONG start = 0;
        if (SUCCEEDED(s.seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr,
                                              AM_SEEKING_NoPositioning))) {
            ++s.repeatCount;
            return 0;
        }
        AddAppLog("音楽を最初から再生し直せませんでした\n");
    }
    ReleaseStreamMusic();
    return 0;
}

// Sound music pauses with the window's focus whenever it has a graph: a graph
// of sound alone has no video window, and music keeps nothing else that the
// pause needs.
int PauseStreamMusic()
{
    if (g_stream.graph && g_stream.control) g_stream.control->Pause();
    return 0;
}

int ResumeStreamMusic()
{
    if (g_stream.graph && g_stream.control) g_stream.control->Run();
    return 0;
}
