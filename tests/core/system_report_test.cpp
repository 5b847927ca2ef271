/*
 * Runs the library's system report in a child process with a probed DirectX version and a message
 * box replaced by writers to files, then checks what the child left. The version is given to the
 * child as a hex string. report_with_directx installs the probe and the box recorder, starts the
 * log, writes the report and exits 0 only when GetVersionCodes agrees. RunReport collects the exit
 * code, the recorded box text and the log lines. Versions below 7 must end the child with -1 after
 * a box, and version 8.1 must log the report's first lines in order. The last test drives
 * ExpectReportStart itself through gtest-spi to show that a short report fails at the first
 * missing line.
 */
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "Vexlo.h"
#include "core/app_log.h"
#include "core/library.h"
#include "core/system_report.h"
#include "support/child_process.h"
#include "support/log_lines.h"

namespace {

void RecordMessageBox(const char *caption, const char *text)
{
    // The file name is relative, so it lands in the child's directory, where RunReport reads it
    // back.
    FILE *file = std::fopen("messagebox.txt", "wb");
    if (!file) return;
    std::fprintf(file, "%s|%s", caption, text);
    std::fclose(file);
}

int g_probedVersion;
int ProbedVersion() { return g_probedVersion; }

CHILD_SCENARIO(report_with_directx)
{
    // The argument is read as hex: "80100" gives 0x80100, and "0" gives 0.
    g_probedVersion = std::stoi(argument, nullptr, 16);
    SetDirectXProbe(ProbedVersion);
    SetErrorMessageBox(RecordMessageBox);
    RecordStartDirectory();
    StartAppLog();
    WriteSystemReport();
    int library = 0, directX = 0;
    GetVersionCodes(&library, &directX, nullptr);
    return library == 0x216E && directX == g_probedVersion ? 0 : 1;
}

struct ReportRun {
    ChildResult child;
    std::string messageBox;
    LogLines log;
};

ReportRun RunReport(const char *version)
{
    std::string dir = MakeTestDirectory("report");
    ReportRun run;
    run.child = RunChildScenario("report_with_directx", dir, version);
    // When no box was shown, the file is not written, and the test at the end expects an empty
    // text for it.
    run.messageBox = ReadWholeFile(dir + "messagebox.txt");
    run.log = SplitLogLines(ReadWholeFile(dir + "AppLog.txt"));
    return run;
}

TEST(SystemReport, BelowDirectX7EndsTheProgramAfterAMessageBox)
{
    struct Case { const char *version; const char *text; } cases[] = {
        {"0", "エラー|DirectX がインストールされていないのでここで終了します"},
        {"60100", "エラー|DirectX バージョン 7 以前なのでソフトを起動することが出来ません"},
    };
    for (const Case &c : cases) {
        ReportRun run = RunReport(c.version);
        ASSERT_TRUE(run.child.finished);
        // An exit code of -1 with the box text shows the library ended the program itself, rather
        // than the scenario returning.
        EXPECT_EQ(-1, run.child.exitCode) << c.version;
        EXPECT_EQ(c.text, run.messageBox) << c.version;
    }
}

// The first lines of the report, each compared whole or by its beginning.
struct ReportLine {
    const char *text;
    bool wholeLine;
};
const ReportLine kReportStart[] = {
    {"システムの情報を出力します", true},
    {"\tＶｅｘｌｏライブラリ Ver2.16e", true},
    {"\tＯＳ  Windows", false},
    {"\tＤｉｒｅｃｔＸ　Ver8.1以上", true},
    {"\tＣＰＵ動作速度：", false},
};

// A report cut short fails once, naming the first line that is missing.
void ExpectReportStart(const std::vector<std::string> &lines)
{
    for (size_t i = 0; i < sizeof kReportStart / sizeof kReportStart[0]; ++i) {
        const ReportLine &expected = kReportStart[i];
        // A short log stops the check at its first missing line, so one failure names that line
        // instead of one failure for each line.
        if (i >= lines.size()) {
            ADD_FAILURE() << "the log ends before report line " << i << ": " << expected.text;
            return;
        }
        if (expected.wholeLine)
            EXPECT_EQ(expected.text, lines[i]) << "report line " << i;
        else
            EXPECT_EQ(0u, lines[i].rfind(expected.text, 0)) << "report line " << i << ": " << lines[i];
    }
}

TEST(SystemReport, LogsVersionsAndTheProcessorAndGoesOnWithDirectX7)
{
    ReportRun run = RunReport("80100");
    ASSERT_TRUE(run.child.finished);
    EXPECT_EQ(0, run.child.exitCode);
    EXPECT_EQ("", run.messageBox);
    ExpectReportStart(run.log.lines);
    // The build check is only made when the OS line exists, since ExpectReportStart has already
    // reported a shorter log.
    if (run.log.lines.size() > 2) {
        EXPECT_NE(std::string::npos, run.log.lines[2].find(" ( Build ")) << run.log.lines[2];
    }
    EXPECT_TRUE(run.log.Contains("\tＭＭＸ命令を使用します"));
    EXPECT_TRUE(run.log.allStamped);
}

std::vector<std::string> g_shortReport;

TEST(SystemReport, AReportCutShortFailsWithTheMissingLines)
{
    g_shortReport = {"システムの情報を出力します", "\tＶｅｘｌｏライブラリ Ver2.16e", "\tＯＳ  Windows ( Build 1 )",
                     "\tＤｉｒｅｃｔＸ　Ver8.1以上"};
    // Four lines hold indexes 0 to 3, so index 4 is the first missing line; after pop_back it is
    // index 3.
    EXPECT_NONFATAL_FAILURE(ExpectReportStart(g_shortReport), "the log ends before report line 4");
    g_shortReport.pop_back();
    EXPECT_NONFATAL_FAILURE(ExpectReportStart(g_shortReport), "the log ends before report line 3");
}

} // namespace
