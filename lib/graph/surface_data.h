// The DirectDraw side of the surface-data and BMP-data tables: surfaces in
// the screen's layout, their colour keys, alpha memory, locks, and their
// release and rebuilding around focus loss. Logs every failure.
#ifndef VEXLO_GRAPH_SURFACE_DATA_H
#define VEXLO_GRAPH_SURFACE_DATA_H

#include <windows.h>
#include <ddraw.h>

#include "surface_tables.h"

// Puts the DirectDraw hooks under the tables (graph management's start).
void UseDirectDrawSurfaces();

// Test seam: replaces the call that makes the off-screen surface of a
// standard entry (the device's CreateSurface); null restores it.
using SurfaceCreator = HRESULT (*)(IDirectDraw7 *device, DDSURFACEDESC2 *desc, IDirectDrawSurface7 **surface);
void SetSurfaceCreator(SurfaceCreator creator);

int AddBmpData(int width, int height, int xInGraph, int yInGraph, int owner, const BmpData *share, int xInSurface,
               int yInSurface, const uint8_t flags[6]);
int DeleteBmpData(int handle);
int SetBmpDataDeletedFlag(int handle, int *flag);

int CreateSurfaceData(int refCount, int width, int height, uint32_t colourKey, const uint8_t flags[6]);
int DeleteSurfaceData(int handle);
int CreateSurfaceOfData(int handle);
int ReleaseSurfaceOfData(int handle);
int SetSurfaceDataColourKey(int handle);
// Around focus loss: releases the surface only; the record, its alpha memory
// and a kept copy of its pixels stay.
int GiveUpSurfaceOfData(int handle);
// 0 when not lost; -1 when the surface was lost and has been restored (its
// pixels are then undefined).
int RestoreSurfaceDataIfLost(int handle);
// Tests stand in for the platform's loss of a surface: restorer answers 1
// when it found the surface lost and restored it. Null puts back the
// IsLost/Restore pair.
void SetLostSurfaceRestorer(int (*restorer)(IDirectDrawSurface7 *surface));
// Copies the surface's pixels to system memory (replacing an older copy),
// for surfaces that nothing else can refill after a loss. -1 when the
// surface is missing or lost already (an older copy then stays), or memory
// or the lock fails.
int KeepSurfaceDataPixels(int handle);
// Writes the kept copy into the surface (in the surface's layout) and frees
// the copy. 0, or -1 when there was no copy or it could not be written.
int PutBackKeptPixels(int handle);
void DropKeptPixels(int handle);
int LockSurfaceData(int handle, int *pitch, void **pixels);
int UnlockSurfaceData(int handle);
int FillSurfaceData(int handle, int r, int g, int b, int a);

#endif
