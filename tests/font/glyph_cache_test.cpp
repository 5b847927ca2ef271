/*
 * Tests glyph-cache sizing and slot bookkeeping, and the splitting of Shift-JIS and UTF-16 text
 * into character lists, without any platform. Cell sizes from GlyphCellSize feed
 * LayoutBitmapGlyphCache, which picks the cache bitmap's width, height, rows and capacity.
 * ResetGlyphCache numbers the slots, ClaimGlyphSlot fills them first in, first out, and
 * FindCachedGlyph looks a code up. BuildFontCharList turns text into FontChar entries, which
 * GatherMissingGlyphs checks against a cache to list the codes still to be drawn.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "font/font_string.h"
#include "font/glyph_cache.h"

namespace {

TEST(GlyphCellSize, EvenAdvancePlusEdge)
{
    struct Case { int advance, edged, cell; };
    // The cases show the cell is the advance rounded up to even, plus 2 when edged: 15 unedged
    // gives 16, 15 edged gives 18. A zero or negative advance gives 0 even when edged.
    const Case cases[] = {{16, 0, 16}, {16, 1, 18}, {15, 0, 16}, {15, 1, 18}, {1, 0, 2}, {0, 0, 0}, {-5, 1, 0}};
    for (const Case &c : cases)
        EXPECT_EQ(GlyphCellSize(c.advance, c.edged), c.cell) << c.advance << " " << c.edged;
}

TEST(LayoutBitmapGlyphCache, Table)
{
    struct Case { int cell, bits, width, height, capacity; };
    // For the 18-pixel edged cell: 9099 / 18 truncates to 505 rows, and two 18-pixel columns of
    // 505 make the capacity of 1010. For the 8-pixel cell: 2024 cells of 8 pixels give the height
    // of 16192.
    const Case cases[] = {
        {16, 1, 16, 16384, 1024},   // 1280 cells cut to one 16384-pixel column
        {18, 8, 36, 9099, 1010},    // edged: two columns
        {8, 8, 8, 16192, 2024},      // capped at 2024 cells, one column
        {200, 8, 200, 4000, 20},    // at least 20 cells
        {64, 16, 64, 5120, 80},
    };
    for (const Case &c : cases) {
        GlyphCacheLayout layout{};
        ASSERT_EQ(LayoutBitmapGlyphCache(c.cell, c.bits, &layout), 0);
        // Every layout must stay within 16384 pixels tall, whatever the cell size.
        EXPECT_LE(layout.height, 16384);
        EXPECT_EQ(layout.width, c.width) << c.cell;
        EXPECT_EQ(layout.height, c.height) << c.cell;
        EXPECT_EQ(layout.capacity, c.capacity) << c.cell;
        // Rows use integer division, so a height that is not a multiple of the cell, such as 9099
        // for 18, still yields whole rows.
        EXPECT_EQ(layout.rows, layout.height / c.cell);
        // Capacity never exceeds columns times rows; it may be less when the count is capped.
        EXPECT_LE(layout.capacity, (layout.width / c.cell) * layout.rows);
    }
    GlyphCacheLayout layout{};
    // Zero and negative cells are refused with -1, as is a 20000-pixel cell, which would be taller
    // than the 16384 limit checked above.
    EXPECT_EQ(LayoutBitmapGlyphCache(0, 8, &layout), -1);
    EXPECT_EQ(LayoutBitmapGlyphCache(-3, 1, &layout), -1);
    EXPECT_EQ(LayoutBitmapGlyphCache(20000, 8, &layout), -1);
}

struct CacheFixture : ::testing::Test {
    // Each TEST_F gets its own GlyphCache, released by unique_ptr when the test ends.
    std::unique_ptr<GlyphCache> cache{new GlyphCache()};
};

TEST_F(CacheFixture, ResetNumbersSlotsAndMarksEnd)
{
    // Read from its results: three slots, two rows, 10-pixel cells; cell 3 sits in column 3 / 2 =
    // 1, row 3 % 2 = 1, hence x = y = 10.
    ResetGlyphCache(cache.get(), 3, 2, 10);
    EXPECT_EQ(cache->slots[0].index, 0);
    EXPECT_EQ(cache->slots[2].index, 2);
    // The entry after the last slot holds -1, marking the end of the slot list.
    EXPECT_EQ(cache->slots[3].index, -1);
    EXPECT_EQ(cache->nextSlot, 0);
    EXPECT_EQ(FindCachedGlyph(cache.get(), 'A'), -1);
    int x = -1, y = -1;
    GlyphCellPosition(cache.get(), 3, &x, &y); // column by column, 2 rows
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 10);
}

TEST_F(CacheFixture, EvictsFirstInFirstOutAndRecachesTheFirst)
{
    // Six claims on four slots wrap once: 'e' and 'f' take slots 0 and 1, while 'c' and 'd' keep
    // slots 2 and 3.
    ResetGlyphCache(cache.get(), 4, 4, 8);
    const int codes[] = {'a', 'b', 'c', 'd', 'e', 'f'};
    for (int code : codes) ClaimGlyphSlot(cache.get(), code);
    EXPECT_EQ(FindCachedGlyph(cache.get(), 'a'), -1);
    EXPECT_EQ(FindCachedGlyph(cache.get(), 'b'), -1);
    EXPECT_EQ(FindCachedGlyph(cache.get(), 'e'), 0);
    EXPECT_EQ(FindCachedGlyph(cache.get(), 'f'), 1);
    EXPECT_EQ(FindCachedGlyph(cache.get(), 'c'), 2);
    EXPECT_EQ(cache->nextSlot, 2);
    // A code seen before gets no favour: it takes slot 2, the oldest, and 'c' is evicted.
    EXPECT_EQ(ClaimGlyphSlot(cache.get(), 'a'), 2); // the first again takes the oldest
    EXPECT_EQ(FindCachedGlyph(cache.get(), 'c'), -1);
    EXPECT_EQ(FindCachedGlyph(cache.get(), 'a'), 2);
}

TEST_F(CacheFixture, EvictingAStaleDuplicateKeepsTheNewerCell)
{
    // Claiming 'x' twice fills slots 0 and 1 with it; when 'y' takes slot 0, the lookup must still
    // find 'x' in slot 1.
    ResetGlyphCache(cache.get(), 2, 2, 8);
    ClaimGlyphSlot(cache.get(), 'x');
    ClaimGlyphSlot(cache.get(), 'x'); // the same code gathered twice
    ClaimGlyphSlot(cache.get(), 'y'); // evicts slot 0, which 'x' left
    EXPECT_EQ(FindCachedGlyph(cache.get(), 'x'), 1);
    EXPECT_EQ(FindCachedGlyph(cache.get(), 'y'), 0);
}

TEST(FontCharList, CutsAndDoubleByteCharacters)
{
    // "aあb" in Shift-JIS: 0x82 0xA0 for the kana.
    const char text[] = "a\x82\xA0" "b";
    struct Case { int length; int count; int consumed; };
    // Length -1 reads to the terminator, and 100 also stops there; length 2 ends between the lead
    // and trail byte, so only 'a' and 1 consumed byte remain.
    const Case cases[] = {
        {-1, 3, 4}, {4, 3, 4}, {3, 2, 3},
        {2, 1, 1},   // cut inside the double-byte character: it is left out
        {1, 1, 1}, {0, 0, 0}, {100, 3, 4},
    };
    for (const Case &c : cases) {
        FontChar list[8] = {};
        int count = -1;
        // The return value is the number of bytes consumed; the entry count comes back through the
        // last argument.
        EXPECT_EQ(BuildFontCharList(text, c.length, FontText::ShiftJis, list, 8, &count), c.consumed) << c.length;
        EXPECT_EQ(count, c.count) << c.length;
        if (count >= 2) {
            // A double-byte code packs the lead byte low and the trail byte high: 0x82 | 0xA0 << 8
            // = 0xA082.
            EXPECT_EQ(list[1].code, 0xA082);
            EXPECT_EQ(list[1].units, 2);
        }
    }
}

TEST(FontCharList, LeadByteBeforeTheEndIsDropped)
{
    const char text[] = "z\x81";
    FontChar list[4] = {};
    int count = 0;
    // A lead byte with no trail before the terminator is dropped, so only 'z' and 1 byte are
    // counted.
    EXPECT_EQ(BuildFontCharList(text, -1, FontText::ShiftJis, list, 4, &count), 1);
    EXPECT_EQ(count, 1);
    // Null text yields no entries and no bytes.
    EXPECT_EQ(BuildFontCharList(nullptr, -1, FontText::ShiftJis, list, 4, &count), 0);
    EXPECT_EQ(count, 0);
    const char full[] = "\x81\x40\x81\x40\x81\x40"; // full-width spaces, list of 2
    // A list of two entries stops after two full-width spaces: 4 of the 6 bytes are consumed.
    EXPECT_EQ(BuildFontCharList(full, -1, FontText::ShiftJis, list, 2, &count), 4);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(list[0].code, 0x4081);
}

// UTF-16 text: one entry per unit, whatever its bytes (U+4E00 starts with
// a zero byte); a surrogate pair is one entry of two units drawn as U+FFFD,
// as is a surrogate without its partner; a length that cuts a pair stops
// before it.
TEST(FontCharList, Utf16UnitsAndSurrogates)
{
    struct Case {
        std::u16string text;
        int length;
        int consumed;
        std::vector<std::pair<uint16_t, uint8_t>> entries; // code, units
    };
    // Lengths count units: length 2 ends inside the pair after 'x', so only 1 unit is consumed;
    // length 3 takes the whole pair.
    const Case cases[] = {
        {u"a\u3042\u4E00b", -1, 4, {{'a', 1}, {0x3042, 1}, {0x4E00, 1}, {'b', 1}}},
        {u"a\u3042\u4E00b", 2, 2, {{'a', 1}, {0x3042, 1}}},
        {u"x\U0001F600y", -1, 4, {{'x', 1}, {0xFFFD, 2}, {'y', 1}}},
        {u"x\U0001F600y", 2, 1, {{'x', 1}}},
        {u"x\U0001F600y", 3, 3, {{'x', 1}, {0xFFFD, 2}}},
        {std::u16string{u'x', 0xD83D, u'y'}, -1, 3, {{'x', 1}, {0xFFFD, 1}, {'y', 1}}},
        {std::u16string{0xDE00, u'z'}, -1, 2, {{0xFFFD, 1}, {'z', 1}}},
        {std::u16string{u'x', 0xD83D}, -1, 2, {{'x', 1}, {0xFFFD, 1}}},
        {u"", -1, 0, {}},
    };
    for (const Case &c : cases) {
        // One byte into a buffer: the units need not be aligned.
        std::vector<char> bytes(1 + 2 * (c.text.size() + 1), '\0');
        std::memcpy(bytes.data() + 1, c.text.c_str(), 2 * (c.text.size() + 1));
        const char *text = bytes.data() + 1;
        // FontTextLength counts 16-bit units, not bytes.
        EXPECT_EQ(FontTextLength(text, FontText::Utf16), static_cast<int>(c.text.size()));
        EXPECT_EQ(IsEmptyFontText(text, FontText::Utf16), c.text.empty());
        FontChar list[8] = {};
        int count = -1;
        EXPECT_EQ(BuildFontCharList(text, c.length, FontText::Utf16, list, 8, &count), c.consumed)
            << c.text.size() << " " << c.length;
        ASSERT_EQ(count, static_cast<int>(c.entries.size())) << c.text.size() << " " << c.length;
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(list[i].code, c.entries[static_cast<size_t>(i)].first) << i;
            EXPECT_EQ(list[i].units, c.entries[static_cast<size_t>(i)].second) << i;
        }
    }
    EXPECT_TRUE(IsEmptyFontText("", FontText::ShiftJis));
    EXPECT_TRUE(IsEmptyFontText(nullptr, FontText::Utf16));
    EXPECT_EQ(FontTextLength(nullptr, FontText::ShiftJis), 0);
    const char six[] = "abcdef";
    // Index 2 is 2 bytes per unit in for UTF-16, giving six + 4, and one byte per character for
    // Shift-JIS, giving six + 2.
    EXPECT_EQ(FontTextAt(six, 2, FontText::Utf16), six + 4);
    EXPECT_EQ(FontTextAt(six, 2, FontText::ShiftJis), six + 2);
}

TEST_F(CacheFixture, MissingListSkipsCachedAndRepeatedAndStopsAtCapacity)
{
    // Three slots, with 'b' cached beforehand.
    ResetGlyphCache(cache.get(), 3, 3, 8);
    ClaimGlyphSlot(cache.get(), 'b');
    FontChar list[8] = {};
    int count = 0;
    BuildFontCharList("abacdef", -1, FontText::ShiftJis, list, 8, &count);
    uint16_t missing[8] = {};
    // "abacdef" gives 'a', 'c' and 'd': 'b' is cached, the second 'a' repeats, and gathering stops
    // at three, the slot count, even though 'b' holds one slot.
    int n = GatherMissingGlyphs(cache.get(), list, count, missing, 8);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(missing[0], 'a');
    EXPECT_EQ(missing[1], 'c');
    EXPECT_EQ(missing[2], 'd');
    // A smaller output limit caps the result as well: one code.
    EXPECT_EQ(GatherMissingGlyphs(cache.get(), list, count, missing, 1), 1);
}

} // namespace
