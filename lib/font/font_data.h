// A font's record: the GDI font, its metrics and its glyph cache bitmap.
// Internal to the font module.
#ifndef VEXLO_FONT_FONT_DATA_H
#define VEXLO_FONT_FONT_DATA_H

#include <windows.h>

#include <cstdint>

#include "font_string.h"
#include "glyph_cache.h"

const int FONT_TABLE_SIZE = 40;
const int FONT_TYPE_EDGED = 1;
const int FONT_TYPE_ANTIALIASED = 2;
// The character-set index whose fonts take their strings as UTF-16 units.
const int FONT_CHARSET_UTF16 = 2;

struct FontData {
    int checkNumber;
    int *deletedFlag;
    GlyphCache cache;
    // Bitmap cache: a top-down DIB section (or, for vertical fonts, separate
    // memory, the DIB then being one cell used to draw before turning).
    HBITMAP bitmap;
    unsigned char *cachePixels;
    unsigned char *verticalPixels;
    int cachePitch;
    int verticalPitch;
    HPALETTE palette;
    LOGPALETTE *paletteMemory;
    int bitsPerPixel;
    char faceName[256];
    int thickness;
    int size;
    int cellSize;
    HFONT font;
    int fontType;
    int charsetIndex;
    int cacheWidth;
    int cacheHeight;
    int rows;
    int vertical;
    // Texture mode: the cells live in a 16-bit texture graph (bodies in its
    // left half, the edges of edged fonts at the same places in its right
    // half) and are drawn as batched quads through Direct3D. The work image
    // is one cell (two side by side for edged fonts) in the texture's
    // format, written per glyph and copied into the graph.
    int textureMode;
    int textureCache;
    int textureCacheMissing;
    uint16_t *textureWork;
    // The screen-sized BMP-data entry strings are drawn into first when they
    // cannot go straight to the target (antialiased fonts, targets with
    // alpha); made on first use, and marked missing when deleted.
    int drawScreen;
    int drawScreenMissing;
};

// How the font reads its strings.
inline FontText TextKindOf(const FontData *font)
{
    return font->charsetIndex == FONT_CHARSET_UTF16 ? FontText::Utf16 : FontText::ShiftJis;
}

// The record of a valid font handle, else null.
FontData *FindFontData(int fontHandle);

// 1 while fonts can be made and filled: the display device exists (or the
// test seam says so).
int IsFontDeviceReady();

// Makes the bitmap cache of a measured font (cellSize, fontType and vertical
// set): -1 after logging the failure.
int CreateFontBitmapCache(FontData *font);
void ReleaseFontBitmapCache(FontData *font);

// Deletes the font draw screen unless it is already gone.
void ReleaseFontDrawScreen(FontData *font);

// Texture mode is taken when Direct3D draws graphs and offers the 16-bit
// 4:4:4:4 and 1:5:5:5 texture formats.
bool WantsTextureCache(const FontData *font);
// Sizes the texture cache of a measured font, makes its graph and work
// image: -1 (nothing kept) when the graph cannot be made.
int CreateFontTextureCache(FontData *font);
void ReleaseFontTextureCache(FontData *font);
// Makes the texture cache graph again when it was deleted (its cells then
// start empty); 0 or -1.
int SetupFontTextureCache(FontData *font);
// Rasterises one character into its cell of the texture cache; the size of
// the slot is stored as for the bitmap cache.
void RasteriseIntoTexture(HDC dc, FontData *font, int code, int ascent, int slot);

#endif
