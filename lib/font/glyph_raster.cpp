// Rasterises characters into a font's bitmap glyph cache through GDI glyph
// bitmaps, writing the cache values directly: 1 ink (1 bit per pixel for
// plain fonts), 3 body and 1 edge for edged fonts, coverage 0-255 for
// antialiased ones (body and edge bytes for antialiased edged fonts).
#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "Vexlo.h"
#include "../d3d/d3d.h"
#include "../graph/graph_image.h"
#include "../graph/graph_table.h"
#include "font.h"
#include "font_data.h"

namespace {

// A cell-sized window onto the cache or the vertical work bitmap.
struct CellCanvas {
    // A cell-sized window into a bitmap: pixels and pitch describe the whole bitmap, (x0, y0) is
    // the cell's top-left in it, and size is the cell's side.
    unsigned char *pixels;
    int pitch;
    int bits;
    int x0, y0;
    int size;

    // One bit per pixel is packed most significant bit first; 16-bit values are stored low byte
    // first.
    void Set(int x, int y, int value) const
    {
        int px = x0 + x;
        unsigned char *row = pixels + static_cast<size_t>(y0 + y) * static_cast<size_t>(pitch);
        if (bits == 1) {
            // Pixel 10 lands in byte 1 under mask 0x80 >> 2 = 0x20.
            unsigned char bit = static_cast<unsigned char>(0x80 >> (px & 7));
            row[px >> 3] = static_cast<unsigned char>(value ? row[px >> 3] | bit : row[px >> 3] & ~bit);
        } else if (bits == 8) {
            row[px] = static_cast<unsigned char>(value);
        } else {
            row[px * 2] = static_cast<unsigned char>(value & 0xFF);
            row[px * 2 + 1] = static_cast<unsigned char>(value >> 8);
        }
    }
    int Get(int x, int y) const
    {
        int px = x0 + x;
        const unsigned char *row = pixels + static_cast<size_t>(y0 + y) * static_cast<size_t>(pitch);
        if (bits == 1) return (row[px >> 3] >> (7 - (px & 7))) & 1;
        if (bits == 8) return row[px];
        return row[px * 2] | row[px * 2 + 1] << 8;
    }
    void Clear() const
    {
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) Set(x, y, 0);
    }
};

// The default allocator; glyph levels rely on the block being zeroed, because FetchGlyphLevels
// writes only inside the glyph's black box.
void *AllocateZeroed(size_t bytes) { return std::calloc(bytes, 1); }
// Replaceable through SetGlyphBufferAllocator; each block is released with std::free, so a
// replacement must return memory free accepts.
void *(*g_allocateGlyphBuffer)(size_t) = AllocateZeroed;

// Zeroed memory for one glyph. Without it the character cannot be cached
// and the string cannot be drawn: the program ends.
class GlyphBuffer {
public:
    // A request of zero bytes asks for one, so a zero size is not handed on to the allocator.
    explicit GlyphBuffer(size_t bytes)
        : data_(static_cast<unsigned char *>(g_allocateGlyphBuffer(bytes != 0 ? bytes : 1)))
    {
        if (data_ == nullptr) ExitWithError("アンチエイリアス文字取得用バッファの確保に失敗しました");
    }
    ~GlyphBuffer() { std::free(data_); }
    GlyphBuffer(const GlyphBuffer &) = delete;
    GlyphBuffer &operator=(const GlyphBuffer &) = delete;
    unsigned char *Data() const { return data_; }

private:
    unsigned char *data_;
};

struct GlyphShape {
    explicit GlyphShape(int cell) : levels(static_cast<size_t>(cell) * static_cast<size_t>(cell)) {}
    int width = 0;
    // Coverage 0-16 over the cell, zero where the character has no ink.
    GlyphBuffer levels;
};

// The four direct neighbours; both edge passes grow outlines one pixel sideways and vertically,
// never diagonally.
const int NEIGHBOURS[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};

bool IsDoubleByte(int code) { return (code & 0xFF00) != 0; }

// The character code GDI takes: the unit of a UTF-16 font; lead * 256 +
// trail for a Shift-JIS double-byte one.
UINT GdiCode(int code, FontText kind)
{
    // Shift-JIS codes keep the lead byte low, so the bytes are swapped: 0xA082 (lead 0x82) becomes
    // 0x82A0.
    if (kind == FontText::Utf16 || !IsDoubleByte(code)) return static_cast<UINT>(code);
    return static_cast<UINT>((code & 0xFF) << 8 | code >> 8);
}

SIZE TextExtentOf(HDC dc, int code, FontText kind)
{
    SIZE extent{0, 0};
    if (kind == FontText::Utf16) {
        const WCHAR unit = static_cast<WCHAR>(code);
        GetTextExtentPoint32W(dc, &unit, 1, &extent);
    } else {
        // The lead byte is the low byte, so it comes first; a single-byte code passes only one
        // byte.
        const char bytes[2] = {static_cast<char>(code & 0xFF), static_cast<char>(code >> 8)};
        GetTextExtentPoint32A(dc, bytes, IsDoubleByte(code) ? 2 : 1, &extent);
    }
    return extent;
}

DWORD GlyphOutlineOf(HDC dc, int code, FontText kind, UINT format, GLYPHMETRICS *metrics, DWORD bytes,
                     void *buffer)
{
    const MAT2 identity = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    const UINT gdiCode = GdiCode(code, kind);
    DWORD result = kind == FontText::Utf16
                       ? GetGlyphOutlineW(dc, gdiCode, format, metrics, bytes, buffer, &identity)
                       : GetGlyphOutlineA(dc, gdiCode, format, metrics, bytes, buffer, &identity);
    // A GDI failure ends the program; callers never see GDI_ERROR.
    if (result == GDI_ERROR) ExitWithError("GetGlyphOutline 関数が失敗しました");
    return result;
}

// Reads the glyph's bitmap (1 bit or 17 grey levels) into cell coverage
// levels 0-16, placed at the glyph origin plus the edge offset.
void FetchGlyphLevels(HDC dc, const FontData *font, int code, int ascent, int offset, GlyphShape *shape)
{
    const bool grey = (font->fontType & FONT_TYPE_ANTIALIASED) != 0;
    const UINT format = grey ? GGO_GRAY4_BITMAP : GGO_BITMAP;
    const FontText kind = TextKindOf(font);
    GLYPHMETRICS metrics{};
    // A call with no buffer returns the size the bitmap needs; zero means the glyph has no ink.
    DWORD bytes = GlyphOutlineOf(dc, code, kind, format, &metrics, 0, nullptr);
    shape->width = metrics.gmCellIncX;
    int cell = font->cellSize;
    int boxHeight = static_cast<int>(metrics.gmBlackBoxY);
    if (bytes == 0 || boxHeight <= 0) return;
    // GDI pads each row to four bytes, so the row pitch is the size per row rounded down to a
    // multiple of four.
    int pitch = static_cast<int>(bytes / static_cast<DWORD>(boxHeight)) & ~3;
    // Two spare zero rows, above and below, as a margin for the fetch.
    GlyphBuffer buffer(bytes + 2 * static_cast<size_t>(pitch) + 4);
    // The glyph is read one pitch into the buffer, leaving the zero row above it free.
    unsigned char *glyph = buffer.Data() + pitch;
    GlyphOutlineOf(dc, code, kind, format, &metrics, bytes, glyph);
    int left = metrics.gmptGlyphOrigin.x + offset;
    int top = ascent - metrics.gmptGlyphOrigin.y + offset;
    // For edged fonts the top stays at least one row down, so the edge above the glyph still fits
    // in the cell.
    if (offset > 0 && top < offset) top = offset;
    int boxWidth = static_cast<int>(metrics.gmBlackBoxX);
    // A row shorter than the black box would be read past its end.
    int rowBytes = grey ? boxWidth : (boxWidth + 7) / 8;
    if (pitch < rowBytes) return;
    for (int y = 0; y < boxHeight; ++y) {
        const unsigned char *row = glyph + static_cast<size_t>(y) * static_cast<size_t>(pitch);
        int ty = top + y;
        if (ty < 0 || ty >= cell) continue;
        for (int x = 0; x < boxWidth; ++x) {
            int tx = left + x;
            if (tx < 0 || tx >= cell) continue;
            // Grey bitmaps already hold levels 0-16; a set bit of a plain bitmap counts as full
            // coverage 16. Larger values are clamped to 16.
            int level = grey ? row[x] : ((row[x >> 3] >> (7 - (x & 7))) & 1) * 16;
            shape->levels.Data()[static_cast<size_t>(ty) * static_cast<size_t>(cell) + static_cast<size_t>(tx)] =
                static_cast<unsigned char>(level > 16 ? 16 : level);
        }
    }
}

int Level(const GlyphShape &shape, int cell, int x, int y)
{
    // Pixels outside the cell read as empty, so neighbour lookups at the border need no checks of
    // their own.
    if (x < 0 || y < 0 || x >= cell || y >= cell) return 0;
    return shape.levels.Data()[static_cast<size_t>(y) * static_cast<size_t>(cell) + static_cast<size_t>(x)];
}

// Writes the levels as cache values, with the edge of edged fonts.
void WriteGlyph(const FontData *font, const GlyphShape &shape, const CellCanvas &canvas)
{
    const int cell = font->cellSize;
    const bool edged = (font->fontType & FONT_TYPE_EDGED) != 0;
    const bool grey = (font->fontType & FONT_TYPE_ANTIALIASED) != 0;
    for (int y = 0; y < cell; ++y) {
        for (int x = 0; x < cell; ++x) {
            int g = Level(shape, cell, x, y);
            int value = 0;
            if (!grey) {
                // Plain fonts write 1 for ink. Edged fonts write 3, setting the body bit 1 and the
                // bit 0 that the pass below also gives the edge.
                value = g ? (edged ? 3 : 1) : 0;
            } else {
                // Levels 1-16 become coverage 15-255: level 8 gives 127 and level 16 gives 255.
                value = g ? 16 * g - 1 : 0;
                // The edge byte goes above the body byte of this 16-bit value. A fully covered
                // pixel gets no edge byte, because the body hides it.
                if (edged && g < 16) {
                    // The strongest neighbour's coverage makes the edge.
                    int e = 0;
                    for (const auto &d : NEIGHBOURS) {
                        int n = Level(shape, cell, x + d[0], y + d[1]);
                        if (n > e) e = n;
                    }
                    if (e) value |= (16 * e - 1) << 8;
                }
            }
            canvas.Set(x, y, value);
        }
    }
    // Edge bits go only onto the four neighbours; neighbours that are body already hold 3 and stay
    // 3.
    if (edged && !grey) {
        // Bit 0 around every body pixel (bit 1) marks the edge.
        for (int y = 0; y < cell; ++y)
            for (int x = 0; x < cell; ++x) {
                if (!(Level(shape, cell, x, y))) continue;
                for (const auto &d : NEIGHBOURS) {
                    int nx = x + d[0], ny = y + d[1];
                    if (nx < 0 || ny < 0 || nx >= cell || ny >= cell) continue;
                    canvas.Set(nx, ny, canvas.Get(nx, ny) | 1);
                }
            }
    }
}

// ---- Texture mode -------------------------------------------------------------------

// Coverage 0-16 of a glyph's body and of its edge, cell by cell.
struct TextureLevels {
    explicit TextureLevels(int cell)
        : size(cell), body(static_cast<size_t>(cell) * static_cast<size_t>(cell)),
          edge(static_cast<size_t>(cell) * static_cast<size_t>(cell))
    {
    }
    int size;
    GlyphBuffer body;
    GlyphBuffer edge;
    // Row-major coverage levels; size is the cell side shared by both buffers.
    unsigned char &Body(int x, int y) { return body.Data()[static_cast<size_t>(y) * static_cast<size_t>(size) + x]; }
    unsigned char &Edge(int x, int y) { return edge.Data()[static_cast<size_t>(y) * static_cast<size_t>(size) + x]; }
};

// The edge of edged fonts: around every inked pixel, its four neighbours;
// grey levels combine as the coverage of either.
void GrowTextureEdge(TextureLevels *levels)
{
    const int cell = levels->size;
    for (int y = 0; y < cell; ++y)
        for (int x = 0; x < cell; ++x) {
            int g = levels->Body(x, y);
            if (!g) continue;
            for (const auto &d : NEIGHBOURS) {
                int nx = x + d[0], ny = y + d[1];
                if (nx < 0 || ny < 0 || nx >= cell || ny >= cell) continue;
                unsigned char &e = levels->Edge(nx, ny);
                // The edge grows as the coverage of either shape: an edge of 0 beside a body of 8
                // becomes (256 - 16 * 8) >> 4 = 8, and an edge of 8 beside a body of 8 becomes
                // (256 - 64) >> 4 = 12.
                e = static_cast<unsigned char>((256 - (16 - e) * (16 - g)) >> 4);
            }
        }
}

// A quarter turn clockwise, as the bitmap cache turns vertical glyphs.
void TurnLevels(GlyphBuffer *levels, int cell)
{
    // A zeroed scratch cell; the turned levels are copied back over the original.
    GlyphBuffer turned(static_cast<size_t>(cell) * static_cast<size_t>(cell));
    for (int r = 0; r < cell; ++r)
        for (int i = 0; i < cell; ++i)
            turned.Data()[static_cast<size_t>(r) * cell + i] = levels->Data()[static_cast<size_t>(cell - 1 - i) * cell + r];
    std::memcpy(levels->Data(), turned.Data(), static_cast<size_t>(cell) * static_cast<size_t>(cell));
}

// The texture pixel of a coverage level: all colour bits set (the glyph is
// white, tinted when drawn), alpha from the level.
uint16_t TexturePixel(const ColorData &layout, int level)
{
    const uint32_t colour = layout.redMask | layout.greenMask | layout.blueMask;
    if (level == 0) return static_cast<uint16_t>(colour);
    // A one-bit alpha layout cannot show grades, so any coverage is opaque.
    if (layout.alphaWidth == 1) return static_cast<uint16_t>(colour | layout.alphaMask);
    // The level is placed at the top of the alpha field, less one: with four alpha bits at shift
    // 12, level 16 gives 0xF000 and level 8 gives 0x7000.
    uint32_t alpha = ((static_cast<uint32_t>(level) << (layout.alphaShift + layout.alphaWidth - 4)) - 1) & layout.alphaMask;
    return static_cast<uint16_t>(colour | alpha);
}

// The vertical work cell turned a quarter turn clockwise into the cache cell.
void TurnIntoCell(const CellCanvas &work, const CellCanvas &cell)
{
    int size = cell.size;
    for (int r = 0; r < size; ++r)
        for (int i = 0; i < size; ++i) cell.Set(i, r, work.Get(r, size - 1 - i));
}

void RasteriseOne(HDC dc, FontData *font, int code, int ascent)
{
    GlyphCache &cache = font->cache;
    // The slot is claimed before rasterising, so each path here fills an entry that is already
    // registered for the code.
    int slot = ClaimGlyphSlot(&cache, code);
    if (font->textureMode) {
        RasteriseIntoTexture(dc, font, code, ascent, slot);
        return;
    }
    int cx0 = 0, cy0 = 0;
    GlyphCellPosition(&cache, slot, &cx0, &cy0);
    const int cell = font->cellSize;
    const bool edged = (font->fontType & FONT_TYPE_EDGED) != 0;
    const bool grey = (font->fontType & FONT_TYPE_ANTIALIASED) != 0;
    // Edged glyphs sit one pixel in from the cell's edge and take two extra pixels of width and
    // height for the edge around them.
    const int offset = edged ? 1 : 0;
    const int extra = edged ? 2 : 0;
    CellCanvas target{font->cachePixels, font->cachePitch, font->bitsPerPixel, cx0, cy0, cell};
    CellCanvas work{font->verticalPixels, font->verticalPitch, font->bitsPerPixel, 0, 0, cell};
    // Vertical glyphs are drawn upright in the work bitmap and turned into the cache cell
    // afterwards.
    const CellCanvas &draw = font->vertical ? work : target;

    const FontText kind = TextKindOf(font);
    int width = 0, height = 0;
    if (IsBlankGlyph(code, kind)) {
        draw.Clear();
        if (grey) {
            // Antialiased fonts size blanks from the font size alone: the space takes half the
            // size in width and the full-width space the whole size.
            width = code == 0x20 ? font->size / 2 : font->size;
            height = font->size;
        } else {
            SIZE extent = TextExtentOf(dc, code, kind);
            width = extent.cx;
            height = extent.cy;
        }
    } else {
        GlyphShape shape(cell);
        FetchGlyphLevels(dc, font, code, ascent, offset, &shape);
        WriteGlyph(font, shape, draw);
        if (grey) {
            // A wider advance is cut to the cell less the edge: in a cell of 20 an edged glyph
            // advancing 25 is stored as 18 + 2 = 20 wide.
            width = shape.width > cell ? cell - extra : shape.width;
            height = cell - extra;
        } else {
            SIZE extent = TextExtentOf(dc, code, kind);
            width = extent.cx;
            height = extent.cy;
        }
    }
    // After the turn the width and height swap, matching the turned cell.
    if (font->vertical) {
        TurnIntoCell(work, target);
        int swap = width;
        width = height;
        height = swap;
    }
    // The extra edge pixels are added back, so a slot's size covers glyph and edge together.
    cache.slots[slot].width = width + extra;
    cache.slots[slot].height = height + extra;
}

} // namespace

void RasteriseIntoTexture(HDC dc, FontData *font, int code, int ascent, int slot)
{
    GlyphCache &cache = font->cache;
    int cx0 = 0, cy0 = 0;
    GlyphCellPosition(&cache, slot, &cx0, &cy0);
    const int cell = font->cellSize;
    const bool edged = (font->fontType & FONT_TYPE_EDGED) != 0;
    const bool grey = (font->fontType & FONT_TYPE_ANTIALIASED) != 0;
    const int extra = edged ? 2 : 0;
    const FontText kind = TextKindOf(font);
    TextureLevels levels(cell);
    int width = 0, height = 0;
    if (IsBlankGlyph(code, kind)) {
        // Blanks store no pixels; the edge allowance is taken off the height here and added back
        // below, so the slot is size pixels high.
        width = code == 0x20 ? font->size / 2 : font->size;
        height = font->size - extra;
    } else {
        GlyphShape shape(cell);
        FetchGlyphLevels(dc, font, code, ascent, edged ? 1 : 0, &shape);
        std::memcpy(levels.body.Data(), shape.levels.Data(), static_cast<size_t>(cell) * static_cast<size_t>(cell));
        if (edged) GrowTextureEdge(&levels);
        width = shape.width > cell ? cell - extra : shape.width;
        height = cell - extra;
    }
    if (font->vertical) {
        TurnLevels(&levels.body, cell);
        TurnLevels(&levels.edge, cell);
        int swap = width;
        width = height;
        height = swap;
    }
    // The slot's size is recorded before the upload, so the run still advances when nothing can be
    // uploaded.
    cache.slots[slot].width = width + extra;
    cache.slots[slot].height = height + extra;

    const ColorData *layout = GlyphTextureLayout(grey ? 1 : 0);
    GraphSlot *graph = GetGraphSlot(font->textureCache);
    if (layout == nullptr || graph == nullptr || font->textureWork == nullptr) return;
    // Edged fonts stage body and edge side by side in the work buffer, cell pixels each.
    const int workWidth = edged ? 2 * cell : cell;
    for (int y = 0; y < cell; ++y)
        for (int x = 0; x < cell; ++x) {
            uint16_t *row = font->textureWork + static_cast<size_t>(y) * static_cast<size_t>(workWidth);
            row[x] = TexturePixel(*layout, levels.Body(x, y));
            if (edged) row[cell + x] = TexturePixel(*layout, levels.Edge(x, y));
        }
    // The work image's pitch is in bytes: two per 16-bit pixel.
    GraphImage work = {*layout, workWidth, cell, workWidth * 2, font->textureWork};
    UploadImageRectToGraph(graph, &work, ImageRect{0, 0, cell, cell}, cx0, cy0);
    // The edge goes into the right half of the texture, which is twice as wide for edged fonts, at
    // the same offset as the body.
    if (edged) UploadImageRectToGraph(graph, &work, ImageRect{cell, 0, 2 * cell, cell}, cx0 + font->cacheWidth, cy0);
}

void SetGlyphBufferAllocator(void *(*allocate)(size_t bytes))
{
    // Null puts back the zeroing default.
    g_allocateGlyphBuffer = allocate != nullptr ? allocate : AllocateZeroed;
}

FontCacheSlot *CacheFontGlyphs(int count, const uint16_t *codes, int fontHandle)
{
    if (!IsFontDeviceReady()) return nullptr;
    FontData *font = FindFontData(fontHandle);
    // A bitmap-mode font needs its cache pixels; a count of zero or less caches nothing and
    // returns null.
    if (font == nullptr || (!font->textureMode && font->cachePixels == nullptr) || count <= 0) return nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    if (dc == nullptr) ExitWithError("テキストキャッシュサーフェスのＤＣの取得に失敗しました");
    // Texture mode fetches glyph bitmaps only: no cache bitmap to select.
    HGDIOBJ oldBitmap = font->textureMode ? nullptr : SelectObject(dc, font->bitmap);
    HGDIOBJ oldFont = SelectObject(dc, font->font);
    if ((!font->textureMode && oldBitmap == nullptr) || oldFont == nullptr) {
        DeleteDC(dc);
        ExitWithError("テキストキャッシュサーフェスのＤＣの取得に失敗しました");
    }
    TEXTMETRICA metrics{};
    GetTextMetricsA(dc, &metrics);
    // Only the slot of the last code is returned; it is looked up again after each rasterisation.
    int last = -1;
    for (int i = 0; i < count; ++i) {
        RasteriseOne(dc, font, codes[i], metrics.tmAscent);
        last = FindCachedGlyph(&font->cache, codes[i]);
    }
    SelectObject(dc, oldFont);
    if (oldBitmap != nullptr) SelectObject(dc, oldBitmap);
    DeleteDC(dc);
    return last >= 0 ? &font->cache.slots[last] : nullptr;
}

int PrepareFontString(int fontHandle, const char *text, int length, FontChar *list, int *count)
{
    *count = 0;
    FontData *font = FindFontData(fontHandle);
    if (font == nullptr) return -1;
    // list must hold FONT_STRING_LIST_SIZE entries. The consumed length is returned so that a
    // caller can go on from there when the list filled before the text ended.
    int consumed = BuildFontCharList(text, length, TextKindOf(font), list, FONT_STRING_LIST_SIZE, count);
    uint16_t missing[FONT_MISSING_LIST_SIZE];
    // At most FONT_MISSING_LIST_SIZE new codes are rasterised per call.
    int n = GatherMissingGlyphs(&font->cache, list, *count, missing, FONT_MISSING_LIST_SIZE);
    if (n > 0) CacheFontGlyphs(n, missing, fontHandle);
    return consumed;
}

int GetFontCacheView(int fontHandle, FontCacheView *view)
{
    const FontData *font = FindFontData(fontHandle);
    if (font == nullptr) return -1;
    *view = FontCacheView{font->cachePixels, font->cachePitch, font->bitsPerPixel, font->cellSize,
                          font->fontType, font->vertical, &font->cache};
    return 0;
}
