// The movie table and the streams behind each movie: opening a file through
// the multimedia stream object with a DirectDraw media stream, taking one
// frame per presented frame into the graph, pausing and resuming with the
// window, and giving up and re-opening the streams around a display rebuild.
#include "movie.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "../Vexlo.h"
#include "../core/main_window.h"
#include "../display/display.h"
#include "../d3d/d3d.h"
#include "../graph/graph_image.h"
#include "../graph/graph_table.h"
#include "../graph/handle_table.h"
#include "../graph/surface_data.h"
#include "../graph/surface_tables.h"

namespace {

HandleTable &Movies()
{
    static HandleTable table(HANDLE_KIND_MOVIE, MOVIE_TABLE_CAPACITY);
    return table;
}

// Frames one update may pass over to catch up with the clock.
const int kMostSkippedFrames = 60;

// Interfaces obtained and not yet released, over every movie.
int g_interfaces = 0;

template <typename Interface>
void Drop(Interface *&pointer)
{
    if (!pointer) return;
    pointer->Release();
    pointer = nullptr;
    --g_interfaces;
}

template <typename Interface>
HRESULT Query(IUnknown *from, REFIID iid, Interface **out)
{
    *out = nullptr;
    HRESULT result = from->QueryInterface(iid, reinterpret_cast<void **>(out));
    if (FAILED(result)) *out = nullptr;
    if (*out) ++g_interfaces;
    return result;
}

void Count(void *pointer)
{
    if (pointer) ++g_interfaces;
}

// Releases the streams of a movie: what a display rebuild takes away and
// what a failed open leaves behind. The record keeps its file name, surface
// type and position.
void ReleaseStreams(MovieData *movie)
{
    Drop(movie->surface4);
    Drop(movie->surface7);
    Drop(movie->sampleSurface);
    Drop(movie->sample);
    Drop(movie->ddrawStream);
    Drop(movie->amMediaStream);
    Drop(movie->videoStream);
    Drop(movie->basicAudio);
    Drop(movie->mediaSeeking);
    Drop(movie->ddraw4);
    Drop(movie->mediaControl);
    Drop(movie->filterGraph);
    Drop(movie->multiMediaStream);
    if (movie->updateEvent) CloseHandle(movie->updateEvent);
    movie->updateEvent = nullptr;
    movie->updatePending = 0;
}

int FailOpen(MovieData *movie, const std::string &text)
{
    ReleaseStreams(movie);
    return AddAppLogFormat("%s", text.c_str());
}

// A surface of the stream format's size for surface types 1 and 2.
IDirectDrawSurface *CreateSampleSurface(IDirectDraw4 *ddraw, const DDSURFACEDESC &format, int surfaceType)
{
    DDSURFACEDESC2 desc = {};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    desc.dwWidth = format.dwWidth;
    desc.dwHeight = format.dwHeight;
    desc.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
    if (surfaceType == MOVIE_SURFACE_OVERLAY) {
        desc.ddsCaps.dwCaps = DDSCAPS_OVERLAY | DDSCAPS_VIDEOMEMORY;
        desc.ddpfPixelFormat = *GetOverlayFormat();
    } else {
        desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
        desc.ddpfPixelFormat.dwFlags = DDPF_RGB;
        desc.ddpfPixelFormat.dwRGBBitCount = 24;
        desc.ddpfPixelFormat.dwRBitMask = 0xFF0000;
        desc.ddpfPixelFormat.dwGBitMask = 0xFF00;
        desc.ddpfPixelFormat.dwBBitMask = 0xFF;
    }
    IDirectDrawSurface4 *surface4 = nullptr;
    if (FAILED(ddraw->CreateSurface(&desc, &surface4, nullptr)) || !surface4) return nullptr;
    IDirectDrawSurface *surface = nullptr;
    surface4->QueryInterface(IID_IDirectDrawSurface, reinterpret_cast<void **>(&surface));
    surface4->Release();
    return surface;
}

// Opens (or re-opens) the streams of the record from its file name with the
// surface type asked for. 0, or -1 with the failure logged and every
// interface obtained on the way released.
int OpenStreams(MovieData *movie, const char *fileName, int surfaceType)
{
    IDirectDraw7 *device = GetDisplayDevice();
    if (!device) return FailOpen(movie, "DirectDraw4オブジェクトを取得できませんでした");
    if (surfaceType == MOVIE_SURFACE_OVERLAY && !GetOverlayFormat()) surfaceType = MOVIE_SURFACE_RGB24;
    if (surfaceType == MOVIE_SURFACE_RGB24 && GetScreenBitDepth() == 32) surfaceType = MOVIE_SURFACE_STREAM;

    if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                reinterpret_cast<void **>(&movie->filterGraph))))
        return FailOpen(movie, "CLSID_FilterGraph の作成に失敗しました");
    Count(movie->filterGraph);
    if (FAILED(CoCreateInstance(CLSID_AMMultiMediaStream, nullptr, CLSCTX_INPROC_SERVER, IID_IAMMultiMediaStream,
                                reinterpret_cast<void **>(&movie->multiMediaStream))))
        return FailOpen(movie, "IAMMultimediaインターフェイスを取得できませんでした！");
    Count(movie->multiMediaStream);
    if (FAILED(movie->multiMediaStream->Initialize(STREAMTYPE_READ, AMMSF_NOGRAPHTHREAD, movie->filterGraph)))
        return FailOpen(movie, "ストリームを読み取り用にセットアップできませんでした！");
    if (FAILED(Query(movie->filterGraph, IID_IMediaControl, &movie->mediaControl)))
        return FailOpen(movie, "IID_IMediaControlインターフェイスの取得に失敗しました");
    if (FAILED(Query(device, IID_IDirectDraw4, &movie->ddraw4)))
        return FailOpen(movie, "DirectDraw4オブジェクトを取得できませんでした");

    if (FAILED(movie->multiMediaStream->AddMediaStream(movie->ddraw4, &MSPID_PrimaryVideo, 0, nullptr)))
        return FailOpen(movie, "プライマリビデオストリームを追加できませんでした！");
    // Without an audio device the movie still plays, silently.
    if (FAILED(movie->multiMediaStream->AddMediaStream(nullptr, &MSPID_PrimaryAudio, AMMSF_ADDDEFAULTRENDERER,
                                                        nullptr)))
        AddAppLog("デフォルトサウンドレンダラを追加できませんでした！\n");

    if (movie->fileName != fileName) {
        std::strncpy(movie->fileName, fileName, MAX_PATH);
        movie->fileName[MAX_PATH] = '\0';
    }
    WCHAR wide[MAX_PATH + 1];
    int wideLength = MultiByteToWideChar(CP_ACP, 0, movie->fileName, -1, wide, MAX_PATH + 1);
    if (wideLength == 0 || FAILED(movie->multiMediaStream->OpenFile(wide, 0)))
        return FailOpen(movie, std::string("ファイル:") + movie->fileName + " が開けませんでした、終了します");

    if (FAILED(Query(movie->filterGraph, IID_IMediaSeeking, &movie->mediaSeeking)))
        return FailOpen(movie, "メディアシーキングインターフェースの取得に失敗しました");
    LONGLONG stop = 0;
    if (SUCCEEDED(movie->mediaSeeking->GetStopPosition(&stop))) movie->stopPosition = stop;
    if (FAILED(Query(movie->filterGraph, IID_IBasicAudio, &movie->basicAudio)))
        return FailOpen(movie, "BasicAudio インターフェースの取得に失敗しました");
    if (FAILED(movie->multiMediaStream->GetMediaStream(MSPID_PrimaryVideo, &movie->videoStream)) ||
        !movie->videoStream)
        return FailOpen(movie, "プライマリビデオストリームインターフェイスを取得できませんでした！");
    Count(movie->videoStream);
    if (FAILED(Query(movie->videoStream, IID_IAMMediaStream, &movie->amMediaStream)))
        return FailOpen(movie, "AMMediaStreamインターフェイスの取得に失敗しました");
    if (FAILED(Query(movie->videoStream, IID_IDirectDrawMediaStream, &movie->ddrawStream)))
        return FailOpen(movie, "DirectDrawメディアストリームインターフェイスを取得できませんでした！");

    IDirectDrawSurface *surface = nullptr;
    if (surfaceType != MOVIE_SURFACE_STREAM) {
        DDSURFACEDESC format = {};
        format.dwSize = sizeof format;
        movie->ddrawStream->GetFormat(&format, nullptr, nullptr, nullptr);
        if (format.dwWidth == 0 || format.dwHeight == 0)
            return FailOpen(movie, "動画ファイルではない可能性があります！");
        surface = CreateSampleSurface(movie->ddraw4, format, surfaceType);
        if (!surface) return FailOpen(movie, "DirectDrawSurface オブジェクトの作成に失敗しました");
    }
    movie->surfaceType = surfaceType;
    HRESULT made = movie->ddrawStream->CreateSample(surface, nullptr, 0, &movie->sample);
    if (FAILED(made) && surface) {
        surface->Release();
        surface = nullptr;
        movie->surfaceType = MOVIE_SURFACE_STREAM;
        made = movie->ddrawStream->CreateSample(nullptr, nullptr, 0, &movie->sample);
    }
    if (FAILED(made) || !movie->sample) {
        movie->sample = nullptr;
        return FailOpen(movie, "ストリームサンプルを作成できませんでした！");
    }
    Count(movie->sample);
    if (surface) surface->Release();

    RECT rect = {};
    if (FAILED(movie->sample->GetSurface(&movie->sampleSurface, &rect)) || !movie->sampleSurface) {
        movie->sampleSurface = nullptr;
        return FailOpen(movie, "ストリームサンプルからIDirectDrawSurfaceインターフェイスを取得できませんでした！");
    }
    Count(movie->sampleSurface);
    movie->imageRect = rect;
    movie->width = rect.right - rect.left;
    movie->height = rect.bottom - rect.top;

    // The frame is read through the newest interface whatever the type;
    // the other types also hold the surface as IDirectDrawSurface4.
    if (FAILED(Query(movie->sampleSurface, IID_IDirectDrawSurface7, &movie->surface7)))
        return FailOpen(movie, "IDirectDrawSurface7インターフェイスを取得できませんでした！");
    if (movie->surfaceType != MOVIE_SURFACE_OVERLAY &&
        FAILED(Query(movie->sampleSurface, IID_IDirectDrawSurface4, &movie->surface4)))
        return FailOpen(movie, "IDirectDrawSurface4インターフェイスを取得できませんでした！");
    DDSURFACEDESC2 desc = {};
    desc.dwSize = sizeof desc;
    movie->surface7->GetSurfaceDesc(&desc);
    movie->systemMemory = (desc.ddsCaps.dwCaps & DDSCAPS_SYSTEMMEMORY) ? 1 : 0;
    const DDPIXELFORMAT &pf = desc.ddpfPixelFormat;
    SetColorDataFromMasks(&movie->colorData, static_cast<int>(pf.dwRGBBitCount), pf.dwRBitMask, pf.dwGBitMask,
                          pf.dwBBitMask, (pf.dwFlags & DDPF_ALPHAPIXELS) ? pf.dwRGBAlphaBitMask : 0);
    // A frame the library cannot convert, or larger than its surface, is
    // refused here rather than read past the surface's end later.
    int bits = movie->colorData.bitDepth;
    if ((bits != 16 && bits != 24 && bits != 32) || movie->width <= 0 || movie->height <= 0 ||
        rect.left < 0 || rect.top < 0 || rect.right > static_cast<LONG>(desc.dwWidth) ||
        rect.bottom > static_cast<LONG>(desc.dwHeight))
        return FailOpen(movie, "動画ファイルではない可能性があります！");

    movie->updateEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    movie->updatePending = 0;
    movie->lastFrameTime = -1;
    movie->lastFrameCount = -1;
    movie->openTime = GetMicroCount(0);
    STREAM_TIME perFrame = 0;
    if (SUCCEEDED(movie->ddrawStream->GetTimePerFrame(&perFrame))) movie->timePerFrame = perFrame;
    return 0;
}

// The slot's movie; null when the graph has none or its handle is stale.
MovieData *MovieOfGraph(const GraphSlot *slot)
{
    return slot && slot->movie != -1 ? GetMovieData(slot->movie) : nullptr;
}

// A software graph: the frame converted from the movie's layout into the
// layout of the graph's surface.
int CopyFrameToSoftGraph(MovieData *movie, const GraphSlot *slot)
{
    const BmpData *piece = slot->pieceCount ? GetBmpData(slot->pieces[0]) : nullptr;
    if (!piece) return -1;
    DDSURFACEDESC2 frame = {};
    frame.dwSize = sizeof frame;
    if (FAILED(movie->surface7->Lock(nullptr, &frame, DDLOCK_WAIT | DDLOCK_READONLY, nullptr)))
        ExitWithError("ムービーグラフィックサーフェスのロックに失敗しました");
    int pitch = 0;
    void *pixels = nullptr;
    if (LockSurfaceData(piece->surfaceData, &pitch, &pixels) == -1) {
        movie->surface7->Unlock(nullptr);
        ExitWithError("ムービーグラフィック転送先サーフェスのロックに失敗しました");
    }
    const ColorData *layout = GetScreenColorDataOfDisplay();
    int width = slot->width < movie->width ? slot->width : movie->width;
    int height = slot->height < movie->height ? slot->height : movie->height;
    ImageRect source = {movie->imageRect.left, movie->imageRect.top, movie->imageRect.left + width,
                        movie->imageRect.top + height};
    uint8_t *target = static_cast<uint8_t *>(pixels) + static_cast<ptrdiff_t>(piece->yInSurface) * pitch +
                      piece->xInSurface * layout->bytesPerPixel;
    ConvertPixels(target, pitch, layout, frame.lpSurface, static_cast<int>(frame.lPitch), &movie->colorData, nullptr,
                  0, nullptr, 0, 0, &source, 0, 0, 0);
    UnlockSurfaceData(piece->surfaceData);
    movie->surface7->Unlock(nullptr);
    return 0;
}

int CopyFrameToGraph(MovieData *movie, GraphSlot *slot)
{
    if (movie->surfaceType == MOVIE_SURFACE_OVERLAY) return 0; // the overlay shows by itself
    if (slot->texture) return RefreshTexturesFromMovie(movie->surface7, slot);
    return CopyFrameToSoftGraph(movie, slot);
}

// The end of the stream, or a failed update: the graph keeps its last frame.
void EndPlayback(MovieData *movie)
{
    movie->playing = 0;
    movie->ended = 1;
    movie->updatePending = 0;
}

void FreeMovie(int handle)
{
    auto *movie = static_cast<MovieData *>(Movies().Remove(handle));
    if (!movie) return;
    ReleaseStreams(movie);
    std::free(movie);
}

// Every graph that shows a movie.
template <typename Action>
void ForEachMovieGraph(Action action)
{
    for (int i = 0; i < GetGraphHighWater(); ++i) {
        int graph = GetGraphHandleAt(i);
        const GraphSlot *slot = graph == -1 ? nullptr : GetGraphSlot(graph);
        if (slot && slot->movie != -1) action(graph);
    }
}

template <typename Action>
void ForEachMovie(Action action)
{
    HandleTable &table = Movies();
    for (int i = 0; i < table.HighWater(); ++i)
        if (auto *movie = static_cast<MovieData *>(table.RecordAt(i))) action(movie);
}

// The playing position in the file (100-ns units).
int64_t CurrentPosition(MovieData *movie)
{
    LONGLONG position = 0;
    if (movie->mediaSeeking && SUCCEEDED(movie->mediaSeeking->GetCurrentPosition(&position))) return position;
    STREAM_TIME time = 0;
    if (movie->multiMediaStream) movie->multiMediaStream->GetTime(&time);
    return time;
}

// Whether the frame in the sample ended before the stream's present time.
bool IsFrameLate(MovieData *movie)
{
    STREAM_TIME start = 0, end = 0, current = 0;
    if (FAILED(movie->sample->GetSampleTimes(&start, &end, &current))) return false;
    return end < current;
}

// The stream hands out every frame in turn, however late the draws ask for
// them: while the frame in the sample is already past, the next one is
// taken instead (the late ones are not copied), so that a program drawing
// fewer frames a second than the movie has stays in step with the sound and
// the clock. A frame still being decoded is waited for at most one frame
// time; when the stream ends meanwhile, the sample keeps its last frame.
enum class CatchUpResult { Copy, CopyLast, Pending };

CatchUpResult CatchUp(MovieData *movie)
{
    DWORD waitMs = static_cast<DWORD>(movie->timePerFrame / 10000) + 1;
    for (int skipped = 0; skipped < kMostSkippedFrames && IsFrameLate(movie); ++skipped) {
        HRESULT result = movie->sample->Update(SSUPDATE_ASYNC, movie->updateEvent, nullptr, 0);
        if (result == MS_S_PENDING) result = movie->sample->CompletionStatus(COMPSTAT_WAIT, waitMs);
        if (result == MS_S_PENDING) {
            movie->updatePending = 1;
            return CatchUpResult::Pending;
        }
        if (result != S_OK) return CatchUpResult::CopyLast;
    }
    return CatchUpResult::Copy;
}

void StartStream(MovieData *movie)
{
    movie->multiMediaStream->SetState(STREAMSTATE_RUN);
    // After a pause of the filter graph the stream still counts itself as
    // running: the graph is told to run again itself.
    movie->mediaControl->Run();
}

} // namespace

MovieData *GetMovieData(int movie) { return static_cast<MovieData *>(Movies().Find(movie)); }
int GetOpenMovieCount() { return Movies().InUse(); }
int GetMovieInterfaceCount() { return g_interfaces; }

int OpenMovieToGraph(const char *fileName, int *widthOut, int *heightOut, int surfaceType)
{
    if (!fileName) return -1;
    HandleTable &table = Movies();
    if (table.InUse() >= table.Capacity()) return -1;
    auto *movie = static_cast<MovieData *>(std::calloc(1, sizeof(MovieData)));
    if (!movie) return AddAppLogFormat("%s", "メモリの確保に失敗しました in OpenMovieToGraph");
    if (OpenStreams(movie, fileName, surfaceType) == -1) {
        std::free(movie);
        return AddAppLogFormat("%s", "ムービーファイルオープン処理時にエラーが発生しました");
    }
    movie->playing = 0;
    int handle = table.Add(movie);
    if (handle == -1) {
        ReleaseStreams(movie);
        std::free(movie);
        return -1;
    }
    movie->checkNumber = HandleCheckOf(handle);
    if (widthOut) *widthOut = movie->width;
    if (heightOut) *heightOut = movie->height;
    return handle;
}

int CloseMovieToGraph(int graph)
{
    GraphSlot *slot = GetGraphSlot(graph);
    if (!slot) return -1;
    if (slot->movie == -1) return 0;
    MovieData *movie = GetMovieData(slot->movie);
    if (!movie) return -1;
    if (movie->surfaceType == MOVIE_SURFACE_OVERLAY && movie->surface7 && GetFrontScreen())
        movie->surface7->UpdateOverlay(nullptr, GetFrontScreen(), nullptr, DDOVER_HIDE, nullptr);
    CloseMovie(slot->movie);
    slot->movie = -1;
    return 0;
}

int CloseMovie(int movie)
{
    if (!GetMovieData(movie)) return -1;
    FreeMovie(movie);
    return 0;
}

int UpdateMovieToGraph(int graph)
{
    GraphSlot *slot = GetGraphSlot(graph);
    if (!slot) return -1;
    if (slot->movie == -1) return 0;
    MovieData *movie = GetMovieData(slot->movie);
    if (!movie) return -1;
    if (!movie->sampleSurface) return 0; // given up for a display rebuild

    STREAM_TIME now = 0;
    movie->multiMediaStream->GetTime(&now);
    if (now == 0 && movie->lastFrameTime != -1) now = (GetMicroCount(0) - movie->openTime) * 10;
    STREAM_STATE state = STREAMSTATE_STOP;
    movie->multiMediaStream->GetState(&state);
    if (movie->playing != 1 || state != STREAMSTATE_RUN) return 0;
    // At most one update round per presented frame.
    auto frames = static_cast<int64_t>(GetFrameCount());
    if (frames == movie->lastFrameCount) return 0;

    for (int round = 0; round < 2; ++round) {
        if (movie->updatePending) {
            // The event tells that the asynchronous update finished; the
            // sample's completion status tells how (a frame, or the end).
            if (WaitForSingleObject(movie->updateEvent, 0) != WAIT_OBJECT_0 &&
                movie->sample->CompletionStatus(0, 0) == MS_S_PENDING)
                return 0;
            HRESULT status = movie->sample->CompletionStatus(0, 0);
            if (status == MS_S_PENDING) return 0;
            if (status != S_OK) {
                EndPlayback(movie);
                return 0;
            }
        } else {
            ResetEvent(movie->updateEvent);
            HRESULT result = movie->sample->Update(SSUPDATE_ASYNC, movie->updateEvent, nullptr, 0);
            if (result == MS_S_PENDING) {
                movie->updatePending = 1;
                return 0;
            }
            if (result != S_OK) {
                EndPlayback(movie);
                return 0;
            }
        }
        CatchUpResult caught = CatchUp(movie);
        if (caught == CatchUpResult::Pending) return 0;
        CopyFrameToGraph(movie, slot);
        if (caught == CatchUpResult::CopyLast) {
            EndPlayback(movie);
            return 0;
        }
        movie->lastFrameTime = now;
        movie->lastFrameCount = frames;
        ResetEvent(movie->updateEvent);
        movie->updatePending = 0;
    }
    return 0;
}

extern "C" int PlayMovieToGraph(int graph)
{
    MovieData *movie = MovieOfGraph(GetGraphSlot(graph));
    if (!movie) return -1;
    if (movie->sampleSurface && movie->playing != 1) {
        StartStream(movie);
        movie->playing = 1;
    }
    return 0;
}

extern "C" int PauseMovieToGraph(int graph)
{
    MovieData *movie = MovieOfGraph(GetGraphSlot(graph));
    if (!movie) return -1;
    if (movie->sampleSurface && movie->playing) {
        movie->mediaControl->Pause();
        movie->playing = 0;
    }
    return 0;
}

int PlayAllMovies()
{
    ForEachMovieGraph([](int graph) {
        // A movie that reached its end stays there until it is sought.
        const MovieData *movie = MovieOfGraph(GetGraphSlot(graph));
        if (movie && !movie->ended) PlayMovieToGraph(graph);
    });
    return 0;
}

int PauseAllMovies()
{
    ForEachMovieGraph([](int graph) { PauseMovieToGraph(graph); });
    return 0;
}

int ReleaseMovieSurfaces()
{
    // Everything goes, not only the surfaces: the re-open makes a new
    // filter graph and stream, and the old ones must not keep the file
    // and the sound device.
    ForEachMovie([](MovieData *movie) {
        if (!movie->sampleSurface) return;
        movie->savedPosition = CurrentPosition(movie);
        ReleaseStreams(movie);
    });
    return 0;
}

int RestoreMovieSurfaces()
{
    int result = 0;
    ForEachMovie([&result](MovieData *movie) {
        if (movie->sampleSurface) return;
        if (OpenStreams(movie, movie->fileName, movie->surfaceType) == -1) {
            result = -1;
            return;
        }
        movie->multiMediaStream->Seek(movie->savedPosition);
        if (movie->playing) StartStream(movie);
    });
    return result;
}

void RestoreLostMovieSurfaces()
{
    ForEachMovie([](MovieData *movie) {
        if (movie->surface7 && movie->surface7->IsLost() == DDERR_SURFACELOST) movie->surface7->Restore();
    });
}

int PlaceMovieOverlay(const MovieData *movie, int x, int y, int scale)
{
    if (!movie || !movie->surface7 || !GetFrontScreen() || scale <= 0) return 0;
    RECT client = {};
    GetWindowClientRect(&client);
    RECT source = {0, 0, movie->width, movie->height};
    RECT dest = {x + client.left, y + client.top, x + client.left + scale * movie->width,
                 y + client.top + scale * movie->height};
    RECT clamped = {dest.left < client.left ? client.left : dest.left, dest.top < client.top ? client.top : dest.top,
                    dest.right > client.right ? client.right : dest.right,
                    dest.bottom > client.bottom ? client.bottom : dest.bottom};
    if (clamped.right <= clamped.left || clamped.bottom <= clamped.top) return 0;
    source.left += (clamped.left - dest.left) / scale;
    source.top += (clamped.top - dest.top) / scale;
    source.right -= (dest.right - clamped.right) / scale;
    source.bottom -= (dest.bottom - clamped.bottom) / scale;
    DDCAPS_DX7 caps = {};
    CopyDeviceCaps(&caps);
    if ((caps.dwCaps & DDCAPS_ALIGNBOUNDARYSRC) && caps.dwAlignBoundarySrc)
        source.left -= source.left % static_cast<LONG>(caps.dwAlignBoundarySrc);
    if ((caps.dwCaps & DDCAPS_ALIGNSIZESRC) && caps.dwAlignSizeSrc)
        source.right -= (source.right - source.left) % static_cast<LONG>(caps.dwAlignSizeSrc);
    if ((caps.dwCaps & DDCAPS_ALIGNBOUNDARYDEST) && caps.dwAlignBoundaryDest)
        clamped.left -= clamped.left % static_cast<LONG>(caps.dwAlignBoundaryDest);
    if ((caps.dwCaps & DDCAPS_ALIGNSIZEDEST) && caps.dwAlignSizeDest)
        clamped.right -= (clamped.right - clamped.left) % static_cast<LONG>(caps.dwAlignSizeDest);
    if (clamped.right - clamped.left <= 0) return 0;
    movie->surface7->UpdateOverlay(&source, GetFrontScreen(), &clamped, DDOVER_SHOW, nullptr);
    return 0;
}

// ---- Operations for games ------------------------------------------------------------

extern "C" int IsMovieGraphPlaying(int graph)
{
    MovieData *movie = MovieOfGraph(GetGraphSlot(graph));
    if (!movie) return -1;
    return movie->playing == 1 ? 1 : 0;
}

extern "C" int SeekMovieGraph(int graph, int milliseconds)
{
    MovieData *movie = MovieOfGraph(GetGraphSlot(graph));
    if (!movie || milliseconds < 0) return -1;
    int64_t position = static_cast<int64_t>(milliseconds) * 10000;
    if (!movie->multiMediaStream) {
        movie->savedPosition = position; // taken when the streams come back
        movie->ended = 0;
        return 0;
    }
    if (FAILED(movie->multiMediaStream->Seek(position))) return -1;
    movie->ended = 0;
    movie->updatePending = 0;
    // The frame at the new position is taken at the next draw.
    movie->lastFrameCount = -1;
    return 0;
}
