// A movie file played over the whole screen, frame by frame, until it ends
// or a key is pressed: the movie graph drawn stretched to fit the back
// screen and presented every frame.
#include "movie.h"

#include "../Vexlo.h"
#include "../graph/graph_table.h"
#include "../soft/draw_state.h"

namespace {

// A stream that stops delivering frames while it counts as playing ends
// the playback after this long.
const int kStalledMilliseconds = 5000;

struct FitRect {
    int x1, y1, x2, y2;
};

// The largest rectangle of the movie's shape on the screen, centred.
FitRect FitToScreen(int width, int height, int screenWidth, int screenHeight)
{
    long long fitWidth = screenWidth;
    long long fitHeight = static_cast<long long>(height) * screenWidth / width;
    if (fitHeight > screenHeight) {
        fitHeight = screenHeight;
        fitWidth = static_cast<long long>(width) * screenHeight / height;
    }
    int x = static_cast<int>((screenWidth - fitWidth) / 2);
    int y = static_cast<int>((screenHeight - fitHeight) / 2);
    return {x, y, x + static_cast<int>(fitWidth), y + static_cast<int>(fitHeight)};
}

const MovieData *MovieOfGraphHandle(int graph)
{
    const GraphSlot *slot = GetGraphSlot(graph);
    return slot && slot->movie != -1 ? GetMovieData(slot->movie) : nullptr;
}

} // namespace

extern "C" int PlayMovieOverScreen(const char *fileName, int keyCancel)
{
    int graph = LoadGraph(fileName);
    if (graph == -1) return -1;
    if (!MovieOfGraphHandle(graph)) { // an image, not a movie
        DeleteGraph(graph, 0);
        return -1;
    }
    int width = 0, height = 0, screenWidth = 0, screenHeight = 0;
    GetGraphSize(graph, &width, &height);
    GetGraphSize(SCREEN_BACK, &screenWidth, &screenHeight);
    FitRect fit = FitToScreen(width, height, screenWidth, screenHeight);

    const DrawState &state = GetDrawState();
    int blendMode = state.blendMode, blendParameter = state.blendParameter;
    PixelRect area = state.drawArea;
    SetDrawScreen(SCREEN_BACK);
    SetDrawBlendMode(BLEND_NONE, 0);
    SetDrawArea(0, 0, screenWidth, screenHeight);
    PlayMovieToGraph(graph);

    // A key held as the playback starts (the one that started it) ends it
    // only after it was let go.
    bool armed = CheckHitKeyAll() == 0;
    long long lastCount = -2;
    int lastChange = GetMilliCount(0);
    int result = 0;
    for (;;) {
        if (ProcessMessage() != 0) {
            result = -1;
            break;
        }
        ClearDrawScreen();
        DrawExtendGraph(fit.x1, fit.y1, fit.x2, fit.y2, graph, 0);
        FlipScreen();
        const MovieData *movie = MovieOfGraphHandle(graph);
        if (!movie || movie->ended) break;
        if (movie->lastFrameCount != lastCount || !movie->playing) {
            lastCount = movie->lastFrameCount;
            lastChange = GetMilliCount(0);
        } else if (GetMilliCount(0) - lastChange > kStalledMilliseconds) {
            break;
        }
        if (keyCancel) {
            int key = CheckHitKeyAll();
            if (!armed) {
                armed = key == 0;
            } else if (key != 0) {
                result = 1;
                break;
            }
        }
    }
    DeleteGraph(graph, 0);
    SetDrawBlendMode(blendMode, blendParameter);
    SetDrawArea(area.left, area.top, area.right, area.bottom);
    return result;
}
