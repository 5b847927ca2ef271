/*
 * Formats transfer sizes and durations for display. Each function composes its whole text in a
 * TRANSFER_TEXT_SIZE scratch buffer, then CopyCut copies as much as fits into the caller's buffer
 * and terminates it.
 */
#include "transfer_text.h"

#include <cstdio>
#include <cstring>

#include "core/sjis.h"

namespace {

// Copies the composed text to the caller's buffer, cut to fit.
void CopyCut(const char *composed, char *text, int size)
{
    // A size of zero or less leaves text untouched, without even a terminator.
    if (size <= 0) return;
    // The limit of size - 1 keeps one byte for the terminator written below.
    size_t length = SjisPrefixLength(composed, std::strlen(composed), static_cast<size_t>(size - 1));
    std::memcpy(text, composed, length);
    text[length] = '\0';
}

} // namespace

int FormatByteSize(int bytes, char *text, int size)
{
    const double kib = 1024.0, mib = kib * 1024.0, gib = mib * 1024.0;
    double x = bytes;
    char composed[TRANSFER_TEXT_SIZE];
    int unit = 'k';
    // The thresholds are 0.8 of each unit: 900,000 is above 0.8 MiB (838,860.8), so it prints 0.9
    // / 1,048,576 = "0.9" with 'M'.
    if (x > 0.8 * gib) {
        std::snprintf(composed, sizeof composed, "%.1f", x / gib);
        unit = 'G';
    } else if (x > 0.8 * mib) {
        std::snprintf(composed, sizeof composed, "%.1f", x / mib);
        unit = 'M';
    } else {
        std::snprintf(composed, sizeof composed, "%.1f", x / kib);
        // A small negative count rounds to "-0.0".
        if (std::strcmp(composed, "-0.0") == 0) std::strcpy(composed, "0.0");
    }
    CopyCut(composed, text, size);
    return unit;
}

int FormatDuration(int milliseconds, char *text, int size)
{
    const int day = 86400000, hour = 3600000, minute = 60000, second = 1000;
    char composed[TRANSFER_TEXT_SIZE] = "";
    size_t used = 0;
    int ms = milliseconds;
    bool days = false, hours = false;
    // snprintf returns the untruncated length, so used is clamped to the last byte; later appends
    // then write nothing, and composed stays terminated.
    auto append = [&](const char *format, int value) {
        int n = std::snprintf(composed + used, sizeof composed - used, format, value);
        if (n > 0) used += static_cast<size_t>(n);
        if (used >= sizeof composed) used = sizeof composed - 1;
    };
    if (ms >= day) {
        append("%d日 ", ms / day);
        ms %= day;
        days = true;
    }
    if (ms >= hour) {
        append("%d時間 ", ms / hour);
        ms %= hour;
        hours = true;
    }
    // Minutes are skipped once days were written: 90,061,000 ms gives "1日 1時間 ".
    if (ms >= minute && !days) {
        append("%d分 ", ms / minute);
        ms %= minute;
    }
    // Seconds appear only without days or hours: 125,000 ms gives "2分 5秒".
    if (!days && !hours) append("%d秒", ms / second);
    CopyCut(composed, text, size);
    return 0;
}
