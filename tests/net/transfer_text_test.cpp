// Progress texts of transfers: byte counts in k, M and G with one decimal,
// and durations in their two largest units, in Shift-JIS.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "net/transfer_text.h"

namespace {

// The units as Shift-JIS bytes (the library's literals are converted by
// the compiler; these are written out so that the conversion is checked too).
const std::string DAY = "\x93\xFA";           // 日
const std::string HOURS = "\x8E\x9E\x8A\xD4"; // 時間
const std::string MINUTES = "\x95\xAA";       // 分
const std::string SECONDS = "\x95\x62";       // 秒

TEST(TransferText, ByteSizeInTheLargestUnitAboveEightTenths)
{
    struct Case {
        int bytes;
        const char *text;
        int unit;
    } cases[] = {
        {1000, "1.0", 'k'},        // 0.977 rounded
        {1048576, "1.0", 'M'},
        {900000, "0.9", 'M'},      // above 0.8 MiB
        {0, "0.0", 'k'},
        {512, "0.5", 'k'},
        {838860, "819.2", 'k'},    // not above 838,860.8
        {838861, "0.8", 'M'},
        {858993459, "819.2", 'M'}, // not above 858,993,459.2
        {858993460, "0.8", 'G'},
        {INT_MAX, "2.0", 'G'},
        {-1, "0.0", 'k'},          // "-0.0" is written "0.0"
        {-51, "0.0", 'k'},
        {-52, "-0.1", 'k'},
        {INT_MIN, "-2097152.0", 'k'},
    };
    for (const Case &c : cases) {
        char text[TRANSFER_TEXT_SIZE];
        EXPECT_EQ(c.unit, FormatByteSize(c.bytes, text, sizeof text)) << c.bytes;
        EXPECT_STREQ(c.text, text) << c.bytes;
    }
    char small[3] = "??";
    EXPECT_EQ('M', FormatByteSize(900000, small, sizeof small));
    EXPECT_STREQ("0.", small);
}

TEST(TransferText, DurationShowsTheLargestUnitAndTheNextOne)
{
    const int second = 1000, minute = 60 * second, hour = 60 * minute, day = 24 * hour;
    struct Case {
        int ms;
        std::string text;
    } cases[] = {
        {125000, "2" + MINUTES + " 5" + SECONDS},
        {999, "0" + SECONDS},
        {90000000, "1" + DAY + " 1" + HOURS + " "},          // days and hours only
        {0, "0" + SECONDS},
        {59 * second + 999, "59" + SECONDS},
        {minute, "1" + MINUTES + " 0" + SECONDS},
        {2 * hour + 5 * minute + 30 * second, "2" + HOURS + " 5" + MINUTES + " "},
        {hour + 30 * second, "1" + HOURS + " "},             // no minutes: the hours alone
        {day + 5 * minute, "1" + DAY + " "},                 // no hours: the days alone
        {INT_MAX, "24" + DAY + " 20" + HOURS + " "},
        {-1500, "-1" + SECONDS},
    };
    for (const Case &c : cases) {
        char text[TRANSFER_TEXT_SIZE];
        EXPECT_EQ(0, FormatDuration(c.ms, text, sizeof text)) << c.ms;
        EXPECT_EQ(c.text, std::string(text)) << c.ms;
    }
}

TEST(TransferText, ACutDurationKeepsDoubleByteCharactersWhole)
{
    struct Case {
        int size;
        std::string text;
    } cases[] = {{1, ""}, {2, "2"}, {3, "2"}, {4, "2" + MINUTES}, {5, "2" + MINUTES + " "}};
    for (const Case &c : cases) {
        char text[8] = "???????";
        FormatDuration(125000, text, c.size);
        EXPECT_EQ(c.text, std::string(text)) << c.size;
    }
}

} // namespace
