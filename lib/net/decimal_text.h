// Decimal numbers in URLs and HTTP headers, read the way atoi and scanf's
// "%d" read them but without their undefined overflow. Platform-free.
#ifndef VEXLO_NET_DECIMAL_TEXT_H
#define VEXLO_NET_DECIMAL_TEXT_H

#include <cstdint>

// Magnitude at which reading stops growing: beyond every int.
const int64_t DECIMAL_CLAMP = 10000000000LL;

inline bool IsAsciiSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Skips white space, reads an optional sign and the digits after it. true
// with the value (its magnitude clamped at DECIMAL_CLAMP) when at least one
// digit was there; false when none was. *end (when not null) gets the first
// byte after the digits, or text when there were none.
inline bool ReadDecimal(const char *text, int64_t *value, const char **end = nullptr)
{
    const char *p = text;
    while (IsAsciiSpace(*p)) ++p;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    if (*p < '0' || *p > '9') {
        if (end != nullptr) *end = text;
        return false;
    }
    int64_t magnitude = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        magnitude = magnitude * 10 + (*p - '0');
        if (magnitude > DECIMAL_CLAMP) magnitude = DECIMAL_CLAMP;
    }
    *value = negative ? -magnitude : magnitude;
    if (end != nullptr) *end = p;
    return true;
}

#endif
