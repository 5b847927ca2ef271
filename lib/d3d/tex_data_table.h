// The table of texture tiles (TexData handles) and its limit. Platform-free.
#ifndef VEXLO_D3D_TEX_DATA_TABLE_H
#define VEXLO_D3D_TEX_DATA_TABLE_H

#include "../graph/handle_table.h"

const int TEX_DATA_CAPACITY = 65535;

// The one table of texture tiles; the records are the renderer's.
HandleTable &TexDataTable();
// The log line of a tile refused because the table is full.
extern const char *const kTexDataTableFull;
// The log line refusing one more tile, or null while the table has room.
// Asked before a tile's texture is made, so that a full table costs no
// surface.
const char *RefuseTexData(const HandleTable &table);

#endif
