// A string turned into the list of characters a draw walks, and the list of
// characters still to be rasterised into the glyph cache. Platform-free.
//
// A font reads its strings one of two ways: as Shift-JIS bytes (a character
// is one byte, or a lead byte and its trail byte), or, for fonts of the
// UTF-16 character set, as 16-bit UTF-16 units in the machine's (little-
// endian) order, ending with a zero unit. Positions and lengths count bytes
// in the first case and units in the second.
#ifndef VEXLO_FONT_FONT_STRING_H
#define VEXLO_FONT_FONT_STRING_H

#include <cstdint>

#include "glyph_cache.h"

const int FONT_STRING_LIST_SIZE = 512;
const int FONT_MISSING_LIST_SIZE = 256;

// How a font's strings are read.
enum class FontText { ShiftJis, Utf16 };

// The code a UTF-16 character outside the 16-bit range (a surrogate pair)
// or a lone surrogate is cached and drawn as: the replacement character.
const uint16_t FONT_REPLACEMENT_CODE = 0xFFFD;

struct FontChar {
    uint16_t code;  // Shift-JIS: a byte, or a double-byte character's bytes
                    // little-endian; UTF-16: the unit
    uint8_t units;  // bytes or 16-bit units the character takes: 1 or 2
};

// The length of text in bytes or units, up to its end mark; 0 for null.
int FontTextLength(const char *text, FontText kind);
// True for null and for a text whose first character is its end mark.
inline bool IsEmptyFontText(const char *text, FontText kind)
{
    return text == nullptr || (text[0] == '\0' && (kind == FontText::ShiftJis || text[1] == '\0'));
}
// The text from position pos (bytes or units) on.
inline const char *FontTextAt(const char *text, int pos, FontText kind)
{
    return text + (kind == FontText::Utf16 ? 2 * static_cast<long long>(pos) : pos);
}

// Fills list (at most maxEntries) from text, reading at most length bytes or
// units (-1: up to the end mark). A character is never split: a lead byte
// whose trail byte lies past the end or is NUL, or a high surrogate whose
// low surrogate lies past length, ends the walk. Returns the bytes or units
// consumed; *count receives the entries written.
int BuildFontCharList(const char *text, int length, FontText kind, FontChar *list, int maxEntries, int *count);

// Codes of the list not cached yet, each once, at most maxMissing and at
// most the cache's capacity. The number written.
int GatherMissingGlyphs(const GlyphCache *cache, const FontChar *list, int count,
                        uint16_t *missing, int maxMissing);

// The codes that advance without drawing: the space and the full-width
// space (0x4081 in Shift-JIS, U+3000 in UTF-16).
inline int FullWidthSpaceCode(FontText kind) { return kind == FontText::Utf16 ? 0x3000 : 0x4081; }
inline bool IsBlankGlyph(int code, FontText kind) { return code == 0x20 || code == FullWidthSpaceCode(kind); }

#endif
