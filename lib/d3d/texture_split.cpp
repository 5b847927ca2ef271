// The texture split of graphs into power-of-two tiles.
#include "texture_split.h"

#include <algorithm>

int EffectiveMinimumTextureSize(int minWidth, int minHeight)
{
    return std::max(32, std::min(minWidth, minHeight));
}

int EffectiveMaximumTextureSize(int maxWidth, int maxHeight)
{
    int size = std::min(maxWidth, maxHeight);
    return size > 0 ? size : 256;
}

namespace {

// The longest texture worth making: the power of two that covers the screen's
// width, unless the device allows less.
int LongestTexture(const TextureLimits &limits)
{
    int longest = 16;
    while (longest < limits.screenWidth && longest < (1 << 24)) longest *= 2;
    if (limits.maximumSize > 0 && limits.maximumSize < longest) longest = limits.maximumSize;
    return longest;
}

} // namespace

int ComputeTextureSplit(int length, const TextureLimits &limits, int lengths[TEXTURE_SPLIT_LIMIT])
{
    if (length < 1) return 0;
    const int longest = LongestTexture(limits);
    const int minimum = std::min(limits.minimumSize, longest);

    // The first piece: the largest halving of the longest texture below the
    // length (at least the minimum), or the longest when the length exceeds it.
    int piece = longest;
    while (piece > minimum && piece >= length) piece /= 2;

    int count = 0;
    int left = length;
    while (count < TEXTURE_SPLIT_LIMIT) {
        lengths[count++] = piece;
        left -= piece;
        if (left <= 0) break;
        // Most of another piece is needed: one texture of twice the length
        // wastes no more than two.
        if (left > piece * 3 / 4 && piece < longest) {
            lengths[count - 1] = piece * 2;
            break;
        }
        while (left < piece && piece > minimum) piece /= 2;
    }
    // Two pieces of one length (the remainder needed another texture of the
    // minimum size, or the first piece was already the longest) cost the
    // texture memory of one piece twice as long, which draws as one tile.
    if (count == 2 && lengths[0] == lengths[1] && lengths[0] * 2 <= longest) {
        lengths[0] *= 2;
        count = 1;
    }
    return left > 0 && count == TEXTURE_SPLIT_LIMIT ? 0 : count;
}

int ComputeTextureTiles(int graphWidth, int graphHeight, const TextureLimits &limits,
                        TextureTile tiles[TEXTURE_TILE_LIMIT])
{
    int widths[TEXTURE_SPLIT_LIMIT], heights[TEXTURE_SPLIT_LIMIT];
    int columns = ComputeTextureSplit(graphWidth, limits, widths);
    int rows = ComputeTextureSplit(graphHeight, limits, heights);
    if (columns == 0 || rows == 0 || columns * rows > TEXTURE_TILE_LIMIT) return -1;

    int count = 0;
    for (int row = 0, y = 0; row < rows; y += heights[row++]) {
        for (int column = 0, x = 0; column < columns; x += widths[column++]) {
            tiles[count++] = {x, y, widths[column], heights[row], 0, 0};
        }
    }

    if (limits.squareOnly) {
        const int gridTiles = count;
        for (int i = 0; i < gridTiles; ++i) {
            TextureTile &tile = tiles[i];
            if (tile.textureWidth == tile.textureHeight) continue;
            const bool wide = tile.textureWidth > tile.textureHeight;
            const int side = std::min(tile.textureWidth, tile.textureHeight);
            const int squares = std::max(tile.textureWidth, tile.textureHeight) / side;
            for (int s = 1; s < squares; ++s) {
                TextureTile square = {tile.x + (wide ? s * side : 0), tile.y + (wide ? 0 : s * side), side, side, 0, 0};
                if (square.x >= graphWidth || square.y >= graphHeight) continue; // wholly outside the graph
                if (count == TEXTURE_TILE_LIMIT) return -1;
                tiles[count++] = square;
            }
            tile.textureWidth = tile.textureHeight = side;
        }
    }

    for (int i = 0; i < count; ++i) {
        tiles[i].width = std::min(tiles[i].textureWidth, graphWidth - tiles[i].x);
        tiles[i].height = std::min(tiles[i].textureHeight, graphHeight - tiles[i].y);
    }
    return count;
}
