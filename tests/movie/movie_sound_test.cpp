// A movie's sound track plays by itself while the movie plays into its
// graph: the test movie's 440 Hz tone (tests/movie/make_movies.py) is found
// in the recording of the test's audio sink. Wine loses the first half
// second or so of a DirectShow graph's sound, so the test checks that the
// tone is there for most of the movie, not sample by sample.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "Vexlo.h"
#include "core/main_window.h"
#include "movie/movie.h"
#include "support/checks.h"
#include "support/child_process.h"
#include "support/recording.h"

namespace {

CHILD_SCENARIO(movie_sound_run)
{
    ChangeWindowMode(1);
    SetUse3DFlag(0);
    if (InitLibrary() != 0) return 90;
    SetDrawScreen(SCREEN_BACK);
    SetForegroundWindow(GetMainWindowHandle());
    for (int i = 0; i < 100 && !GetActiveFlag(); ++i) WaitMilliseconds(10);
    Checks check;
    int64_t from = RecordedFrames();
    std::string file = std::string(VEXLO_MOVIE_FIXTURES) + "\\count_160x120_raw.avi";
    int graph = LoadGraph(file.c_str());
    if (graph == -1) return 92;
    int start = GetMilliCount(0);
    while (ProcessMessage() == 0 && IsMovieGraphPlaying(graph) == 1 && GetMilliCount(0) - start < 8000) {
        ClearDrawScreen();
        DrawGraph(0, 0, graph, 0);
        FlipScreen();
    }
    check(IsMovieGraphPlaying(graph) == 0, "the movie ended");
    Frames heard = ReadRecordingFrom(from);
    int64_t first = 0, last = 0;
    bool found = FindSound(heard, 0, 1000, &first, &last);
    check(found, "the tone is in the recording");
    // The tone lasts 2 s; at least 1 s of it is heard.
    check(found && last - first >= RECORDING_RATE,
          "the tone lasts " + std::to_string(found ? (last - first) * 1000 / RECORDING_RATE : 0) + " ms");
    DeleteGraph(graph, 0);
    EndLibrary();
    return check.failures;
}

} // namespace

TEST(MovieSound, TheSoundTrackPlaysWithTheMovie)
{
    std::string dir = MakeTestDirectory("movie_sound");
    ChildResult child = RunChildScenario("movie_sound_run", dir, "", 90000);
    ASSERT_TRUE(child.finished);
    EXPECT_EQ(0, child.exitCode) << "90: no start; 92: the movie did not load; else the failed checks";
    EXPECT_EQ(std::string::npos, ReadWholeFile(dir + "AppLog.txt").find("デフォルトサウンドレンダラを追加できませんでした"))
        << "the sound renderer was added";
}
