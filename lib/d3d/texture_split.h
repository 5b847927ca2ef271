// How a graph is cut into power-of-two texture tiles. Platform-free.
#ifndef VEXLO_D3D_TEXTURE_SPLIT_H
#define VEXLO_D3D_TEXTURE_SPLIT_H

// The device's texture limits as the split sees them.
struct TextureLimits {
    int screenWidth;   // the texture lengths start from the screen's width
    int minimumSize;   // at least 32
    int maximumSize;   // the device's maximum (256 when it reports none)
    int squareOnly;    // the device takes square textures only
};

// The smaller of the device's reported minimum width and height, raised to
// 32; the smaller of its maximum width and height, 256 when that is 0.
int EffectiveMinimumTextureSize(int minWidth, int minHeight);
int EffectiveMaximumTextureSize(int maxWidth, int maxHeight);

const int TEXTURE_SPLIT_LIMIT = 32; // pieces along one axis, far above any real need

// The texture lengths along one axis of a graph of the given length, largest
// first: about a quarter of a texture at most is wasted at the far end.
// Returns the number of pieces written to lengths (0 for a length below 1).
int ComputeTextureSplit(int length, const TextureLimits &limits, int lengths[TEXTURE_SPLIT_LIMIT]);

// One tile of a graph: where it sits in the graph, its texture's size, and
// how much of the graph it covers.
struct TextureTile {
    int x, y;
    int textureWidth, textureHeight;
    int width, height;
};

const int TEXTURE_TILE_LIMIT = 64; // a graph holds at most this many pieces

// The tile grid of a graph: the width pieces by the height pieces, row by
// row from the top. Square-only devices get every oblong tile cut into
// squares of its smaller side; the squares after the first follow to the
// right (wide tiles) or below (tall ones) and are appended after all tiles.
// Tiles lying wholly outside the graph are dropped. Returns the tile count,
// or -1 when the graph needs more than TEXTURE_TILE_LIMIT tiles.
int ComputeTextureTiles(int graphWidth, int graphHeight, const TextureLimits &limits,
                        TextureTile tiles[TEXTURE_TILE_LIMIT]);

#endif
