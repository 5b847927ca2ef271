// The Direct3D renderer's module state, shared by the files of lib/d3d only.
#ifndef VEXLO_D3D_D3D_STATE_H
#define VEXLO_D3D_D3D_STATE_H

#include <windows.h>
#include <ddraw.h>
#include <d3d.h>

#include "blend_state.h"
#include "quad_geometry.h"
#include "texture_formats.h"
#include "../graph/graph_table.h"
#include "../graph/surface_tables.h"

const int DEVICE_SLOT_COUNT = 10;

// One device with every state it was last sent.
struct DeviceSlot {
    int inUse;
    IDirect3DDevice7 *device;
    IDirectDrawSurface7 *creationTarget;
    IDirectDrawSurface7 *renderTarget; // null: the creation target
    DeviceBlendState blend;
    int inScene;
    int filter;         // 0 point, 1 linear
    IDirectDrawSurface7 *texture;
    int zEnable;
    int shadeMode;      // 1 flat
    int textureAddress; // 3 clamp
    int perspective;
    int lighting;
    int reapply;        // send every state again whatever is cached
    int batching;
    VertexBatch batch;
    D3DVIEWPORT7 viewport;
    int colourKeyEnable;
};

struct Direct3DState {
    IDirect3D7 *object;
    int started;
    int inUse;             // started when graph management started
    D3DDEVICEDESC7 description;
    DeviceSlot slots[DEVICE_SLOT_COUNT];
    int current;           // the slot in use, -1 for none
    TextureFormats formats;
    int minimumTextureSize, maximumTextureSize;
    DWORD textureCaps;
    DDPIXELFORMAT depthFormat;
    int endAfterDraw;       // drawing goes to the front screen: every draw ends the scene
    int targetNotRenderable; // the draw target is a system-memory surface
    RECT requestedViewport;
    int viewportApplied;
    // DrawPrimitive calls since the start (the benchmark and the tests read
    // it to see how well quads are batched).
    unsigned drawPrimitiveCalls;
};

Direct3DState &D3D();
// The current device, or null when the renderer or its device is missing.
DeviceSlot *CurrentDevice();

// Cached state setters on the current device: the state goes out only when
// it differs from the cached one (or while re-applying), after the batch.
int SetRenderTarget3D(IDirectDrawSurface7 *surface);
int SetTexture3D(IDirectDrawSurface7 *texture);
int SetColourKeyEnable3D(int enable);
int SetViewport3D(const D3DVIEWPORT7 &viewport);
// Culling is not cached: nonzero culls counter-clockwise quads.
int SetCulling3D(int on);

// A tile's corners in graph coordinates, its texture and the texture's
// size; null for an invalid tile handle.
const TexVertex *GetTexDataVertices(int texData, IDirectDrawSurface7 **texture, int *textureWidth,
                                    int *textureHeight);
// The surface-data entry of a graph's first tile, or null.
SurfaceData *FirstTileSurface(const GraphSlot *slot);

// The texture records' side of the device's loss and return.
void ReleaseAllTextureSurfaces();
void RecreateAllTextureSurfaces();
void DeleteAllTexData();

#endif
