// The Direct3D renderer: the device and its cached states, graphs held as
// power-of-two texture tiles, and their drawing as batched textured quads.
// Everything else draws through the software renderer.
#ifndef VEXLO_D3D_D3D_H
#define VEXLO_D3D_D3D_H

#include <windows.h>
#include <ddraw.h>

#include <functional>

#include "../graph/color_data.h"
#include "../graph/graph_image.h"
#include "../graph/graph_table.h"
#include "../graph/surface_tables.h"
#include "../soft/shape_raster.h"

// ---- Device ----------------------------------------------------------------------

// Started by the screen-mode sequence once the screen surfaces exist (unless
// SetUse3DFlag(0) came before the display started); ended before they go.
// 0, or -1 when already started or a step failed (the program then draws
// through the software renderer only).
int StartDirect3D();
int EndDirect3D();
// Graph management's start: from then on the renderer counts as in use when
// it is started, and graphs are made as textures.
void BeginDirect3DUse();
int IsDirect3DInUse();
// Around a focus loss in full screen: the device and texture surfaces go,
// the tile records and cached states stay.
int ReleaseDirect3D();
int ReacquireDirect3D();

// The scene bracket and the vertex batch of the current device.
int BeginScene3D();
int EndScene3D();
int FlushVertexBatch();

// The draw area as the viewport (SetDrawArea).
void ApplyDrawAreaViewport(const RECT &area);
// The Direct3D side of SetDrawScreen and ClearDrawScreen.
int SelectDrawScreen3D(int drawScreen);
int ClearDrawScreen3D();
// The blend mode on the device (SetDrawBlendMode; BLEND_KEEP switches
// texture alpha).
int SetDeviceBlendMode(int mode, int parameter);

// ---- Textures ----------------------------------------------------------------------

// The layout of a texture format (an index of TextureFormats), or null.
const ColorData *GetTextureColorData(int formatIndex);
// The texture format a surface-data entry's flags ask for.
int ChooseTextureFormat(const SurfaceData &entry);
// Makes the texture surface of a surface-data entry (the surface-data
// table's hook for texture entries); 0 or -1.
int CreateTextureSurface(SurfaceData *entry);

// A graph's tiles: made for a new texture graph, deleted with it.
int CreateGraphTextures(GraphSlot *slot, int graph);
int DeleteGraphTextures(GraphSlot *slot);
// Copies the graph-sized rectangle at (srcX, srcY) of the image (with the
// red channel of alphaImage as alpha when given) into every tile.
int UploadGraphTextures(GraphSlot *slot, const GraphImage *image, const GraphImage *alphaImage, int srcX, int srcY);
// Copies rect of the image, already in the texture's layout or not, to
// (x, y) of the graph, into whichever tiles it covers; alpha is taken as it
// is (no colour key applied).
int UploadImageRectToGraph(GraphSlot *slot, const GraphImage *image, const ImageRect &rect, int x, int y);
// Whether the 16-bit texture formats for alpha graphs and for keyed graphs
// are 4:4:4:4 and 1:5:5:5, the forms the glyph textures are written in.
int HasGlyphTextureFormats();
// The layouts of those two formats (null while the renderer is not started).
const ColorData *GlyphTextureLayout(int antialiased);
// Copies a movie's new frame (a surface of the graph's size, in its own
// pixel format) into the graph's tiles; 0, or -1 when the frame cannot be
// read.
int RefreshTexturesFromMovie(IDirectDrawSurface7 *frame, GraphSlot *slot);
// The surface-data handle behind a tile, or -1.
int GetTexDataSurface(int texData);
// The texture surface holding pixel (x, y) of a texture graph and the
// pixel's place in it; null when no tile holds it or its surface is gone.
IDirectDrawSurface7 *FindGraphTexturePixel(const GraphSlot *slot, int x, int y, int *textureX, int *textureY);
// The tile's texture surface that a graph target draws into, or null.
IDirectDrawSurface7 *GetGraphTargetTexture(const GraphSlot *slot);

// ---- Drawing -----------------------------------------------------------------------

int DrawGraph3D(int x, int y, GraphSlot *slot, int transFlag);
int DrawExtendGraph3D(int x1, int y1, int x2, int y2, GraphSlot *slot, int transFlag);
int DrawBox3D(int x1, int y1, int x2, int y2, int colour);
// A shape as one quad per run of pixels, under the blend settings (subtract
// by inversion); a software target goes to the software renderer.
int DrawShape3D(const ShapeParams &shape, int colour);
int FillGraphColor3D(GraphSlot *slot, int r, int g, int b, int a);
// Subtract for Direct3D, which has no such blend: the target is inverted
// under the rectangle by a white box in the subtract mode, draw() adds to
// it, and the rectangle is inverted back.
int SubtractByInversion(int x1, int y1, int x2, int y2, const std::function<int()> &draw);

#endif
