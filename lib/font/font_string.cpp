#include "font_string.h"

#include <cstring>

#include "../core/sjis.h"

namespace {

// A unit of a UTF-16 text; the text need not be aligned.
uint16_t UnitAt(const char *text, int pos)
{
    uint16_t unit = 0;
    std::memcpy(&unit, text + 2 * static_cast<long long>(pos), sizeof unit);
    return unit;
}

bool IsHighSurrogate(uint16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(uint16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Shift-JIS: one byte, or a lead byte with its trail byte. 0 ends the walk.
int NextSjisChar(const char *text, int pos, int length, FontChar *out)
{
    unsigned char lead = static_cast<unsigned char>(text[pos]);
    if (lead == 0) return 0;
    if (!IsSjisLeadByte(lead)) {
        *out = FontChar{lead, 1};
        return 1;
    }
    if (length >= 0 && pos + 1 >= length) return 0;
    unsigned char trail = static_cast<unsigned char>(text[pos + 1]);
    if (trail == 0) return 0;
    *out = FontChar{static_cast<uint16_t>(lead | trail << 8), 2};
    return 2;
}

// UTF-16: one unit, or a surrogate pair taken whole. The glyph cache is
// keyed by 16-bit codes, so a pair (and a surrogate without its partner)
// becomes the replacement character rather than two halves of nothing.
int NextUtf16Char(const char *text, int pos, int length, FontChar *out)
{
    uint16_t unit = UnitAt(text, pos);
    if (unit == 0) return 0;
    if (IsHighSurrogate(unit)) {
        if (length >= 0 && pos + 1 >= length) return 0;
        if (IsLowSurrogate(UnitAt(text, pos + 1))) {
            *out = FontChar{FONT_REPLACEMENT_CODE, 2};
            return 2;
        }
        *out = FontChar{FONT_REPLACEMENT_CODE, 1};
        return 1;
    }
    *out = FontChar{IsLowSurrogate(unit) ? FONT_REPLACEMENT_CODE : unit, 1};
    return 1;
}

} // namespace

int FontTextLength(const char *text, FontText kind)
{
    if (text == nullptr) return 0;
    if (kind == FontText::ShiftJis) return static_cast<int>(std::strlen(text));
    int n = 0;
    while (UnitAt(text, n) != 0) ++n;
    return n;
}

int BuildFontCharList(const char *text, int length, FontText kind, FontChar *list, int maxEntries, int *count)
{
    int n = 0;
    int pos = 0;
    if (text != nullptr) {
        while (n < maxEntries && (length < 0 || pos < length)) {
            int taken = kind == FontText::Utf16 ? NextUtf16Char(text, pos, length, &list[n])
                                                : NextSjisChar(text, pos, length, &list[n]);
            if (taken == 0) break;
            ++n;
            pos += taken;
        }
    }
    *count = n;
    return pos;
}

int GatherMissingGlyphs(const GlyphCache *cache, const FontChar *list, int count,
                        uint16_t *missing, int maxMissing)
{
    int limit = maxMissing < cache->capacity ? maxMissing : cache->capacity;
    int n = 0;
    for (int i = 0; i < count && n < limit; ++i) {
        uint16_t code = list[i].code;
        if (FindCachedGlyph(cache, code) != -1) continue;
        bool seen = false;
        for (int j = 0; j < n && !seen; ++j) seen = missing[j] == code;
        if (!seen) missing[n++] = code;
    }
    return n;
}
