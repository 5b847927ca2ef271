// Textured quads of pre-transformed vertices: the ready-made corners of a
// texture tile, their placement and clipping for a draw, and the vertex
// batch they are collected in. Platform-free.
#ifndef VEXLO_D3D_QUAD_GEOMETRY_H
#define VEXLO_D3D_QUAD_GEOMETRY_H

#include <cstdint>

// One vertex as the device reads it: position, z, reciprocal w, diffuse
// ARGB, texture coordinates.
struct TexVertex {
    float x, y, z, rhw;
    uint32_t diffuse;
    float u, v;
};
static_assert(sizeof(TexVertex) == 28, "the device reads 28-byte vertices");

// A quad's corners: top-left, top-right, bottom-left, bottom-right.
enum { QUAD_TOP_LEFT, QUAD_TOP_RIGHT, QUAD_BOTTOM_LEFT, QUAD_BOTTOM_RIGHT };

// The corners of a tile at (x, y) of its graph covering width x height
// pixels from (textureX, textureY) of a texture textureWidth x textureHeight.
void MakeTileVertices(int x, int y, int width, int height, int textureX, int textureY, int textureWidth,
                      int textureHeight, TexVertex corners[4]);

// The diffuse colour of a draw: the tint's bytes (white without a tint) and
// the blend parameter as alpha while a blend mode is set.
uint32_t DrawDiffuse(int tintColour, int blendMode, int blendParameter);

// The clip edges of a draw, in screen pixels.
struct ClipEdges {
    float left, top, right, bottom;
};

// A tile placed at its natural size with its graph's top-left at
// (offsetX, offsetY) (already shifted by half a pixel), clipped against the
// edges: a corner outside an edge moves onto it and its texture coordinate
// moves with it. False when the quad has collapsed (the tile lies wholly
// outside the area).
bool PlaceTile(const TexVertex tile[4], float offsetX, float offsetY, uint32_t diffuse, const ClipEdges &edges,
               float textureWidth, float textureHeight, TexVertex out[4]);

// A tile scaled by (scaleX, scaleY) (negative mirrors that axis), its graph's
// top-left at (x1, y1), clipped against the edges. Mirroring one axis turns
// the quad over; its corners are reordered so that it still faces the
// viewer.
void PlaceScaledTile(const TexVertex tile[4], float scaleX, float scaleY, int x1, int y1, uint32_t diffuse,
                     const ClipEdges &edges, float textureWidth, float textureHeight, TexVertex out[4]);

// The four corners of a filled box.
void MakeBoxVertices(float left, float top, float right, float bottom, uint32_t diffuse, TexVertex out[4]);

// The vertex batch: quads as triangle lists of six vertices, the four
// corners followed by copies of the bottom-left and top-right corners.
const int VERTEX_BATCH_SIZE = 3000;

struct VertexBatch {
    TexVertex vertices[VERTEX_BATCH_SIZE];
    int count; // always a multiple of 6
};

// True when another quad fits in the batch.
inline bool BatchHasRoom(const VertexBatch &batch) { return batch.count + 6 <= VERTEX_BATCH_SIZE; }
// Where the next quad's four corners go.
inline TexVertex *NextQuadPlace(VertexBatch &batch) { return batch.vertices + batch.count; }
// Completes the quad written at NextQuadPlace.
void CommitQuad(VertexBatch &batch);
// Moves the four corners by (dx, dy).
void OffsetQuad(TexVertex corners[4], float dx, float dy);

#endif
