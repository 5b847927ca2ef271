/*
 * Keeps the single texture-tile table, created on first use with a fixed capacity, and refuses new
 * tiles once it is full.
 */
#include "tex_data_table.h"

const char *const kTexDataTableFull = "３Ｄグラフィックの数が許容量を越えました。\n";

HandleTable &TexDataTable()
{
    static HandleTable table(HANDLE_KIND_TEXTURE_DATA, TEX_DATA_CAPACITY);
    return table;
}

const char *RefuseTexData(const HandleTable &table)
{
    return table.InUse() >= table.Capacity() ? kTexDataTableFull : nullptr;
}
