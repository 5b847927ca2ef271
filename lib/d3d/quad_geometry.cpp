// Textured quads: tile corners, placement, clipping and the vertex batch.
#include "quad_geometry.h"

#include <utility>

#include "../Vexlo.h"

// Texture coordinates are texel offsets divided by the texture's size, and the tile covers as many
// texels as pixels. For example, textureX 64, width 64 and textureWidth 256 give u0 0.25 and u1
// 0.5. Each corner gets z 0, rhw 1 and white diffuse.
void MakeTileVertices(int x, int y, int width, int height, int textureX, int textureY, int textureWidth,
                      int textureHeight, TexVertex corners[4])
{
    const float left = static_cast<float>(x), top = static_cast<float>(y);
    const float right = static_cast<float>(x + width), bottom = static_cast<float>(y + height);
    const float tw = static_cast<float>(textureWidth), th = static_cast<float>(textureHeight);
    const float u0 = static_cast<float>(textureX) / tw, v0 = static_cast<float>(textureY) / th;
    const float u1 = static_cast<float>(textureX + width) / tw, v1 = static_cast<float>(textureY + height) / th;
    corners[QUAD_TOP_LEFT] = {left, top, 0.0f, 1.0f, 0xFFFFFFFFu, u0, v0};
    corners[QUAD_TOP_RIGHT] = {right, top, 0.0f, 1.0f, 0xFFFFFFFFu, u1, v0};
    corners[QUAD_BOTTOM_LEFT] = {left, bottom, 0.0f, 1.0f, 0xFFFFFFFFu, u0, v1};
    corners[QUAD_BOTTOM_RIGHT] = {right, bottom, 0.0f, 1.0f, 0xFFFFFFFFu, u1, v1};
}

// A tint of -1 means no tint and gives white; any other tint keeps only its low 24 bits. The blend
// parameter is clamped to 0..255, so tint 0x123456 with parameter 300 gives 0xFF123456, and with
// 128 gives 0x80123456.
uint32_t DrawDiffuse(int tintColour, int blendMode, int blendParameter)
{
    uint32_t rgb = tintColour == -1 ? 0xFFFFFFu : static_cast<uint32_t>(tintColour) & 0xFFFFFFu;
    uint32_t alpha = 255;
    if (blendMode != BLEND_NONE) {
        int parameter = blendParameter < 0 ? 0 : blendParameter > 255 ? 255 : blendParameter;
        alpha = static_cast<uint32_t>(parameter);
    }
    return alpha << 24 | rgb;
}

namespace {

// Moves a corner that lies outside the edges onto them; the texture
// coordinate moves by the same distance in texels.
void ClipCorner(TexVertex &v, const ClipEdges &edges, float textureWidth, float textureHeight)
{
    // textureWidth is the number of screen pixels per unit of u. For example, x -3 against left
    // edge 0 with width 256 adds 3/256 to u and sets x to 0.
    if (v.x < edges.left) {
        v.u += (edges.left - v.x) / textureWidth;
        v.x = edges.left;
    } else if (v.x > edges.right) {
        v.u -= (v.x - edges.right) / textureWidth;
        v.x = edges.right;
    }
    if (v.y < edges.top) {
        v.v += (edges.top - v.y) / textureHeight;
        v.y = edges.top;
    } else if (v.y > edges.bottom) {
        v.v -= (v.y - edges.bottom) / textureHeight;
        v.y = edges.bottom;
    }
}

} // namespace

bool PlaceTile(const TexVertex tile[4], float offsetX, float offsetY, uint32_t diffuse, const ClipEdges &edges,
               float textureWidth, float textureHeight, TexVertex out[4])
{
    // Each corner is clipped on its own, so a corner outside two edges moves onto both.
    for (int i = 0; i < 4; ++i) {
        out[i] = tile[i];
        out[i].diffuse = diffuse;
        out[i].x += offsetX;
        out[i].y += offsetY;
        ClipCorner(out[i], edges, textureWidth, textureHeight);
    }
    // If the tile lies wholly past one edge, opposite corners clip onto the same line. For
    // example, both x values land on edges.left, and the quad is reported empty.
    return out[QUAD_TOP_LEFT].x != out[QUAD_BOTTOM_RIGHT].x && out[QUAD_TOP_LEFT].y != out[QUAD_BOTTOM_RIGHT].y;
}

void PlaceScaledTile(const TexVertex tile[4], float scaleX, float scaleY, int x1, int y1, uint32_t diffuse,
                     const ClipEdges &edges, float textureWidth, float textureHeight, TexVertex out[4])
{
    // One screen pixel covers 1/scale texels, so dividing by the scaled size converts clipped
    // screen distance into texture coordinates. A negative scale also reverses the direction in
    // which u or v moves.
    const float scaledWidth = textureWidth * scaleX, scaledHeight = textureHeight * scaleY;
    for (int i = 0; i < 4; ++i) {
        out[i] = tile[i];
        out[i].diffuse = diffuse;
        // The half-pixel shift is applied here, because the offset that PlaceTile's callers pass
        // already includes it.
        out[i].x = out[i].x * scaleX + static_cast<float>(x1) - 0.5f;
        out[i].y = out[i].y * scaleY + static_cast<float>(y1) - 0.5f;
        ClipCorner(out[i], edges, scaledWidth, scaledHeight);
    }
    // When both axes are mirrored, the quad is turned half a circle rather than over, so its
    // winding holds and no swap is needed. There is no collapse check here, unlike PlaceTile.
    if ((scaleX < 0.0f) != (scaleY < 0.0f)) std::swap(out[QUAD_TOP_RIGHT], out[QUAD_BOTTOM_LEFT]);
}

void MakeBoxVertices(float left, float top, float right, float bottom, uint32_t diffuse, TexVertex out[4])
{
    // Texture coordinates span the whole texture, 0 to 1 on each axis.
    out[QUAD_TOP_LEFT] = {left, top, 0.0f, 1.0f, diffuse, 0.0f, 0.0f};
    out[QUAD_TOP_RIGHT] = {right, top, 0.0f, 1.0f, diffuse, 1.0f, 0.0f};
    out[QUAD_BOTTOM_LEFT] = {left, bottom, 0.0f, 1.0f, diffuse, 0.0f, 1.0f};
    out[QUAD_BOTTOM_RIGHT] = {right, bottom, 0.0f, 1.0f, diffuse, 1.0f, 1.0f};
}

// The corners must already sit at NextQuadPlace, and BatchHasRoom must hold, because two more
// vertices are written after them. For example, with count 6 the corners are at 6..9, the copies
// go to 10 and 11, and count becomes 12. This yields the triangles TL, TR, BL and BR, BL, TR.
void CommitQuad(VertexBatch &batch)
{
    TexVertex *quad = batch.vertices + batch.count;
    quad[4] = quad[QUAD_BOTTOM_LEFT];
    quad[5] = quad[QUAD_TOP_RIGHT];
    batch.count += 6;
}

// Only positions move. Texture coordinates stay the same and nothing is clipped again.
void OffsetQuad(TexVertex corners[4], float dx, float dy)
{
    for (int i = 0; i < 4; ++i) {
        corners[i].x += dx;
        corners[i].y += dy;
    }
}
