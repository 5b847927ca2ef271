// Movies played into graphs, on the software renderer and on Direct3D: the
// test movies (tests/movie/make_movies.py) show their frame number as eight
// black or white blocks, which are read back from the back screen after
// each draw.
#include <gtest/gtest.h>
#include <windows.h>
#include <ddraw.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Vexlo.h"
#include "core/main_window.h"
#include "d3d/d3d.h"
#include "display/display.h"
#include "graph/graph_table.h"
#include "movie/movie.h"
#include "support/checks.h"
#include "support/child_process.h"
#include "support/log_lines.h"
#include "support/wine_desktop.h"

namespace {

const int kFrames = 30; // frames of every test movie
const int kRate = 15;   // frames a second

std::string Fixture(const std::string &name) { return std::string(VEXLO_MOVIE_FIXTURES) + "\\" + name; }

struct Rgb {
    int r, g, b;
};

Rgb Expand(uint32_t pixel, int bits)
{
    if (bits == 16)
        return {static_cast<int>((pixel >> 11) & 31) * 255 / 31, static_cast<int>((pixel >> 5) & 63) * 255 / 63,
                static_cast<int>(pixel & 31) * 255 / 31};
    return {static_cast<int>((pixel >> 16) & 0xFF), static_cast<int>((pixel >> 8) & 0xFF),
            static_cast<int>(pixel & 0xFF)};
}

// What a movie drawn at (x, y) with the size shows: its frame number, -1
// when the blocks are not clearly black or white, -2 when the colour bands
// of the lower half are not red and green.
class MovieReader {
public:
    MovieReader(int x, int y, int width, int height) : x_(x), y_(y), width_(width), height_(height) {}
    int Read()
    {
        EndScene3D();
        IDirectDrawSurface7 *back = GetBackScreen();
        DDSURFACEDESC2 desc = {};
        desc.dwSize = sizeof desc;
        if (FAILED(back->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_READONLY, nullptr))) return -3;
        int bits = static_cast<int>(desc.ddpfPixelFormat.dwRGBBitCount);
        auto at = [&](int x, int y) {
            const uint8_t *p = static_cast<const uint8_t *>(desc.lpSurface) + y * desc.lPitch + x * (bits / 8);
            uint32_t pixel = bits == 16 ? *reinterpret_cast<const uint16_t *>(p) : *reinterpret_cast<const uint32_t *>(p);
            return Expand(pixel, bits);
        };
        Rgb red = at(x_ + width_ / 4, y_ + height_ * 3 / 4);
        Rgb green = at(x_ + width_ * 3 / 4, y_ + height_ * 3 / 4);
        Rgb blocks[8];
        for (int i = 0; i < 8; ++i) blocks[i] = at(x_ + width_ / 8 * i + width_ / 16, y_ + height_ / 4);
        back->Unlock(nullptr);
        if (red.r < 180 || red.g > 80 || red.b > 80 || green.g < 180 || green.r > 80 || green.b > 80) return -2;
        int number = 0;
        for (const Rgb &block : blocks) {
            int level = (block.r + block.g + block.b) / 3;
            if (level > 80 && level < 175) return -1;
            number = number * 2 + (level >= 175 ? 1 : 0);
        }
        return number;
    }

private:
    int x_, y_, width_, height_;
};

struct Sample {
    int ms;
    int number;
};

// Draws the graph at (0, 0) every frame for at most ms milliseconds (or
// until stop says so) and reads back what each frame showed.
template <typename Stop>
std::vector<Sample> DrawFrames(int graph, MovieReader &reader, int ms, Stop stop)
{
    std::vector<Sample> samples;
    int start = GetMilliCount(0);
    while (ProcessMessage() == 0 && GetMilliCount(0) - start < ms) {
        ClearDrawScreen();
        DrawGraph(0, 0, graph, 0);
        Sample sample = {GetMilliCount(0) - start, reader.Read()};
        samples.push_back(sample);
        FlipScreen();
        if (stop(samples)) break;
    }
    return samples;
}

std::vector<Sample> DrawFrames(int graph, MovieReader &reader, int ms)
{
    return DrawFrames(graph, reader, ms, [](const std::vector<Sample> &) { return false; });
}

std::string Describe(const std::vector<Sample> &samples)
{
    std::string text;
    for (const Sample &s : samples) text += std::to_string(s.ms) + ":" + std::to_string(s.number) + " ";
    return text;
}

// Plays the movie to its end and checks what was drawn. Returns the graph.
int PlayThrough(Checks &check, const std::string &file, int width, int height)
{
    int graph = LoadGraph(file.c_str());
    check(graph != -1, file + ": LoadGraph gives a graph");
    if (graph == -1) return -1;
    int w = 0, h = 0;
    GetGraphSize(graph, &w, &h);
    check(w == width && h == height, file + ": the graph has the movie's size, not " + std::to_string(w) + "x" +
                                         std::to_string(h));
    check(GetOpenMovieCount() == 1, file + ": one movie open");
    check(IsMovieGraphPlaying(graph) == 1, file + ": playing once loaded into an active window");

    MovieReader reader(0, 0, width, height);
    // Plays about 2 s; drawn until it has ended and shown 20 frames since.
    int afterEnd = 0;
    std::vector<Sample> samples = DrawFrames(graph, reader, 8000, [&](const std::vector<Sample> &) {
        if (IsMovieGraphPlaying(graph) == 0) ++afterEnd;
        return afterEnd > 20;
    });
    check(IsMovieGraphPlaying(graph) == 0, file + ": it ended within 8 s");
    // Black until the first frame, then the movie in every frame.
    std::vector<Sample> shown;
    bool clean = true;
    for (const Sample &s : samples) {
        if (s.number >= 0) shown.push_back(s);
        clean = clean && (s.number >= 0 || shown.empty());
    }
    check(clean && !shown.empty() && shown.front().ms < 2000,
          file + ": the frames show the movie: " + Describe(samples));
    bool rising = true;
    for (size_t i = 1; i < shown.size(); ++i) rising = rising && shown[i].number >= shown[i - 1].number;
    check(rising, file + ": the numbers never go back: " + Describe(samples));
    check(!shown.empty() && shown.back().number == kFrames - 1, file + ": the last frame is reached: " +
                                                                    Describe(samples));
    // In step with time: between the first frame from 3 on and the last one
    // before the end, the numbers advanced by the time passed at 15 frames
    // a second (each reading is late by up to one draw of the test's loop).
    const Sample *first = nullptr, *last = nullptr;
    for (const Sample &s : shown) {
        if (!first && s.number >= 3) first = &s;
        if (s.number < kFrames - 1) last = &s;
    }
    bool spans = first && last && last->number - first->number >= kFrames / 2;
    check(spans, file + ": the frames span half the movie: " + Describe(samples));
    if (spans) {
        int taken = last->ms - first->ms;
        int expected = (last->number - first->number) * 1000 / kRate;
        check(std::abs(taken - expected) < 450, file + ": frames " + std::to_string(first->number) + " to " +
                                                    std::to_string(last->number) + " took " + std::to_string(taken) +
                                                    " ms, not about " + std::to_string(expected));
    }
    // After the end the graph holds the last frame.
    std::vector<Sample> held = DrawFrames(graph, reader, 300);
    bool same = !held.empty();
    for (const Sample &s : held) same = same && s.number == kFrames - 1;
    check(same, file + ": the last frame stays after the end: " + Describe(held));
    return graph;
}

// A played-through movie sought back to its start plays again; paused, it
// keeps showing one frame.
void RestartAndPause(Checks &check, int graph, int width, int height)
{
    MovieReader reader(0, 0, width, height);
    check(SeekMovieGraph(graph, 0) == 0 && PlayMovieToGraph(graph) == 0, "seek and play again");
    // Back from the last frame to an earlier one (how early depends on how
    // soon after the seek the first frame is drawn).
    std::vector<Sample> again = DrawFrames(graph, reader, 4000, [](const std::vector<Sample> &s) {
        return s.back().number >= 0 && s.back().number < kFrames - 2;
    });
    bool restarted = !again.empty() && again.back().number >= 0 && again.back().number < kFrames - 2;
    check(restarted, "sought to 0 it plays from the start again: " + Describe(again));
    PauseMovieToGraph(graph);
    check(IsMovieGraphPlaying(graph) == 0, "paused");
    std::vector<Sample> paused = DrawFrames(graph, reader, 600);
    bool same = !paused.empty() && paused.front().number >= 0;
    for (const Sample &s : paused) same = same && s.number == paused.front().number;
    check(same, "paused, the same frame stays: " + Describe(paused));
    PlayMovieToGraph(graph);
    std::vector<Sample> resumed = DrawFrames(graph, reader, 2000, [&](const std::vector<Sample> &s) {
        return s.back().number > paused.front().number;
    });
    check(!resumed.empty() && resumed.back().number > paused.front().number,
          "played again it goes on: " + Describe(resumed));
}

void CheckClosed(Checks &check, int graph)
{
    check(DeleteGraph(graph, 0) == 0, "the movie graph is deleted");
    check(GetOpenMovieCount() == 0, "no movie open after the deletion");
    check(GetMovieInterfaceCount() == 0,
          "no streaming interface held after the deletion: " + std::to_string(GetMovieInterfaceCount()));
}

bool StartWindow(bool direct3D)
{
    ChangeWindowMode(1);
    SetUse3DFlag(direct3D ? 1 : 0);
    if (InitLibrary() != 0) return false;
    SetDrawScreen(SCREEN_BACK);
    if (direct3D && !IsDirect3DInUse()) return false;
    // Movies start with an active window.
    SetForegroundWindow(GetMainWindowHandle());
    for (int i = 0; i < 100 && !GetActiveFlag(); ++i) WaitMilliseconds(10);
    return GetActiveFlag() != 0;
}

// argument: "soft FILE WIDTH HEIGHT" or "d3d FILE WIDTH HEIGHT".
CHILD_SCENARIO(movie_window_run)
{
    char renderer[8] = {}, file[64] = {};
    int width = 0, height = 0;
    if (std::sscanf(argument.c_str(), "%7s %63s %d %d", renderer, file, &width, &height) != 4) return 91;
    bool direct3D = std::string(renderer) == "d3d";
    if (!StartWindow(direct3D)) return 90;
    Checks check;
    int graph = PlayThrough(check, Fixture(file), width, height);
    if (graph != -1) {
        check(GetGraphSlot(graph)->texture == (direct3D ? 1 : 0), "the graph is a texture graph on Direct3D only");
        RestartAndPause(check, graph, width, height);
        CheckClosed(check, graph);
    }
    EndLibrary();
    return check.failures;
}

struct MovieCase {
    const char *renderer;
    const char *file;
    int width, height;
};

const MovieCase kCases[] = {
    {"soft", "count_160x120_raw.avi", 160, 120},   {"soft", "count_160x120_mjpeg.avi", 160, 120},
    {"soft", "count_320x240_raw.avi", 320, 240},   {"soft", "count_320x240_mjpeg.avi", 320, 240},
    {"d3d", "count_160x120_mjpeg.avi", 160, 120},  {"d3d", "count_320x240_raw.avi", 320, 240},
};

// Files that are no playable movie: refused with their log lines and
// nothing left open, or (the truncated AVI) played as far as it goes.
CHILD_SCENARIO(movie_bad_files_run)
{
    if (!StartWindow(false)) return 90;
    Checks check;
    check(LoadGraph(Fixture("not_a_movie.avi").c_str()) == -1, "a text file gives no graph");
    check(GetOpenMovieCount() == 0 && GetMovieInterfaceCount() == 0,
          "nothing open after the refusal: " + std::to_string(GetMovieInterfaceCount()) + " interfaces");
    check(LoadGraph("missing.avi") == -1, "a missing file gives no graph");

    int graph = LoadGraph(Fixture("truncated.avi").c_str());
    if (graph != -1) {
        MovieReader reader(0, 0, 160, 120);
        std::vector<Sample> samples = DrawFrames(graph, reader, 10000, [&](const std::vector<Sample> &) {
            return IsMovieGraphPlaying(graph) == 0;
        });
        check(IsMovieGraphPlaying(graph) == 0, "the truncated movie ends within 10 s: " + Describe(samples));
        int last = -1;
        bool rising = true;
        for (const Sample &s : samples)
            if (s.number >= 0) rising = rising && s.number >= last, last = std::max(last, s.number);
        check(rising && last >= 1, "the truncated movie plays what it has: " + Describe(samples));
        check(DeleteGraph(graph, 0) == 0, "deleted");
    }
    check(GetOpenMovieCount() == 0 && GetMovieInterfaceCount() == 0, "nothing open at the end");
    std::printf("truncated: %s\n", graph == -1 ? "refused" : "played");
    EndLibrary();
    return check.failures;
}

const char kMovieDesktop[] = "vexlo-movie";

// A window of the test's own that takes the focus from the library's.
HWND TakeFocus()
{
    WNDCLASSA type = {};
    type.lpfnWndProc = DefWindowProcA;
    type.hInstance = GetModuleHandleA(nullptr);
    type.lpszClassName = "VexloMovieFocusTaker";
    RegisterClassA(&type);
    HWND other = CreateWindowExA(0, type.lpszClassName, "focus", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100,
                                 nullptr, nullptr, type.hInstance, nullptr);
    SetForegroundWindow(other);
    for (int i = 0; i < 200 && GetActiveFlag(); ++i) {
        ProcessMessage();
        Sleep(10);
    }
    return other;
}

// Full screen (640 x 480 x 16) inside a wine virtual desktop: the focus
// goes and comes back while the movie plays. argument: "soft" or "d3d".
CHILD_SCENARIO(movie_focus_run)
{
    ChangeWindowMode(0);
    SetUse3DFlag(argument == "d3d" ? 1 : 0);
    SetScreenMode(640, 480, 16, -1);
    if (InitLibrary() != 0) return 90;
    SetDrawScreen(SCREEN_BACK);
    for (int i = 0; i < 200 && !GetActiveFlag(); ++i) WaitMilliseconds(10);
    Checks check;
    int graph = LoadGraph(Fixture("count_320x240_raw.avi").c_str());
    if (graph == -1) return 92;
    MovieReader reader(0, 0, 320, 240);
    std::vector<Sample> before = DrawFrames(graph, reader, 3000, [](const std::vector<Sample> &s) {
        return s.back().number >= 8;
    });
    check(!before.empty() && before.back().number >= 8, "it plays before the loss: " + Describe(before));
    int numberBefore = before.empty() ? 0 : before.back().number;

    HWND other = TakeFocus();
    check(!GetActiveFlag(), "the focus went");
    const MovieData *movie = GetMovieData(GetGraphSlot(graph)->movie);
    check(movie && !movie->sampleSurface && movie->playing == 1,
          "the movie's streams were given up, its playing state kept");
    check(GetMovieInterfaceCount() == 0, "no streaming interface held while the focus is away: " +
                                             std::to_string(GetMovieInterfaceCount()));
    Sleep(300);
    DestroyWindow(other);
    SetForegroundWindow(GetMainWindowHandle());
    for (int i = 0; i < 300 && (!GetActiveFlag() || GetSurfacesLostFlag()); ++i) {
        ProcessMessage();
        Sleep(10);
    }
    check(GetActiveFlag() && !GetSurfacesLostFlag(), "the focus came back and the display was rebuilt");
    movie = GetMovieData(GetGraphSlot(graph)->movie);
    check(movie && movie->sampleSurface, "the movie's streams are back");

    int afterEnd = 0;
    std::vector<Sample> after = DrawFrames(graph, reader, 6000, [&](const std::vector<Sample> &) {
        if (IsMovieGraphPlaying(graph) == 0) ++afterEnd;
        return afterEnd > 5;
    });
    std::vector<Sample> shown;
    for (const Sample &s : after)
        if (s.number >= 0) shown.push_back(s);
    check(!shown.empty() && shown.front().number >= numberBefore,
          "it goes on from where it was (" + std::to_string(numberBefore) + "): " + Describe(after));
    check(!shown.empty() && shown.back().number == kFrames - 1, "it plays on to the end: " + Describe(after));
    CheckClosed(check, graph);
    EndLibrary();
    return check.failures;
}

} // namespace

TEST(MovieGraphs, PlayInStepHoldTheEndPauseAndCloseOnBothRenderers)
{
    for (const MovieCase &c : kCases) {
        std::string argument = std::string(c.renderer) + " " + c.file + " " + std::to_string(c.width) + " " +
                               std::to_string(c.height);
        std::string dir = MakeTestDirectory(std::string("movie_") + c.renderer + "_" + c.file);
        ChildResult child = RunChildScenario("movie_window_run", dir, argument, 90000);
        ASSERT_TRUE(child.finished) << argument;
        EXPECT_EQ(0, child.exitCode) << argument << ": 90 no start, 91 bad argument, else the failed checks";
    }
}

TEST(MovieGraphs, FilesThatAreNoMovieAreRefusedWithTheirLogLines)
{
    std::string dir = MakeTestDirectory("movie_bad_files");
    ChildResult child = RunChildScenario("movie_bad_files_run", dir, "", 90000);
    ASSERT_TRUE(child.finished);
    EXPECT_EQ(0, child.exitCode) << "90: no start; else the failed checks";
    LogLines log = SplitLogLines(ReadWholeFile(dir + "AppLog.txt"));
    std::string bad = Fixture("not_a_movie.avi");
    int open = log.IndexOf("ムービーファイルオープン処理時にエラーが発生しました");
    int load = log.IndexOf("右記のグラフィックファイルのロードに失敗しました：" + bad + " ");
    EXPECT_NE(-1, open);
    EXPECT_GT(load, open) << "the load failure follows the movie's";
    EXPECT_NE(-1, log.IndexOf("グラフィックファイル missing.avi がありません"));
}

TEST(MovieGraphs, FullScreenMovieGoesOnAfterTheFocusReturns)
{
    SizeWineDesktop(kMovieDesktop, "1024x768");
    for (const char *renderer : {"soft", "d3d"}) {
        std::string dir = MakeTestDirectory(std::string("movie_focus_") + renderer);
        ChildResult child = RunChildScenario("movie_focus_run", dir, renderer, 90000, kMovieDesktop);
        ASSERT_TRUE(child.finished) << renderer;
        EXPECT_EQ(0, child.exitCode) << renderer << ": 90: no start; 92: the movie did not load; else the failed checks";
    }
}
