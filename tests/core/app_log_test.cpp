/*
 * Tests the application log through its public calls: line joining and indentation, the time-stamp
 * prefix, Shift JIS storage, the start directory, formatted lines and their cut, disabling,
 * debugger output beside another thread, and ExitWithError. Each fixture test gets a freshly
 * started log in its own directory, and Log() reads the whole log file back, so each check
 * compares exact file text. ExitWithError ends the process, so it runs as a child scenario whose
 * exit code and log file are checked from outside.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <regex>
#include <string>

#include "Vexlo.h"
#include "core/app_log.h"
#include "core/library.h"
#include "support/child_process.h"
#include "support/log_lines.h"
#include "support/started_log.h"

namespace {

// Starts the log in a fresh directory, as InitLibrary does, without the rest
// of the library.
class AppLogTest : public ::testing::Test {
protected:
    // The whole log file as it stands, read back through log_, so each check sees exactly the
    // bytes written so far.
    std::string Log() const { return log_.Text(); }

    StartedLog log_{"log"};
    // dir_ is bound to a member of log_; it works only because members are initialized in
    // declaration order and log_ comes first.
    const std::string &dir_ = log_.Dir();
};

TEST_F(AppLogTest, ContinuedTextsShareOneLineAndOnePrefix)
{
    IncLogIndent();
    IncLogIndent();
    // The result is -1 even though the text is written, so these tests judge by the file, not by
    // the result.
    EXPECT_EQ(-1, AddAppLog("first "));
    EXPECT_EQ(-1, AddAppLog("second\n"));
    DecLogIndent();
    AddAppLog("third\n");
    // The indent is taken when a line starts: "first " opened the line at two tabs and "second\n"
    // only continued it; "third" then starts a new line at one tab. Each line ends in \r\n.
    EXPECT_TRUE(std::regex_match(Log(), std::regex("[0-9]+:\t\tfirst second\r\n[0-9]+:\tthird\r\n"))) << Log();
}

TEST_F(AppLogTest, IndentationStopsAtZero)
{
    // Decrements at zero do nothing, so the single increment afterwards yields exactly one tab.
    DecLogIndent();
    DecLogIndent();
    AddAppLog("a\n");
    IncLogIndent();
    AddAppLog("b\n");
    EXPECT_TRUE(std::regex_match(Log(), std::regex("[0-9]+:a\r\n[0-9]+:\tb\r\n"))) << Log();
}

TEST_F(AppLogTest, NoTimeStampOptionDropsThePrefix)
{
    SetLogNoTimeStamp(1);
    IncLogIndent();
    AddAppLog("x\n");
    // Without the stamp a line is only its tabs, its text and \r\n.
    EXPECT_EQ("\tx\r\n", Log());
}

TEST_F(AppLogTest, TextIsStoredAsShiftJis)
{
    SetLogNoTimeStamp(1);
    AddAppLog("ソフトをエラー終了します\n");
    // The expected bytes are the Shift JIS form of the text, followed by \r\n.
    EXPECT_EQ(std::string("\x83\x5c\x83\x74\x83\x67\x82\xf0\x83\x47\x83\x89\x81\x5b\x8f\x49\x97\xb9\x82\xb5\x82\xdc\x82\xb7\r\n"),
              Log());
}

TEST_F(AppLogTest, WritesToStartDirectoryAndKeepsTheCallersDirectory)
{
    std::string elsewhere = dir_ + "elsewhere";
    CreateDirectoryA(elsewhere.c_str(), nullptr);
    // The log must not follow the current directory: the file stays where the log was started, and
    // the caller's directory is left as it was.
    SetCurrentDirectoryA(elsewhere.c_str());
    AddAppLog("from elsewhere\n");
    char now[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, now);
    EXPECT_EQ(elsewhere, std::string(now));
    EXPECT_FALSE(FileExists(elsewhere + "\\AppLog.txt"));
    EXPECT_NE(std::string::npos, Log().find("from elsewhere\r\n"));
}

TEST_F(AppLogTest, FormatWritesCompleteLinesAndCutsOverlongOnesSafely)
{
    SetLogNoTimeStamp(1);
    // The format call ends the line itself and returns -1 like AddAppLog.
    EXPECT_EQ(-1, AddAppLogFormat("メモリ総量:%.2fMB", 1.5));
    std::string wide = "a";
    for (int i = 0; i < 600; ++i) wide += "あ";
    AddAppLogFormat("%s", wide.c_str());
    std::string expected = "メモリ総量:1.50MB\r\na";
    // 'a' plus 600 two-byte characters is 1201 bytes; the line keeps 'a' and 510 of them, 1021
    // bytes, and never splits a two-byte character.
    for (int i = 0; i < 510; ++i) expected += "あ";
    EXPECT_EQ(expected + "\r\n", Log());
}

TEST_F(AppLogTest, DisabledLogTouchesNoFile)
{
    AddAppLog("kept\n");
    SetLogDisabled(1);
    // Restarting while disabled must neither truncate nor reopen the file, so "kept" survives and
    // "lost" is never written.
    StartAppLog();
    EXPECT_EQ(-1, AddAppLog("lost\n"));
    EXPECT_TRUE(std::regex_match(Log(), std::regex("[0-9]+:kept\r\n"))) << Log();
}

DWORD WINAPI WaitForStop(void *stop)
{
    return WaitForSingleObject(stop, INFINITE);
}

// Every line also goes to the debugger output: OutputDebugStringA raises an
// exception and catches it again. The thread must come back from that on its
// own thread state while other threads run (under qemu-i386, whose one
// thread-local descriptor table serves all threads, it came back on the
// thread started last and crashed; scripts/qemu-i386-thread-descriptors.s).
TEST_F(AppLogTest, LinesReachTheDebuggerOutputWhileAnotherThreadRuns)
{
    HANDLE stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE other = CreateThread(nullptr, 0, WaitForStop, stop, 0, nullptr);
    ASSERT_NE(nullptr, other);
    // Gives the other thread time to reach its wait before any log line is written.
    Sleep(100); // the other thread is set up and waiting
    DWORD self = GetCurrentThreadId();
    SetLogNoTimeStamp(1);
    AddAppLog("first\n");
    AddAppLog("second\n");
    // The thread must still be the same after the debugger-output calls.
    EXPECT_EQ(self, GetCurrentThreadId());
    EXPECT_EQ("first\r\nsecond\r\n", Log());
    SetEvent(stop);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(other, 5000));
    CloseHandle(other);
    CloseHandle(stop);
}

// Runs in a child process because ExitWithError ends the whole process.
CHILD_SCENARIO(exit_with_error)
{
    RecordStartDirectory();
    StartAppLog();
    AddAppLog("before\n");
    ExitWithError("致命的な失敗です");
}

TEST(ExitWithErrorTest, EndsTheProcessWithMinusOneAndAFinalLine)
{
    std::string dir = MakeTestDirectory("exit");
    ChildResult child = RunChildScenario("exit_with_error", dir);
    ASSERT_TRUE(child.finished);
    EXPECT_EQ(-1, child.exitCode);
    LogLines log = SplitLogLines(ReadWholeFile(dir + "AppLog.txt"));
    ASSERT_GE(log.lines.size(), 3u);
    EXPECT_EQ("before", log.lines[0]);
    EXPECT_EQ("致命的な失敗です", log.lines[1]);
    EXPECT_EQ("ソフトをエラー終了します", log.lines.back());
    // The closing line has no line break after it, yet every line still carries a stamp.
    EXPECT_FALSE(log.endsWithNewline);
    EXPECT_TRUE(log.allStamped);
}

} // namespace
