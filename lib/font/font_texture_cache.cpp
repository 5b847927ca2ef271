// The texture mode of the glyph caches: a font's cells kept in a 16-bit
// texture graph and drawn as batched quads by the Direct3D renderer.
#include <windows.h>

#include <cstdlib>

#include "Vexlo.h"
#include "../d3d/d3d.h"
#include "../graph/graph_manage.h"
#include "font.h"
#include "font_data.h"

namespace {

// At least ten cells: the cache starts at 512 x 512 and doubles its shorter
// side until they fit.
void SizeTextureCache(FontData *font)
{
    const int cell = font->cellSize;
    int width = 512, height = 512;
    while ((width / cell) * (height / cell) < 10) {
        if (width <= height) width *= 2;
        else height *= 2;
    }
    int capacity = (width / cell) * (height / cell);
    if (capacity > GLYPH_CACHE_MAX_SLOTS) capacity = GLYPH_CACHE_MAX_SLOTS;
    font->cacheWidth = width;
    font->cacheHeight = height;
    font->rows = height / cell;
    ResetGlyphCache(&font->cache, capacity, font->rows, cell);
}

bool IsEdged(const FontData *font) { return (font->fontType & FONT_TYPE_EDGED) != 0; }

} // namespace

bool WantsTextureCache(const FontData *font)
{
    // Cells of a few thousand pixels a side would not make a graph.
    return GraphSettings().use3D && IsDirect3DInUse() && HasGlyphTextureFormats() && font->cellSize <= 1024;
}

int SetupFontTextureCache(FontData *font)
{
    if (!font->textureMode || !font->textureCacheMissing) return 0;
    const bool antialiased = (font->fontType & FONT_TYPE_ANTIALIASED) != 0;
    // Graph settings for a cache: alpha for antialiased glyphs, the key kept
    // as alpha otherwise, 16 bits, a texture that is not a draw target.
    GraphCreationSettings &settings = GraphSettings();
    const GraphCreationSettings kept = settings;
    settings.alphaChannel = antialiased ? 1 : 0;
    settings.alphaTest = antialiased ? 0 : 1;
    settings.colourDepth = 16;
    settings.use3D = 1;
    settings.drawValid = 0;
    settings.systemMemory = 0;
    const int width = IsEdged(font) ? font->cacheWidth * 2 : font->cacheWidth;
    int graph = TryCreateGraph(width, font->cacheHeight, 1, antialiased ? 1 : 0);
    settings = kept;
    if (graph < 0) return -1;
    const GraphSlot *slot = GetGraphSlot(graph);
    if (slot == nullptr || !slot->texture) {
        DeleteGraph(graph, 0);
        return -1;
    }
    font->textureCache = graph;
    SetGraphDeletedFlag(graph, &font->textureCacheMissing);
    FillGraphColor(graph, 255, 255, 255, 0);
    ResetGlyphCache(&font->cache, font->cache.capacity, font->rows, font->cellSize);
    return 0;
}

int CreateFontTextureCache(FontData *font)
{
    SizeTextureCache(font);
    font->textureMode = 1;
    font->textureCache = -1;
    font->textureCacheMissing = 1;
    if (SetupFontTextureCache(font) != 0) {
        ReleaseFontTextureCache(font);
        return -1;
    }
    const int cell = font->cellSize;
    const size_t pixels = static_cast<size_t>(IsEdged(font) ? 2 * cell : cell) * static_cast<size_t>(cell);
    font->textureWork = static_cast<uint16_t *>(std::calloc(pixels, sizeof(uint16_t)));
    if (font->textureWork == nullptr) {
        AddAppLog("文字キャッシュ処理用メモリの確保に失敗しました\n");
        ReleaseFontTextureCache(font);
        return -1;
    }
    return 0;
}

void ReleaseFontTextureCache(FontData *font)
{
    std::free(font->textureWork);
    font->textureWork = nullptr;
    if (!font->textureCacheMissing && font->textureCache != -1) DeleteGraph(font->textureCache, 0);
    font->textureCache = -1;
    font->textureCacheMissing = 1;
    font->textureMode = 0;
}
