// The Direct3D renderer's platform-free decisions: the texture split and
// tile grid, texture format choice, blend-state changes, and the placement,
// clipping and batching of textured quads.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Vexlo.h"
#include "d3d/blend_state.h"
#include "d3d/quad_geometry.h"
#include "d3d/tex_data_table.h"
#include "d3d/texture_formats.h"
#include "d3d/texture_split.h"

namespace {

// ---- Texture split ------------------------------------------------------------

std::vector<int> Split(int length, int maximum = 16384, int screenWidth = 640)
{
    // The minimum piece is fixed at 32 and square-only tiling is off, so a case varies only the
    // length, the maximum and the screen width.
    TextureLimits limits = {screenWidth, 32, maximum, 0};
    int lengths[TEXTURE_SPLIT_LIMIT];
    int count = ComputeTextureSplit(length, limits, lengths);
    // Only the first count entries of lengths are filled; for a zero or negative length the test
    // below expects an empty list.
    return std::vector<int>(lengths, lengths + count);
}

// The cases pin the exact piece lists, largest first. For example, with a maximum of 256, a length
// of 2000 takes seven full pieces (1,792), and the 208 left is split as 128, 64 and 32, which
// overrun by 16. A length of 33 already needs a 64.
TEST(TextureSplit, LengthsAlongOneAxis)
{
    struct Case {
        int length, maximum;
        std::vector<int> pieces;
    } cases[] = {
        {100, 16384, {64, 32, 32}},
        {120, 16384, {128}},
        {640, 16384, {512, 128}},
        {640, 256, {256, 256, 128}},
        {32, 16384, {32}},
        {33, 16384, {64}},
        {1, 16384, {32}},
        {1024, 16384, {1024}},
        {1500, 16384, {1024, 512}},
        {2000, 256, {256, 256, 256, 256, 256, 256, 256, 128, 64, 32}},
    };
    // Each comparison covers the whole vector, so the order of the pieces is checked as well as
    // their sizes.
    for (const Case &c : cases) EXPECT_EQ(c.pieces, Split(c.length, c.maximum)) << c.length << " max " << c.maximum;
    EXPECT_TRUE(Split(0).empty());
    EXPECT_TRUE(Split(-5).empty());
}

TEST(TextureSplit, PiecesAlwaysCoverTheLength)
{
    for (int maximum : {64, 256, 2048}) {
        // With a maximum of 64 the lengths run to 1,280; with 256 and 2048 they are capped at 3000
        // to keep the loop short.
        for (int length = 1; length <= std::min(3000, maximum * 20); ++length) {
            std::vector<int> pieces = Split(length, maximum);
            int total = 0;
            for (int p : pieces) {
                // p & (p - 1) clears the lowest set bit, so it is zero only for powers of two (and
                // zero, which the check against 32 below rules out).
                EXPECT_EQ(0, p & (p - 1)) << "power of two";
                EXPECT_LE(p, maximum);
                EXPECT_GE(p, 32);
                total += p;
            }
            // ASSERT ends the test at the first failing length, so one bad split does not flood
            // the log with thousands of failures.
            ASSERT_GE(total, length) << length << " max " << maximum;
            // No piece lies wholly beyond the length.
            ASSERT_LT(total - pieces.back(), length) << length << " max " << maximum;
        }
    }
}

// The expectations show a floor of 32 on the minimum, 256 when the device reports no maxima, and
// 2048 when the two reported maxima are 16384 and 2048.
TEST(TextureSplit, DeviceLimits)
{
    EXPECT_EQ(32, EffectiveMinimumTextureSize(1, 1));
    EXPECT_EQ(64, EffectiveMinimumTextureSize(64, 128));
    EXPECT_EQ(256, EffectiveMaximumTextureSize(0, 0));
    EXPECT_EQ(2048, EffectiveMaximumTextureSize(16384, 2048));
}

// One expected tile: its place in the graph, the texture's size, and the part of that texture the
// graph's pixels cover.
struct TileCase {
    int x, y, textureWidth, textureHeight, width, height;
};

// The screen width is 640, the minimum is 32 and the maximum is 16384, as in Split; only
// squareOnly varies.
void ExpectTiles(int width, int height, int squareOnly, std::vector<TileCase> expected)
{
    TextureLimits limits = {640, 32, 16384, squareOnly};
    TextureTile tiles[TEXTURE_TILE_LIMIT];
    int count = ComputeTextureTiles(width, height, limits, tiles);
    // The count is asserted before the loop, so that expected is never indexed past its end.
    ASSERT_EQ(static_cast<int>(expected.size()), count) << width << "x" << height;
    for (int i = 0; i < count; ++i) {
        const TileCase &e = expected[static_cast<size_t>(i)];
        const TextureTile &t = tiles[i];
        EXPECT_EQ(e.x, t.x) << "tile " << i;
        EXPECT_EQ(e.y, t.y) << "tile " << i;
        EXPECT_EQ(e.textureWidth, t.textureWidth) << "tile " << i;
        EXPECT_EQ(e.textureHeight, t.textureHeight) << "tile " << i;
        EXPECT_EQ(e.width, t.width) << "tile " << i;
        EXPECT_EQ(e.height, t.height) << "tile " << i;
    }
}

// The widths split as 64, 32, 32 (covering 64, 32 and 4 columns, since 100 - 96 = 4). A height of
// 50 needs one 64-tall piece that covers 50 rows. With a height of 100, the rows repeat that split
// vertically, and tiles are listed row by row.
TEST(TextureTiles, GridRowByRowWithTheCoveredParts)
{
    ExpectTiles(100, 50, 0,
                {{0, 0, 64, 64, 64, 50}, {64, 0, 32, 64, 32, 50}, {96, 0, 32, 64, 4, 50}});
    ExpectTiles(100, 100, 0,
                {{0, 0, 64, 64, 64, 64}, {64, 0, 32, 64, 32, 64}, {96, 0, 32, 64, 4, 64},
                 {0, 64, 64, 32, 64, 32}, {64, 64, 32, 32, 32, 32}, {96, 64, 32, 32, 4, 32},
                 {0, 96, 64, 32, 64, 4}, {64, 96, 32, 32, 32, 4}, {96, 96, 32, 32, 4, 4}});
}

TEST(TextureTiles, SquareOnlyDevicesGetSquaresAppended)
{
    // 64 x 32: two squares side by side; 32 x 128: four stacked.
    ExpectTiles(64, 32, 1, {{0, 0, 32, 32, 32, 32}, {32, 0, 32, 32, 32, 32}});
    // 32 x 128 splits into a single 128-tall piece. On a square-only device it becomes four 32 x
    // 32 squares, stacked at y 0, 32, 64 and 96.
    ExpectTiles(32, 128, 1,
                {{0, 0, 32, 32, 32, 32}, {0, 32, 32, 32, 32, 32}, {0, 64, 32, 32, 32, 32}, {0, 96, 32, 32, 32, 32}});
    // The squares of the first tile come after every grid tile; a square
    // beyond the graph's edge is not made.
    ExpectTiles(100, 20, 1, {{0, 0, 32, 32, 32, 20}, {64, 0, 32, 32, 32, 20}, {96, 0, 32, 32, 4, 20},
                             {32, 0, 32, 32, 32, 20}});
    // A width of 40 needs a 64-wide piece, whose two squares sit at x 0 and 32. The second covers
    // only columns 32 to 39, a width of 8.
    ExpectTiles(40, 20, 1, {{0, 0, 32, 32, 32, 20}, {32, 0, 32, 32, 8, 20}});
}

// With a maximum of 32, 256 x 256 is an 8 x 8 grid of 64 tiles. One more column (257 wide) gives
// 72 tiles, which is refused with -1, as is a zero width.
TEST(TextureTiles, TooManyTilesAreRefused)
{
    TextureLimits limits = {640, 32, 32, 0};
    TextureTile tiles[TEXTURE_TILE_LIMIT];
    EXPECT_EQ(64, ComputeTextureTiles(256, 256, limits, tiles));
    EXPECT_EQ(-1, ComputeTextureTiles(257, 256, limits, tiles));
    EXPECT_EQ(-1, ComputeTextureTiles(0, 10, limits, tiles));
}

// The renderer's own table: 65,535 tiles fit, the 65,536th is refused with
// its log line before any texture is made for it, and a freed slot makes
// room again.
TEST(TexDataTable, The65536thTileIsRefusedWithItsLogLine)
{
    // The table is shared state. It must start empty, and it is reset at the end so that later
    // tests find it empty again.
    HandleTable &table = TexDataTable();
    ASSERT_EQ(0, table.InUse());
    ASSERT_EQ(65535, table.Capacity());
    // Every handle points at this one record; only the table's counts, handles and lookups are
    // checked.
    static int record;
    std::vector<int> handles;
    for (int i = 0; i < 65535; ++i) {
        // RefuseTexData is asked before each Add and must stay null while the table has room.
        ASSERT_EQ(nullptr, RefuseTexData(table)) << "tile " << i + 1;
        int handle = table.Add(&record);
        ASSERT_GE(handle, 0) << "tile " << i + 1;
        handles.push_back(handle);
    }
    EXPECT_EQ(HANDLE_KIND_TEXTURE_DATA, HandleKindOf(handles.back()));
    // Indices start at 0, so the 65,535th handle has index 65534.
    EXPECT_EQ(65534, HandleIndexOf(handles.back()));

    // Once the table is full, RefuseTexData returns the log line instead of null, and Add then
    // fails with -1.
    const char *refusal = RefuseTexData(table);
    ASSERT_NE(nullptr, refusal);
    EXPECT_STREQ("３Ｄグラフィックの数が許容量を越えました。\n", refusal);
    EXPECT_EQ(-1, table.Add(&record));
    EXPECT_EQ(65535, table.InUse());

    // Remove hands back the stored pointer and frees slot 100 for reuse.
    ASSERT_EQ(&record, table.Remove(handles[100]));
    EXPECT_EQ(nullptr, RefuseTexData(table));
    int again = table.Add(&record);
    // The freed slot is taken again, but the handle carries a new check number, so Find on the old
    // handle fails.
    EXPECT_EQ(100, HandleIndexOf(again));
    EXPECT_NE(handles[100], again); // a new check number: the old handle stays dead
    EXPECT_EQ(nullptr, table.Find(handles[100]));
    // The reused slot fills the table again, so the refusal returns.
    EXPECT_NE(nullptr, RefuseTexData(table));
    table.Reset();
}

// ---- Tile corners and quads -----------------------------------------------------

TEST(TileVertices, RightEdgeTileCoversItsPartOfTheTexture)
{
    TexVertex v[4];
    // The right-edge tile of the 100 x 50 grid: placed at x 96, it covers 4 x 50 of a 32 x 64
    // texture. u therefore runs to 4/32 and v to 50/64.
    MakeTileVertices(96, 0, 4, 50, 0, 0, 32, 64, v);
    EXPECT_FLOAT_EQ(96.0f, v[QUAD_TOP_LEFT].x);
    EXPECT_FLOAT_EQ(100.0f, v[QUAD_BOTTOM_RIGHT].x);
    EXPECT_FLOAT_EQ(50.0f, v[QUAD_BOTTOM_RIGHT].y);
    EXPECT_FLOAT_EQ(0.0f, v[QUAD_TOP_LEFT].u);
    EXPECT_FLOAT_EQ(4.0f / 32.0f, v[QUAD_TOP_RIGHT].u);
    EXPECT_FLOAT_EQ(50.0f / 64.0f, v[QUAD_BOTTOM_LEFT].v);
    EXPECT_FLOAT_EQ(1.0f, v[QUAD_TOP_LEFT].rhw);
    EXPECT_EQ(0xFFFFFFFFu, v[QUAD_TOP_LEFT].diffuse);
}

TEST(TileVertices, DiffuseCarriesTintAndBlendParameter)
{
    // The alpha byte carries the blend parameter in blending modes and 0xFF under BLEND_NONE; a
    // tint of -1 gives white.
    EXPECT_EQ(0xFFFFFFFFu, DrawDiffuse(-1, BLEND_NONE, 128));
    EXPECT_EQ(0x80FFFFFFu, DrawDiffuse(-1, BLEND_ALPHA, 128));
    EXPECT_EQ(0x40102030u, DrawDiffuse(0x102030, BLEND_ADD, 64));
    EXPECT_EQ(0xFF102030u, DrawDiffuse(0x102030, BLEND_NONE, 0));
}

// The whole 640 x 480 screen as the clip area.
const ClipEdges kArea = {0.0f, 0.0f, 640.0f, 480.0f};

TEST(PlaceTile, HalfPixelClipAtTheAreasEdges)
{
    TexVertex tile[4], out[4];
    MakeTileVertices(0, 0, 32, 32, 0, 0, 32, 32, tile);
    // Placed at -0.5, the top-left corner is cut to 0. u and v move in by half a texel (0.5/32),
    // and the far corner stays at 32 - 0.5 = 31.5.
    ASSERT_TRUE(PlaceTile(tile, -0.5f, -0.5f, 0xFF00FF00u, kArea, 32.0f, 32.0f, out));
    EXPECT_FLOAT_EQ(0.0f, out[QUAD_TOP_LEFT].x);
    EXPECT_FLOAT_EQ(0.0f, out[QUAD_TOP_LEFT].y);
    EXPECT_FLOAT_EQ(0.5f / 32.0f, out[QUAD_TOP_LEFT].u);
    EXPECT_FLOAT_EQ(0.5f / 32.0f, out[QUAD_TOP_LEFT].v);
    EXPECT_FLOAT_EQ(31.5f, out[QUAD_BOTTOM_RIGHT].x);
    EXPECT_FLOAT_EQ(1.0f, out[QUAD_BOTTOM_RIGHT].u);
    EXPECT_EQ(0xFF00FF00u, out[QUAD_BOTTOM_RIGHT].diffuse);

    // Cut at the right: the texture coordinate follows the corner.
    ASSERT_TRUE(PlaceTile(tile, 619.5f, 9.5f, 0xFFFFFFFFu, kArea, 32.0f, 32.0f, out));
    EXPECT_FLOAT_EQ(640.0f, out[QUAD_TOP_RIGHT].x);
    EXPECT_FLOAT_EQ(1.0f - 11.5f / 32.0f, out[QUAD_TOP_RIGHT].u);
}

TEST(PlaceTile, TilesWhollyOutsideCollapse)
{
    TexVertex tile[4], out[4];
    MakeTileVertices(0, 0, 32, 32, 0, 0, 32, 32, tile);
    EXPECT_FALSE(PlaceTile(tile, 700.0f, 10.0f, 0, kArea, 32.0f, 32.0f, out));
    EXPECT_FALSE(PlaceTile(tile, 10.0f, -40.0f, 0, kArea, 32.0f, 32.0f, out));
    // At -32.5 the right edge sits at -0.5, so the tile lies wholly outside. At -31.5 it ends at
    // 0.5 and still overlaps the area.
    EXPECT_FALSE(PlaceTile(tile, -32.5f, 10.0f, 0, kArea, 32.0f, 32.0f, out));
    EXPECT_TRUE(PlaceTile(tile, -31.5f, 10.0f, 0, kArea, 32.0f, 32.0f, out));
}

TEST(PlaceScaledTile, MirroringOneAxisReordersCornersButBothDoNot)
{
    TexVertex tile[4], out[4];
    MakeTileVertices(0, 0, 32, 32, 0, 0, 32, 32, tile);
    // Mirrored left to right: drawn from x1 = 132 leftwards to 100.
    PlaceScaledTile(tile, -1.0f, 1.0f, 132, 10, 0xFFFFFFFFu, {-0.5f, -0.5f, 639.5f, 479.5f}, 32.0f, 32.0f, out);
    EXPECT_FLOAT_EQ(131.5f, out[QUAD_TOP_LEFT].x);
    EXPECT_FLOAT_EQ(0.0f, out[QUAD_TOP_LEFT].u);
    // The second and third corners trade places.
    EXPECT_FLOAT_EQ(131.5f, out[QUAD_TOP_RIGHT].x);
    EXPECT_FLOAT_EQ(41.5f, out[QUAD_TOP_RIGHT].y);
    EXPECT_FLOAT_EQ(99.5f, out[QUAD_BOTTOM_LEFT].x);
    EXPECT_FLOAT_EQ(9.5f, out[QUAD_BOTTOM_LEFT].y);

    // With both axes mirrored, the corner order stays. The tile's top-right corner (32, 0) lands
    // at 132 - 32 - 0.5 = 99.5 and 42 - 0.5 = 41.5.
    PlaceScaledTile(tile, -1.0f, -1.0f, 132, 42, 0xFFFFFFFFu, {-0.5f, -0.5f, 639.5f, 479.5f}, 32.0f, 32.0f, out);
    EXPECT_FLOAT_EQ(99.5f, out[QUAD_TOP_RIGHT].x);
    EXPECT_FLOAT_EQ(41.5f, out[QUAD_TOP_RIGHT].y);

    // A mirrored tile cut at the left edge: u moves the other way.
    PlaceScaledTile(tile, -2.0f, 1.0f, 40, 0, 0xFFFFFFFFu, {-0.5f, -0.5f, 639.5f, 479.5f}, 32.0f, 32.0f, out);
    // x of the tile's right corner: 32 * -2 + 40 - 0.5 = -24.5, clipped to -0.5.
    EXPECT_FLOAT_EQ(-0.5f, out[QUAD_BOTTOM_LEFT].x);
    // The 24 screen pixels cut at scale 2 are 12 texels, which is 24/64 of the 32-texel tile,
    // taken off the end where u is 1.
    EXPECT_FLOAT_EQ(1.0f - 24.0f / 64.0f, out[QUAD_BOTTOM_LEFT].u);
}

TEST(VertexBatch, QuadsAreSixVerticesAndTheBatchHoldsFiveHundred)
{
    // The batch is static, so it keeps its count between runs; the count is reset to 0 at the
    // start.
    static VertexBatch batch;
    batch.count = 0;
    TexVertex box[4];
    int quads = 0;
    while (BatchHasRoom(batch)) {
        // Each quad's diffuse is its own number, so the last quad is recognisable as 499.
        MakeBoxVertices(0, 0, 1, 1, static_cast<uint32_t>(quads), box);
        TexVertex *place = NextQuadPlace(batch);
        for (int i = 0; i < 4; ++i) place[i] = box[i];
        // Committing expands the four written corners into six vertices. The checks below show
        // corners 1 and 2 repeated as vertices 5 and 4.
        CommitQuad(batch);
        ++quads;
    }
    EXPECT_EQ(500, quads);
    // 500 quads × 6 vertices = 3,000, which fills the batch exactly.
    EXPECT_EQ(VERTEX_BATCH_SIZE, batch.count);
    // The last quad (added at count 2,994): its triangles are
    // (top-left, top-right, bottom-left) and (bottom-right, bottom-left, top-right).
    const TexVertex *last = batch.vertices + 2994;
    EXPECT_EQ(499u, last[0].diffuse);
    EXPECT_FLOAT_EQ(last[2].x, last[4].x);
    EXPECT_FLOAT_EQ(last[2].y, last[4].y);
    EXPECT_FLOAT_EQ(last[1].x, last[5].x);
    EXPECT_FLOAT_EQ(last[1].y, last[5].y);
    EXPECT_FLOAT_EQ(1.0f, last[3].x);
}

// ---- Texture formats -------------------------------------------------------------

TexturePixelFormat Rgb(uint32_t bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a = 0, uint32_t extraFlags = 0)
{
    // The alpha-pixels flag is set only when an alpha mask is given, and the fourCC field stays 0.
    return {32, PIXEL_FORMAT_RGB | (a ? PIXEL_FORMAT_ALPHAPIXELS : 0u) | extraFlags, 0, bits, r, g, b, a};
}

TEST(TextureFormats, ChosenFromWhatTheDeviceLists)
{
    // Screen masks are 5:6:5. The plain 16-bit entry takes the first plain 16-bit format offered
    // unless a later one matches the screen's masks.
    TextureFormatChooser chooser(0xF800, 0x07E0, 0x001F); // a 5:6:5 screen
    chooser.Offer(Rgb(16, 0x7C00, 0x03E0, 0x001F, 0x8000));           // 1:5:5:5
    chooser.Offer(Rgb(16, 0x0F00, 0x00F0, 0x000F, 0xF000));           // 4:4:4:4
    chooser.Offer(Rgb(16, 0x7C00, 0x03E0, 0x001F));                    // x:5:5:5, first plain 16
    chooser.Offer(Rgb(16, 0xF800, 0x07E0, 0x001F));                    // 5:6:5, the screen's: replaces it
    chooser.Offer(Rgb(32, 0xFF0000, 0xFF00, 0xFF));                    // X8R8G8B8
    chooser.Offer(Rgb(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000));        // A8R8G8B8
    chooser.Offer(Rgb(16, 0, 0, 0, 0, 0x20000));                       // luminance: skipped
    chooser.Offer({32, PIXEL_FORMAT_FOURCC, 0x31545844, 0, 0, 0, 0, 0}); // DXT1: skipped
    TextureFormats f;
    ASSERT_TRUE(chooser.Finish(&f));
    EXPECT_EQ(0xF800u, f.format[TEXTURE_FORMAT_PLAIN_16].redMask);
    EXPECT_EQ(0xFF0000u, f.format[TEXTURE_FORMAT_PLAIN_32].redMask);
    EXPECT_EQ(0xF000u, f.format[TEXTURE_FORMAT_ALPHA_16].alphaMask);
    EXPECT_EQ(0xFF000000u, f.format[TEXTURE_FORMAT_ALPHA_32].alphaMask);
    // The one-bit-alpha 1:5:5:5 format fills the keyed 16-bit entry; the 4:4:4:4 format fills the
    // alpha 16-bit entry.
    EXPECT_EQ(0x8000u, f.format[TEXTURE_FORMAT_KEY_ALPHA_16].alphaMask);
    EXPECT_EQ(0xFF000000u, f.format[TEXTURE_FORMAT_KEY_ALPHA_32].alphaMask);
    // The two entries after the six named ones repeat the plain 16-bit red mask and a 32-bit bit
    // count.
    EXPECT_EQ(0xF800u, f.format[6].redMask);
    EXPECT_EQ(32u, f.format[7].bitCount);
    EXPECT_EQ(5, f.layout[TEXTURE_FORMAT_PLAIN_16].redWidth);
    EXPECT_EQ(4, f.layout[TEXTURE_FORMAT_ALPHA_16].alphaWidth);
    EXPECT_EQ(0, f.layout[TEXTURE_FORMAT_PLAIN_32].alphaWidth);
}

TEST(TextureFormats, MissingEntriesAreCopiesAndNoPlain16BitFails)
{
    TextureFormatChooser only16(0xF800, 0x07E0, 0x001F);
    only16.Offer(Rgb(16, 0xF800, 0x07E0, 0x001F));
    only16.Offer(Rgb(16, 0x0F00, 0x00F0, 0x000F, 0xF000));
    TextureFormats f;
    ASSERT_TRUE(only16.Finish(&f));
    // With no 32-bit formats offered, the 32-bit entries are copies of the 16-bit ones. The keyed
    // 16-bit entry, given no one-bit alpha, takes the 4:4:4:4 format.
    EXPECT_EQ(16u, f.format[TEXTURE_FORMAT_PLAIN_32].bitCount);
    EXPECT_EQ(0xF000u, f.format[TEXTURE_FORMAT_ALPHA_32].alphaMask);
    EXPECT_EQ(0xF000u, f.format[TEXTURE_FORMAT_KEY_ALPHA_16].alphaMask);

    TextureFormatChooser only32(0xFF0000, 0xFF00, 0xFF);
    only32.Offer(Rgb(32, 0xFF0000, 0xFF00, 0xFF));
    only32.Offer(Rgb(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000));
    // Without a plain 16-bit format, Finish fails even though 32-bit formats exist.
    EXPECT_FALSE(only32.Finish(&f));

    EXPECT_EQ(TEXTURE_FORMAT_ALPHA_32, TextureFormatIndex(true, false, 32));
    EXPECT_EQ(TEXTURE_FORMAT_KEY_ALPHA_16, TextureFormatIndex(false, true, 16));
    // Any bit depth other than 32 (here 0) selects a 16-bit entry.
    EXPECT_EQ(TEXTURE_FORMAT_PLAIN_16, TextureFormatIndex(false, false, 0));
}

// ---- Blend states ----------------------------------------------------------------

std::vector<BlendCommand> Change(DeviceBlendState *state, int mode, int parameter, bool reapply = false)
{
    // DecideBlendChange updates state in place and returns the commands to send; Change copies
    // them out.
    BlendCommands c = DecideBlendChange(state, mode, parameter, reapply);
    return std::vector<BlendCommand>(c.list, c.list + c.count);
}

int Count(const std::vector<BlendCommand> &commands, BlendCommandKind kind)
{
    int n = 0;
    for (const BlendCommand &c : commands) n += c.kind == kind;
    return n;
}

// The first matching value is returned, or -1 when that command was not sent; the tests read -1 as
// "not sent".
int ValueOf(const std::vector<BlendCommand> &commands, BlendCommandKind kind)
{
    for (const BlendCommand &c : commands)
        if (c.kind == kind) return c.value;
    return -1;
}

TEST(BlendState, EachModesFactors)
{
    struct Case {
        int mode, source, dest;
    } cases[] = {
        {BLEND_ALPHA, BLEND_FACTOR_SRCALPHA, BLEND_FACTOR_INVSRCALPHA},
        {BLEND_ADD, BLEND_FACTOR_SRCALPHA, BLEND_FACTOR_ONE},
        {BLEND_SUB, BLEND_FACTOR_INVDESTCOLOR, BLEND_FACTOR_ZERO},
        {BLEND_MUL, BLEND_FACTOR_ZERO, BLEND_FACTOR_SRCCOLOR},
        {BLEND_ADD_RAW, BLEND_FACTOR_SRCALPHA, BLEND_FACTOR_ONE},
    };
    for (const Case &c : cases) {
        DeviceBlendState state = InitialDeviceBlendState();
        std::vector<BlendCommand> sent = Change(&state, c.mode, 100);
        ASSERT_FALSE(sent.empty()) << c.mode;
        // The flush comes first, so quads already batched under the old state are drawn before the
        // new state applies.
        EXPECT_EQ(BLEND_CMD_FLUSH, sent[0].kind) << "the batch is drawn before the state changes";
        EXPECT_EQ(1, ValueOf(sent, BLEND_CMD_ALPHA_BLENDING)) << c.mode;
        EXPECT_EQ(c.source, ValueOf(sent, BLEND_CMD_SOURCE_FACTOR)) << c.mode;
        EXPECT_EQ(c.dest, ValueOf(sent, BLEND_CMD_DEST_FACTOR)) << c.mode;
        EXPECT_EQ(c.mode, state.mode);
        EXPECT_EQ(c.mode == BLEND_ADD_RAW ? 0 : 100, state.parameter) << "the raw add records no parameter";
        // The same again sends nothing.
        EXPECT_TRUE(Change(&state, c.mode, state.parameter).empty()) << c.mode;
        // Back to no blending.
        sent = Change(&state, BLEND_NONE, 0);
        // Returning to BLEND_NONE turns blending off and records the parameter as -1.
        EXPECT_EQ(0, ValueOf(sent, BLEND_CMD_ALPHA_BLENDING));
        EXPECT_EQ(-1, state.parameter);
    }
}

TEST(BlendState, OnlyWhatChangesIsSent)
{
    DeviceBlendState state = InitialDeviceBlendState();
    Change(&state, BLEND_ALPHA, 128);
    // A new parameter travels in the vertices' diffuse alpha: nothing to send.
    EXPECT_TRUE(Change(&state, BLEND_ALPHA, 64).empty());
    EXPECT_EQ(64, state.parameter);
    // Between blending modes blending stays on: only the factors change.
    std::vector<BlendCommand> sent = Change(&state, BLEND_ADD, 64);
    // Blending was already on under BLEND_ALPHA, so only the factors are sent.
    EXPECT_EQ(0, Count(sent, BLEND_CMD_ALPHA_BLENDING));
    EXPECT_EQ(BLEND_FACTOR_ONE, ValueOf(sent, BLEND_CMD_DEST_FACTOR));
    // XOR draws as a copy; leaving it turns blending on again.
    Change(&state, BLEND_XOR, 0);
    sent = Change(&state, BLEND_ALPHA, 128);
    EXPECT_EQ(1, ValueOf(sent, BLEND_CMD_ALPHA_BLENDING));
    // Unknown modes change nothing.
    EXPECT_TRUE(Change(&state, 6, 0).empty());
    EXPECT_EQ(BLEND_ALPHA, state.mode);
}

TEST(BlendState, TextureAlphaInPlainModeBlendsAtFullStrength)
{
    DeviceBlendState state = InitialDeviceBlendState();
    // BLEND_KEEP with parameter 1 turns texture alpha on. From the plain mode this switches to
    // alpha factors at full strength (256), modulating the stage's alpha, and records BLEND_ALPHA.
    std::vector<BlendCommand> sent = Change(&state, BLEND_KEEP, 1);
    EXPECT_EQ(1, ValueOf(sent, BLEND_CMD_ALPHA_BLENDING));
    EXPECT_EQ(BLEND_FACTOR_SRCALPHA, ValueOf(sent, BLEND_CMD_SOURCE_FACTOR));
    EXPECT_EQ(BLEND_FACTOR_INVSRCALPHA, ValueOf(sent, BLEND_CMD_DEST_FACTOR));
    EXPECT_EQ(256, ValueOf(sent, BLEND_CMD_DRAW_PARAMETER));
    EXPECT_EQ(STAGE_OP_MODULATE, ValueOf(sent, BLEND_CMD_STAGE_ALPHA));
    EXPECT_EQ(BLEND_ALPHA, state.mode);
    EXPECT_EQ(256, state.parameter);
    EXPECT_EQ(1, state.textureAlpha);
    EXPECT_TRUE(Change(&state, BLEND_KEEP, 1).empty());

    // Off again: alpha from the diffuse colour, blending as it was.
    sent = Change(&state, BLEND_KEEP, 0);
    EXPECT_EQ(STAGE_OP_SELECTARG2, ValueOf(sent, BLEND_CMD_STAGE_ALPHA));
    EXPECT_EQ(0, Count(sent, BLEND_CMD_ALPHA_BLENDING));
    EXPECT_EQ(0, state.textureAlpha);
}

TEST(BlendState, TextureAlphaKeepsTheModesSourceFactor)
{
    struct Case {
        int mode, source;
    } cases[] = {{BLEND_MUL, BLEND_FACTOR_ZERO}, {BLEND_SUB, BLEND_FACTOR_INVDESTCOLOR}, {BLEND_ADD, BLEND_FACTOR_SRCALPHA}};
    for (const Case &c : cases) {
        DeviceBlendState state = InitialDeviceBlendState();
        Change(&state, c.mode, 255);
        std::vector<BlendCommand> sent = Change(&state, BLEND_KEEP, 1);
        // The destination factor is never sent here; the source factor may be absent or the mode's
        // own.
        int source = ValueOf(sent, BLEND_CMD_SOURCE_FACTOR); // not sent, or the mode's own
        EXPECT_TRUE(source == -1 || source == c.source) << c.mode;
        EXPECT_EQ(STAGE_OP_MODULATE, ValueOf(sent, BLEND_CMD_STAGE_ALPHA)) << c.mode;
        EXPECT_EQ(-1, ValueOf(sent, BLEND_CMD_DEST_FACTOR)) << c.mode;
        EXPECT_EQ(c.mode, state.mode);
    }
}

TEST(BlendState, ReapplySendsEverythingTheDeviceHolds)
{
    DeviceBlendState state = InitialDeviceBlendState();
    Change(&state, BLEND_ADD, 200);
    Change(&state, BLEND_KEEP, 1);
    std::vector<BlendCommand> sent;
    // ReapplyBlendState returns every setting the device holds, but not the draw parameter, which
    // it reports as -1.
    BlendCommands c = ReapplyBlendState(state);
    sent.assign(c.list, c.list + c.count);
    EXPECT_EQ(1, ValueOf(sent, BLEND_CMD_ALPHA_BLENDING));
    EXPECT_EQ(BLEND_FACTOR_SRCALPHA, ValueOf(sent, BLEND_CMD_SOURCE_FACTOR));
    EXPECT_EQ(BLEND_FACTOR_ONE, ValueOf(sent, BLEND_CMD_DEST_FACTOR));
    EXPECT_EQ(STAGE_OP_MODULATE, ValueOf(sent, BLEND_CMD_STAGE_ALPHA));
    EXPECT_EQ(-1, ValueOf(sent, BLEND_CMD_DRAW_PARAMETER));

    DeviceBlendState plain = InitialDeviceBlendState();
    c = ReapplyBlendState(plain);
    sent.assign(c.list, c.list + c.count);
    EXPECT_EQ(0, ValueOf(sent, BLEND_CMD_ALPHA_BLENDING));
    // The initial state selects the first argument for alpha, whereas turning texture alpha off
    // selects the second.
    EXPECT_EQ(STAGE_OP_SELECTARG1, ValueOf(sent, BLEND_CMD_STAGE_ALPHA));
}

} // namespace
