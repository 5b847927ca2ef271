// Restoring graphs after their surface memory was lost: the lost memory is
// restored on the way back to activity, graphs that no file can refill get
// back the copy of their pixels kept when the focus went, and the others are
// refilled from their files through the restore function.
#include "graph_restore.h"

#include <cstring>

#include "../Vexlo.h"
#include "../core/file_access.h"
#include "../core/main_window.h"
#include "../display/display.h"
#include "../display/display_needs.h"
#include "../d3d/d3d.h"
#include "../font/font.h"
#include "../movie/movie.h"
#include "graph_manage.h"
#include "surface_data.h"

namespace {

using RestoreFunction = void (*)();
RestoreFunction g_restore;
// The focus went since the last check for lost surfaces.
int g_restoreDue;

// Longer names than these are not reloaded.
const size_t kReloadDirectoryLimit = 128;
const size_t kReloadFileNameLimit = 64;

bool CanReload(const GraphSlot *slot)
{
    return slot->fileName[0] != '\0' && std::strlen(slot->directory) <= kReloadDirectoryLimit &&
           std::strlen(slot->fileName) <= kReloadFileNameLimit;
}

bool SameSource(const GraphSlot *a, const GraphSlot *b)
{
    return std::strcmp(a->fileName, b->fileName) == 0 && std::strcmp(a->directory, b->directory) == 0 &&
           a->reloadMirror == b->reloadMirror;
}

// The images of the last file loaded; consecutive graphs of one file share them.
struct LoadedImages {
    GraphImage image = {};
    GraphImage alpha = {};
    int pair = -1; // LoadGraphImagePair's result; -1: nothing loaded
    void Release()
    {
        ReleaseGraphImage(&image);
        ReleaseGraphImage(&alpha);
        pair = -1;
    }
};

bool LoadSource(const GraphSlot *slot, LoadedImages *loaded)
{
    loaded->Release();
    FileAccessSetDir(slot->directory);
    AddAppLogFormat("パス:%s ファイル:%s をロードします", slot->directory, slot->fileName);
    loaded->pair = LoadFileImagePair(slot->fileName, &loaded->image, &loaded->alpha, slot->reloadMirror);
    if (loaded->pair != -1) return true;
    AddAppLogFormat("パス:%s ファイル:%s がロードできませんでした", slot->directory, slot->fileName);
    return false;
}

void ReloadGraphsFromFiles()
{
    AddAppLog("グラフィックを復帰します\n");
    char directory[MAX_PATH + 1] = {};
    if (FileAccessGetDir(directory) <= 0) directory[0] = '\0';
    LoadedImages loaded;
    // The slot handled before, copied: reloading may not delete graphs, but
    // a copy stays right even if it did.
    GraphSlot previous = {};
    bool hasPrevious = false;
    for (int i = 0; i < GetGraphHighWater(); ++i) {
        int graph = GetGraphHandleAt(i);
        GraphSlot *slot = GetGraphSlot(graph);
        if (!slot || !slot->needsRestore) continue;
        if (!CanReload(slot)) {
            slot->needsRestore = 0;
            continue;
        }
        bool reuse = hasPrevious && i != 0 && loaded.pair != -1 && SameSource(slot, &previous);
        previous = *slot;
        hasPrevious = true;
        if (!reuse && !LoadSource(slot, &loaded)) {
            slot->needsRestore = 0;
            continue;
        }
        char fileName[GRAPH_FILE_NAME_SIZE];
        std::memcpy(fileName, slot->fileName, sizeof fileName);
        FillGraph(graph, &loaded.image, loaded.pair == 0 ? &loaded.alpha : nullptr, slot->srcX, slot->srcY, fileName,
                  slot->reloadMirror);
        slot->needsRestore = 0;
    }
    loaded.Release();
    if (directory[0] != '\0') FileAccessSetDir(directory);
}

// The surface-data handle behind a piece of a graph (a BMP-data or a
// texture tile handle), or -1.
int PieceSurface(const GraphSlot *slot, int piece)
{
    if (slot->texture) return GetTexDataSurface(piece);
    const BmpData *data = GetBmpData(piece);
    return data ? data->surfaceData : -1;
}

// Runs step(slot, surface-data handle) on every piece of every graph; the
// number of graphs for which step answered true at least once.
template <typename Step>
int ForEachGraphSurface(Step step)
{
    int count = 0;
    for (int i = 0; i < GetGraphHighWater(); ++i) {
        GraphSlot *slot = GetGraphSlot(GetGraphHandleAt(i));
        if (!slot) continue;
        bool done = false;
        for (int p = 0; p < slot->pieceCount; ++p) {
            int surface = PieceSurface(slot, slot->pieces[p]);
            if (surface != -1 && step(slot, surface)) done = true;
        }
        if (done) ++count;
    }
    return count;
}

// Graphs the default restore cannot reload (made by the program and perhaps
// drawn into, or with a name too long to record) keep a copy of their pixels.
int KeepUnreloadableGraphs()
{
    return ForEachGraphSurface(
        [](GraphSlot *slot, int surface) { return !CanReload(slot) && KeepSurfaceDataPixels(surface) == 0; });
}

void LogPutBack(int count)
{
    if (count > 0) AddAppLogFormat("退避しておいたグラフィック %d 個の内容を戻しました", count);
}

} // namespace

int KeepGraphContents()
{
    g_restoreDue = 1;
    int count = KeepUnreloadableGraphs();
    if (count > 0) AddAppLogFormat("グラフィック %d 個の内容をシステムメモリに退避しました", count);
    return 0;
}

int IsGraphRestoreDue() { return g_restoreDue; }

int ReleaseAllBmpSurfaces()
{
    // Copies taken when the focus went stay when the surfaces are lost by now.
    KeepUnreloadableGraphs();
    for (int i = 0; i < GetSurfaceDataHighWater(); ++i) GiveUpSurfaceOfData(GetSurfaceDataHandleAt(i));
    return 0;
}

int RecreateAllBmpSurfaces()
{
    // Textures are made again by the Direct3D renderer once its device is
    // back (PutBackTextureGraphs): made before the device, wine's textures
    // do not survive the device's creation. The kept pixels of the other
    // graphs go back once the screens exist (MarkGraphsForRestore).
    for (int i = 0; i < GetSurfaceDataHighWater(); ++i) {
        int handle = GetSurfaceDataHandleAt(i);
        const SurfaceData *entry = GetSurfaceData(handle);
        if (!entry || entry->texture) continue;
        if (CreateSurfaceOfData(handle) == 0) SetSurfaceDataColourKey(handle);
    }
    return 0;
}

int PutBackTextureGraphs()
{
    LogPutBack(ForEachGraphSurface(
        [](GraphSlot *slot, int surface) { return slot->texture && PutBackKeptPixels(surface) == 0; }));
    return 0;
}

int SetRestoreCallback(void (*function)())
{
    g_restore = function ? function : ReloadGraphsFromFiles;
    return 0;
}

void InstallDefaultGraphRestore() { SetRestoreCallback(nullptr); }

int MarkGraphsForRestore()
{
    RebuildAllFonts();
    for (int i = 0; i < GetGraphHighWater(); ++i) {
        if (GraphSlot *slot = GetGraphSlot(GetGraphHandleAt(i))) slot->needsRestore = 1;
    }
    // The kept pixels go back only now that the screens exist. Under wine,
    // pixels written into a video-memory surface before the full-screen
    // screens are made are seen by a later lock but not by the driver's
    // blits, which read such a graph as it was made (black).
    LogPutBack(ForEachGraphSurface(
        [](GraphSlot *slot, int surface) { return !slot->texture && PutBackKeptPixels(surface) == 0; }));
    if (g_restore) g_restore();
    return 0;
}

int ReloadAllGraphs()
{
    // Full screen that lost the focus: the window procedure releases and
    // rebuilds everything once the focus is back, kept copies included.
    if (GetSurfacesLostFlag()) return 0;
    g_restoreDue = 0;
    RestoreLostScreens();
    // Restored memory holds undefined pixels: the kept copy, or else the
    // restore function, fills it again.
    bool lost = false;
    int putBack = ForEachGraphSurface([&lost](GraphSlot *slot, int surface) {
        if (RestoreSurfaceDataIfLost(surface) == 0) return false;
        slot->needsRestore = 1;
        lost = true;
        return PutBackKeptPixels(surface) == 0;
    });
    RestoreLostMovieSurfaces();
    LogPutBack(putBack);
    if (lost && g_restore) g_restore();
    ForEachGraphSurface([](GraphSlot *, int surface) {
        DropKeptPixels(surface);
        return false;
    });
    return 0;
}
