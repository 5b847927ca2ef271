// Strings drawn into the back screen of a window-mode library on the test
// desktop, read back by locking the surface: cut double-byte characters,
// cache eviction, edges, vertical text, clipping, the tint, measuring,
// refused handles, the default font after a mode change, the screen log,
// UTF-16 fonts, the GDI path before the display has started, and the
// failures of the draw screen and of the glyph buffers.
#include <gtest/gtest.h>
#include <windows.h>
#include <ddraw.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Vexlo.h"
#include "core/app_log.h"
#include "display/display.h"
#include "font/font.h"
#include "font/font_data.h"
#include "graph/surface_data.h"
#include "font/string_draw.h"
#include "soft/draw_state.h"
#include "support/checks.h"
#include "support/child_process.h"
#include "support/log_lines.h"

namespace {

// A rectangle of the back screen, pixels with the colour bits only.
struct Shot {
    // Screen coordinates of the rectangle; the pixels are stored row by row.
    int left, top, width, height;
    std::vector<uint32_t> pixels;
    // Takes screen coordinates, not offsets within the shot.
    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>((y - top) * width + (x - left))]; }
    // Only pixels are compared, so two takes of the same rectangle can be compared at different
    // times.
    bool operator==(const Shot &other) const { return pixels == other.pixels; }
    int Count(uint32_t value) const
    {
        int n = 0;
        for (uint32_t p : pixels) n += p == value;
        return n;
    }
    int CountNot(uint32_t value) const { return static_cast<int>(pixels.size()) - Count(value); }
};

// The union of the screen's colour masks; pixels are ANDed with it so bits outside the colour
// channels do not disturb comparisons.
uint32_t ColourBits()
{
    const ColorData *s = GetScreenColorDataOfDisplay();
    return s->redMask | s->greenMask | s->blueMask;
}

// Locks the whole back surface, waiting if busy, and copies the rectangle out. If there is no back
// screen or the lock fails, the shot comes back with no pixels.
Shot Take(int left, int top, int width, int height)
{
    Shot shot{left, top, width, height, {}};
    IDirectDrawSurface7 *back = GetBackScreen();
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof desc;
    if (back == nullptr || FAILED(back->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr))) return shot;
    // The locked surface's own format gives the bytes per pixel, and rows are stepped by lPitch.
    int bytes = static_cast<int>(desc.ddpfPixelFormat.dwRGBBitCount / 8);
    for (int y = top; y < top + height; ++y)
        for (int x = left; x < left + width; ++x) {
            uint32_t v = 0;
            std::memcpy(&v, static_cast<uint8_t *>(desc.lpSurface) + y * desc.lPitch + x * bytes,
                        static_cast<size_t>(bytes));
            shot.pixels.push_back(v & ColourBits());
        }
    back->Unlock(nullptr);
    return shot;
}

// The draw area is reset to the full 640x480 first, so a clip a check left behind does not limit
// the clear.
void Clear()
{
    SetDrawArea(0, 0, 640, 480);
    ClearDrawScreen();
}

// The back screen with a full 640x480 clip; the two middle fields are left null and zero.
StringTarget BackTarget() { return StringTarget{GetBackScreen(), nullptr, 0, {0, 0, 640, 480}}; }

// Pixel bounds of everything but the background (black) in a shot: left,
// top, right, bottom (exclusive).
RECT InkBounds(const Shot &s, uint32_t background = 0)
{
    // Starts inverted, left at the right edge and right at the left, so the first non-background
    // pixel sets all four sides; with no ink, right stays below left.
    RECT r{s.left + s.width, s.top + s.height, s.left, s.top};
    for (int y = s.top; y < s.top + s.height; ++y)
        for (int x = s.left; x < s.left + s.width; ++x) {
            if (s.At(x, y) == background) continue;
            r.left = std::min<LONG>(r.left, x);
            r.top = std::min<LONG>(r.top, y);
            r.right = std::max<LONG>(r.right, x + 1);
            r.bottom = std::max<LONG>(r.bottom, y + 1);
        }
    return r;
}

// Returns -1 when InitLibrary fails; each scenario then exits with 90.
int StartWindowLibrary()
{
    // The bitmap glyph caches and the software blitters, read back from the
    // back screen; text in texture mode is d3d_draw_test's.
    SetUse3DFlag(0);
    ChangeWindowMode(1);
    if (InitLibrary() != 0) return -1;
    SetDrawScreen(SCREEN_BACK);
    Clear();
    return 0;
}

// The exit code is the number of failed checks, so the parent's expected 0 means every check
// passed.
CHILD_SCENARIO(string_pixels_run)
{
    Checks check;
    if (StartWindowLibrary() != 0) return 90;
    const int white = GetColor(255, 255, 255);
    // The white as it appears in Take's masked pixels.
    const uint32_t whiteBits = static_cast<uint32_t>(white) & ColourBits();
    const int font = GetDefaultFontHandle();
    StringTarget back = BackTarget();

    // Measuring gives what drawing gives; an empty text is nothing.
    const char *line = "これでも動くのです";
    SIZE measured{0, 0}, drawn{0, 0};
    // Used here with the first argument 0 and a null target to measure, and 1 with a target to
    // draw; the -1 length reads to the terminator, and the size comes back in the last argument.
    int w0 = FontCacheStringDraw(0, 0, 0, line, white, nullptr, font, 0, -1, 0, &measured);
    int w1 = FontCacheStringDraw(1, 10, 10, line, white, &back, font, 0, -1, 0, &drawn);
    check(w0 > 0 && w0 == w1 && measured.cx == drawn.cx && measured.cy == drawn.cy, "measured width equals drawn");
    Shot nine = Take(0, 0, 640, 60);
    RECT ink = InkBounds(nine);
    check(ink.left >= 10 && ink.right <= 10 + w1 && ink.top >= 10 && ink.bottom <= 10 + drawn.cy,
          "ink of the line lies in its measured box");
    // Ink across more than three quarters of the measured width, so the characters are not piled
    // up at its start.
    check(ink.right - ink.left > w1 * 3 / 4, "the nine characters spread over the measured width");
    // Every non-black pixel is exactly white: plain text writes no blended pixels.
    check(nine.CountNot(0) == nine.Count(whiteBits), "plain white text writes white only");
    Clear();
    check(DrawStringToHandle(5, 5, "", white, font, 0, 0) == 0 && Take(0, 0, 640, 40).CountNot(0) == 0,
          "an empty text draws nothing");

    // A length that ends inside a double-byte character stops before it.
    int cut = FontCacheStringDraw(1, 10, 10, "あい", white, &back, font, 0, 3, 0, nullptr);
    Shot cutShot = Take(0, 0, 100, 40);
    Clear();
    int alone = FontCacheStringDraw(1, 10, 10, "あ", white, &back, font, 0, -1, 0, nullptr);
    check(cut == alone && cut > 0, "a cut character adds no width");
    // The same pixels as "あ" alone, and some ink.
    check(cutShot == Take(0, 0, 100, 40) && cutShot.CountNot(0) > 0, "a cut character draws nothing of itself");
    Clear();

    // Clipping: the draw area holds every written pixel.
    SetDrawArea(100, 100, 140, 112);
    DrawString(92, 96, "ABCDEF", white, 0);
    SetDrawArea(0, 0, 640, 480);
    // The shot extends past the area on every side, so ink leaking out would be seen.
    Shot clipped = Take(60, 80, 140, 60);
    RECT in = InkBounds(clipped);
    check(clipped.CountNot(0) > 0 && in.left >= 100 && in.top >= 100 && in.right <= 140 && in.bottom <= 112,
          "text stays inside the draw area");
    Clear();

    // The tint scales the text colour.
    SetTintColour(0xFF0000);
    DrawString(10, 10, "ABC", white, 0);
    // -1 turns the tint off again before the shot, so later checks draw untinted.
    SetTintColour(-1);
    Shot tinted = Take(0, 0, 100, 40);
    uint32_t red = static_cast<uint32_t>(GetColor(255, 0, 0)) & ColourBits();
    check(tinted.CountNot(0) > 0 && tinted.CountNot(0) == tinted.Count(red), "a red tint makes white text red");
    Clear();

    // Edged text: an edge of the edge colour around a white body.
    int edged = CreateFontToHandle(nullptr, 24, -1, 1, 1, -1, -1);
    const int redColour = GetColor(255, 0, 0);
    check(DrawStringToHandle(20, 20, "AW", white, edged, redColour, 0) == 0, "edged text drawn");
    Shot edge = Take(0, 0, 120, 70);
    int bodyNextToBlack = 0, edgeAwayFromBody = 0;
    // The loops skip the shot's border, so all four neighbours exist.
    for (int y = 1; y < 69; ++y)
        for (int x = 1; x < 119; ++x) {
            uint32_t v = edge.At(x, y);
            uint32_t n[4] = {edge.At(x - 1, y), edge.At(x + 1, y), edge.At(x, y - 1), edge.At(x, y + 1)};
            bool touchesBlack = false, touchesBody = false;
            for (uint32_t m : n) {
                touchesBlack |= m == 0;
                touchesBody |= m == whiteBits;
            }
            // A body pixel beside black means the edge did not surround it.
            if (v == whiteBits && touchesBlack) ++bodyNextToBlack;
            // An edge pixel with no body neighbour lies further out than one pixel.
            if (v == red && !touchesBody) ++edgeAwayFromBody;
        }
    check(edge.Count(whiteBits) > 20 && edge.Count(red) > 20, "edged text has body and edge pixels");
    check(bodyNextToBlack == 0, "no body pixel touches the background");
    check(edgeAwayFromBody == 0, "every edge pixel touches the body");
    check(edge.CountNot(0) == edge.Count(whiteBits) + edge.Count(red), "only body and edge colours written");
    Clear();

    // Vertical text stacks downwards.
    int upright = CreateFontToHandle("@ＭＳ ゴシック", 16, -1, 0, 1, -1, -1);
    SIZE tall{0, 0};
    check(upright != -1, "a vertical font");
    // The second-last argument 1 draws the text downwards.
    FontCacheStringDraw(1, 300, 100, "あいう", white, &back, upright, 0, -1, 1, &tall);
    Shot column = Take(280, 90, 60, 100);
    RECT c = InkBounds(column);
    check(tall.cy > 2 * tall.cx && c.bottom - c.top > 2 * (c.right - c.left), "vertical text is a column");
    check(c.top >= 100 && c.bottom <= 100 + tall.cy && c.bottom > 100 + tall.cy * 2 / 3,
          "the column runs down from the start");
    Clear();

    // More distinct characters than the cache holds, then the first again.
    int big = CreateFontToHandle(nullptr, 120, -1, 0, 1, -1, -1);
    FontCacheView view{};
    GetFontCacheView(big, &view);
    const int capacity = view.cache->capacity;
    check(capacity >= 20 && capacity < 30, "a large font holds few characters: " + std::to_string(capacity));
    DrawStringToHandle(0, 0, "あ", white, big, 0, 0);
    Shot first = Take(0, 0, 200, 130);
    Clear();
    // Thirty distinct double-byte characters, more than the capacity checked above, so the cache
    // must evict while drawing.
    const char *many = "亜唖娃阿哀愛挨姶逢葵茜穐悪握渥旭葦芦鯵梓圧斡扱宛姐虻飴絢綾鮎";
    std::string head(many, 10); // five characters
    const int headWidth = FontCacheStringDraw(0, 0, 0, head.c_str(), white, nullptr, big, 0, -1, 0, nullptr);
    check(headWidth > 0 && headWidth <= 640, "five large characters fit the screen");
    DrawStringToHandle(0, 0, many, white, big, 0, 0);
    // Only the first five characters' width of the long run is taken, for comparison with the five
    // drawn alone.
    Shot longHead = Take(0, 0, headWidth, 130);
    // 0xA082 is "あ" packed as in glyph_cache_test, lead byte low.
    check(FindCachedGlyph(view.cache, 0xA082) == -1, "the first character was evicted");
    Clear();
    DrawStringToHandle(0, 0, head.c_str(), white, big, 0, 0);
    check(longHead == Take(0, 0, headWidth, 130) && longHead.CountNot(0) > 0,
          "characters drawn while others were evicted look as drawn alone");
    Clear();
    DrawStringToHandle(0, 0, "あ", white, big, 0, 0);
    // "あ" is cached again after its eviction and must match the first drawing.
    check(first == Take(0, 0, 200, 130) && first.CountNot(0) > 0, "the first character again: same pixels");
    EndLibrary();
    return check.failures;
}

CHILD_SCENARIO(string_handles_run)
{
    Checks check;
    if (StartWindowLibrary() != 0) return 90;
    const int white = GetColor(255, 255, 255);
    int font = CreateFontToHandle(nullptr, 16, -1, 0, 1, -1, -1);
    check(DrawStringToHandle(10, 10, "ok", white, font, 0, 0) == 0, "a live font draws");
    DeleteFontToHandle(font);
    Clear();
    // The deleted handle, -1 and two more values, each refused; the parent test expects one log
    // line for each of the four.
    const int refused[] = {font, -1, 0x08000000, 0x20000000 | 39};
    for (int handle : refused)
        check(DrawStringToHandle(10, 10, "no", white, handle, 0, 0) == -1, "refused " + std::to_string(handle));
    check(Take(0, 0, 100, 40).CountNot(0) == 0, "a refused handle draws nothing");

    // The screen log: its font is marked lost when deleted, made again on use.
    int logFont = GetScreenLogFontHandle();
    check(logFont != -1 && CheckFontHandle(logFont) == 1, "the screen log has a font");
    DeleteFontToHandle(logFont);
    check(GetScreenLogFontHandle() == -1, "a deleted screen-log font is marked lost");
    // Each call is written to the log; the checks below show a "\n" ends a line and a tab becomes
    // four spaces.
    check(ScreenLogPrintf("score %d\n", 12) == 0 && ScreenLogPrintf("\tnext") == 0, "screen log written");
    check(GetScreenLogFontHandle() != -1, "the screen log made its font again");
    check(std::string(GetScreenLogLine(0)) == "score 12" && std::string(GetScreenLogLine(1)) == "    next",
          "screen log lines");
    Clear();
    // FlipScreen draws the visible log onto the back screen read next.
    FlipScreen();
    Shot top = Take(0, 0, 200, 40);
    RECT ink = InkBounds(top);
    uint32_t whiteBits = static_cast<uint32_t>(white) & ColourBits();
    // The log's text sits in the top 34 rows and starts within 8 pixels of the left.
    check(top.Count(whiteBits) > 20 && ink.top >= 0 && ink.bottom <= 34 && ink.left < 8,
          "FlipScreen drew the screen log at the top left");
    check(ClearScreenLog() == 0 && GetScreenLogActive() == 0 && GetScreenLogLine(0)[0] == '\0',
          "the clear empties and hides the screen log");
    Clear();
    FlipScreen();
    check(Take(0, 0, 200, 40).CountNot(0) == 0, "a hidden screen log is not drawn");
    EndLibrary();
    return check.failures;
}

CHILD_SCENARIO(string_mode_change_run)
{
    Checks check;
    if (StartWindowLibrary() != 0) return 90;
    const int before = GetDefaultFontHandle();
    int own = CreateFontToHandle(nullptr, 20, -1, 0, 1, -1, -1);
    // Fonts made before the change must be gone afterwards, and the default font is remade at size
    // 16.
    check(SetScreenMode(800, 600, -1, -1) == 0, "screen mode change");
    check(CheckFontHandle(own) == 0, "fonts from before the change are gone");
    int after = GetDefaultFontHandle();
    check(after != -1 && CheckFontHandle(after) == 1 && GetFontSizeToHandle(after) == 16,
          "the default font is made again with its size");
    // The draw screen and area are set again for 800x600 before drawing near its corner.
    SetDrawScreen(SCREEN_BACK);
    SetDrawArea(0, 0, 800, 600);
    ClearDrawScreen();
    check(DrawString(700, 560, "End", GetColor(255, 255, 255), 0) == 0, "DrawString after the change");
    Shot corner = Take(680, 540, 120, 60);
    check(corner.CountNot(0) > 0, "text drawn beyond the old 640 x 480");
    (void)before;
    EndLibrary();
    return check.failures;
}

// Antialiased fonts go through the font's draw screen: the string lands at
// its top-left in the text colour with the coverage in its alpha memory (the
// blend onto the target is the graph blitter's).
CHILD_SCENARIO(string_draw_screen_run)
{
    Checks check;
    if (StartWindowLibrary() != 0) return 90;
    const ColorData *screen = GetScreenColorDataOfDisplay();
    const uint32_t bits = ColourBits();
    const int white = GetColor(255, 255, 255), red = GetColor(255, 0, 0);
    struct Case {
        int type;
        const char *name;
    } cases[] = {{2, "antialiased"}, {3, "antialiased edged"}};
    for (const Case &c : cases) {
        int font = CreateFontToHandle(nullptr, 24, -1, c.type, 1, -1, -1);
        check(DrawStringToHandle(50, 50, "AWあ", white, font, red, 0) == 0, std::string(c.name) + " drawn");
        // The font's data names its draw screen, a BMP data entry, whose surface data holds the
        // alpha memory.
        const FontData *data = FindFontData(font);
        const BmpData *piece = data ? GetBmpData(data->drawScreen) : nullptr;
        const SurfaceData *entry = piece ? GetSurfaceData(piece->surfaceData) : nullptr;
        if (!entry || !entry->alphaMemory) {
            // Counted as a failed check; the case is skipped.
            check(false, std::string(c.name) + ": a draw screen with alpha memory");
            continue;
        }
        SIZE size{0, 0};
        // Measured with the same text, edge colour and font to learn how much of the draw screen,
        // from its top-left, the string covers.
        FontCacheStringDraw(0, 0, 0, "AWあ", white, nullptr, font, red, -1, 0, &size);
        int pitch = 0;
        void *pixels = nullptr;
        // A failed lock ends the scenario with 91.
        if (LockSurfaceData(piece->surfaceData, &pitch, &pixels) != 0) return 91;
        int full = 0, partial = 0, wrong = 0, edges = 0;
        for (int y = 0; y < size.cy; ++y)
            for (int x = 0; x < size.cx; ++x) {
                // One coverage byte per pixel, rows alphaPitch apart.
                int a = entry->alphaMemory[y * entry->alphaPitch + x];
                uint32_t v = 0;
                std::memcpy(&v, static_cast<uint8_t *>(pixels) + y * pitch + x * screen->bytesPerPixel,
                            screen->bytesPerPixel);
                v &= bits;
                full += a == 255;
                partial += a > 0 && a < 255;
                if (a == 0) continue;
                // Plain antialiased text: every covered pixel holds white, whatever its coverage.
                if (c.type == 2) wrong += v != (static_cast<uint32_t>(white) & bits);
                // Antialiased edged text: covered pixels in the edge colour are counted.
                if (c.type == 3) edges += v == (static_cast<uint32_t>(red) & bits);
            }
        UnlockSurfaceData(piece->surfaceData);
        check(full > 20 && partial > 20, std::string(c.name) + ": full and partial coverage " + std::to_string(full) +
                                             "/" + std::to_string(partial));
        check(wrong == 0, std::string(c.name) + ": covered pixels hold the text colour");
        if (c.type == 3) check(edges > 20, "antialiased edged: pure edge pixels hold the edge colour");
        // Taken before the delete, so no font data is read after it is deleted.
        const int drawScreen = data->drawScreen;
        DeleteFontToHandle(font);
        check(GetBmpData(drawScreen) == nullptr, std::string(c.name) + ": deleting the font deletes its draw screen");
    }
    EndLibrary();
    return check.failures;
}

// The same text as Shift-JIS bytes and as UTF-16 units. U+4E00 begins with
// a zero byte, so a UTF-16 text read as bytes would stop there.
const char SJIS_LINE[] = "Aa一あ漢字 テスト　end";
// Stored as its UTF-16 units, terminator included.
const char16_t UTF16_LINE[] = u"Aa一あ漢字 テスト　end";
// Reinterprets the units as bytes so UTF-16 text passes through the char-based calls.
const char *Units(const char16_t *text) { return reinterpret_cast<const char *>(text); }

// Fonts of the UTF-16 character set take their strings as UTF-16 units:
// they draw what the same face draws from the Shift-JIS bytes of the text,
// on each path (straight in, edged, through the draw screen). The test
// desktop has no Hangeul face, so the named face is kept for both fonts.
CHILD_SCENARIO(string_utf16_run)
{
    Checks check;
    if (StartWindowLibrary() != 0) return 90;
    const int white = GetColor(255, 255, 255), red = GetColor(255, 0, 0);
    StringTarget back = BackTarget();
    // Plain, edged and antialiased fonts, each drawn from both encodings.
    const int types[] = {0, 1, 2};
    for (int type : types) {
        const std::string name = "type " + std::to_string(type) + ": ";
        int sjis = CreateFontToHandle("ＭＳ ゴシック", 20, -1, type, 1, -1, -1);
        int wide = CreateFontToHandle("ＭＳ ゴシック", 20, -1, type, 2, -1, -1);
        check(sjis != -1 && wide != -1, name + "both fonts made");
        SIZE sjisSize{0, 0}, wideSize{0, 0};
        int sjisWidth = FontCacheStringDraw(0, 0, 0, SJIS_LINE, white, nullptr, sjis, red, -1, 0, &sjisSize);
        int wideWidth = FontCacheStringDraw(0, 0, 0, Units(UTF16_LINE), white, nullptr, wide, red, -1, 0, &wideSize);
        // The same face measured from both encodings must give one width and height.
        check(sjisWidth > 150 && wideWidth == sjisWidth && wideSize.cy == sjisSize.cy,
              name + "measured alike: " + std::to_string(sjisWidth) + " " + std::to_string(wideWidth));
        Clear();
        check(DrawStringToHandle(10, 10, SJIS_LINE, white, sjis, red, 0) == 0, name + "Shift-JIS drawn");
        Shot bytes = Take(0, 0, 400, 40);
        Clear();
        check(DrawStringToHandle(10, 10, Units(UTF16_LINE), white, wide, red, 0) == 0, name + "UTF-16 drawn");
        Shot units = Take(0, 0, 400, 40);
        RECT ink = InkBounds(units);
        // The UTF-16 units must give the same pixels as the Shift-JIS bytes.
        check(units == bytes && ink.right > 10 + wideWidth * 3 / 4, name + "the same pixels from UTF-16 units");
        check(ink.left >= 10 && ink.right <= 10 + wideWidth, name + "ink within the measured width");
        Clear();
        DeleteFontToHandle(sjis);
        DeleteFontToHandle(wide);
    }

    // Measuring gives what drawing gives; a length counts units; a
    // surrogate pair is one character, the replacement character.
    int wide = CreateFontToHandle("ＭＳ ゴシック", 20, -1, 0, 2, -1, -1);
    SIZE measured{0, 0}, drawn{0, 0};
    int w0 = FontCacheStringDraw(0, 0, 0, Units(UTF16_LINE), white, nullptr, wide, 0, -1, 0, &measured);
    int w1 = FontCacheStringDraw(1, 10, 10, Units(UTF16_LINE), white, &back, wide, 0, -1, 0, &drawn);
    check(w0 > 0 && w0 == w1 && measured.cx == drawn.cx && measured.cy == drawn.cy, "measured width equals drawn");
    Clear();
    // A length of 3 units takes "Aa一" from the line.
    FontCacheStringDraw(1, 10, 10, Units(UTF16_LINE), white, &back, wide, 0, 3, 0, nullptr);
    Shot cut = Take(0, 0, 200, 40);
    Clear();
    FontCacheStringDraw(1, 10, 10, Units(u"Aa一"), white, &back, wide, 0, -1, 0, nullptr);
    check(cut == Take(0, 0, 200, 40) && cut.CountNot(0) > 0, "a length of 3 units draws three characters");
    Clear();
    int pair = FontCacheStringDraw(1, 10, 10, Units(u"\U0001F600"), white, &back, wide, 0, -1, 0, nullptr);
    Shot pairShot = Take(0, 0, 100, 40);
    Clear();
    int replacement = FontCacheStringDraw(1, 10, 10, Units(u"\uFFFD"), white, &back, wide, 0, -1, 0, nullptr);
    check(pair > 0 && pair == replacement && pairShot == Take(0, 0, 100, 40),
          "a surrogate pair is drawn as one replacement character");
    // A length of 1 ends inside the pair: width 0.
    check(FontCacheStringDraw(0, 0, 0, Units(u"\U0001F600"), white, nullptr, wide, 0, 1, 0, nullptr) == 0,
          "a length that cuts the pair draws nothing of it");
    Clear();
    check(DrawStringToHandle(10, 10, Units(u""), white, wide, 0, 0) == 0 && Take(0, 0, 100, 40).CountNot(0) == 0,
          "an empty UTF-16 text draws nothing");
    EndLibrary();
    return check.failures;
}

// The font draw screen (antialiased fonts draw through it) cannot be made
// while the BMP-data table is full: the draw fails with its log line, and
// succeeds once there is room again.
CHILD_SCENARIO(string_draw_screen_failure_run)
{
    Checks check;
    if (StartWindowLibrary() != 0) return 90;
    const int white = GetColor(255, 255, 255);
    int font = CreateFontToHandle(nullptr, 20, -1, 2, 1, -1, -1);
    // Describes the 1x1 filler pieces; the last byte is the screen depth.
    const uint8_t flags[6] = {0, 0, 1, 1, 0, static_cast<uint8_t>(GetScreenBitDepth())};
    std::vector<int> fillers;
    // The first filler has its own surface; the others share it.
    fillers.push_back(AddBmpData(1, 1, 0, 0, -1, nullptr, 0, 0, flags));
    const BmpData *shared = GetBmpData(fillers[0]);
    if (shared == nullptr) return 91;
    // Pieces sharing one surface fill the table without making surfaces.
    for (int handle = 0; handle >= 0;) {
        handle = AddBmpData(1, 1, 0, 0, -1, shared, 0, 0, flags);
        if (handle >= 0) fillers.push_back(handle);
    }
    // Type 2 is antialiased, which needs the draw screen that no longer fits in the table.
    check(DrawStringToHandle(10, 10, "AB", white, font, 0, 0) == -1, "no draw screen: the draw fails");
    check(Take(0, 0, 100, 40).CountNot(0) == 0, "nothing drawn without the draw screen");
    // The first filler, which owns the shared surface, is deleted too.
    for (int handle : fillers) DeleteBmpData(handle);
    check(DrawStringToHandle(10, 10, "AB", white, font, 0, 0) == 0, "with room again the draw screen is made");
    check(Take(0, 0, 100, 40).CountNot(0) > 0, "and the text drawn");
    EndLibrary();
    return check.failures;
}

// These machines cannot make one small allocation fail on demand: the
// glyph buffer allocator is replaced by one that always fails.
void *NoGlyphBuffer(size_t) { return nullptr; }

// The parent expects exit code -1 and the two log lines; 92 means the draw returned.
CHILD_SCENARIO(string_glyph_buffer_failure_run)
{
    if (StartWindowLibrary() != 0) return 90;
    int font = CreateFontToHandle(nullptr, 20, -1, 0, 1, -1, -1); // an empty cache
    // Every later glyph buffer allocation now fails.
    SetGlyphBufferAllocator(NoGlyphBuffer);
    DrawStringToHandle(10, 10, "Q", GetColor(255, 255, 255), font, 0, 0); // ends the program
    return 92;
}

// Before the display has finished starting strings are drawn by GDI. A
// message hook reaches that moment: the display's start runs the message
// loop once the screens, graphs and fonts exist. The hook draws, takes the
// pixels, and leaves the rest to the scenario.
struct EarlyDraw {
    // Set once the hook has drawn, so it never draws again.
    bool done;
    int whiteResult, blackResult, sjisResult, wideResult;
    Shot white, black, sjis, wide;
    SIZE extent;
    DWORD keyAfterBlack;
    // The grey fill as read back by Take.
    uint32_t grey;
};
// A global because the hook is a plain function with no pointer to the scenario.
EarlyDraw g_early;
// A message of the test's own, posted to the window to try again on a later message.
const UINT EARLY_TICK = WM_APP + 0x37;

void DrawBeforeTheDisplayStarted()
{
    EarlyDraw &e = g_early;
    e.done = true;
    SetDrawScreen(SCREEN_BACK);
    SetDrawArea(0, 0, 640, 480);
    const int white = GetColor(255, 255, 255);
    const int font = GetDefaultFontHandle();
    IDirectDrawSurface7 *back = GetBackScreen();
    DDBLTFX fx{};
    fx.dwSize = sizeof fx;
    fx.dwFillColor = static_cast<DWORD>(GetColor(128, 128, 128));
    e.grey = fx.dwFillColor & ColourBits();
    // Colour-fills the whole back surface, waiting if busy.
    auto fillGrey = [&] { back->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx); };
    fillGrey();
    e.whiteResult = DrawStringToHandle(20, 20, "Wait あ", white, font, 0, 0);
    e.white = Take(0, 0, 200, 50);
    fillGrey();
    e.blackResult = DrawStringToHandle(20, 20, "Wait あ", 0, font, 0, 0);
    e.black = Take(0, 0, 200, 50);
    // Preset to 1 so a GetColorKey that fails cannot pass the check for black.
    DDCOLORKEY key{1, 1};
    GetWorkSurface1()->GetColorKey(DDCKEY_SRCBLT, &key);
    e.keyAfterBlack = key.dwColorSpaceLowValue;

    // UTF-16 text through GDI: the pixels of its Shift-JIS bytes.
    int sjis = CreateFontToHandle("ＭＳ ゴシック", 20, -1, 0, 1, -1, -1);
    int wide = CreateFontToHandle("ＭＳ ゴシック", 20, -1, 0, 2, -1, -1);
    fillGrey();
    e.sjisResult = DrawStringToHandle(20, 20, SJIS_LINE, white, sjis, 0, 0);
    e.sjis = Take(0, 0, 400, 50);
    fillGrey();
    e.wideResult = DrawStringToHandle(20, 20, Units(UTF16_LINE), white, wide, 0, 0);
    e.wide = Take(0, 0, 400, 50);
    DeleteFontToHandle(sjis);
    DeleteFontToHandle(wide);
    // Measured here, while the hook runs, for the scenario's bounds check.
    FontCacheStringDraw(0, 0, 0, "Wait あ", white, nullptr, font, 0, -1, 0, &e.extent);
}

// The first message starts the polling; after that only its own EARLY_TICK tries again, once per
// round trip through the loop.
void EarlyDrawHook(void *window, unsigned int message, unsigned long long, long long)
{
    // Set on the first message and kept for every later call.
    static bool ticking = false;
    if (g_early.done || IsDisplayStarted()) return;
    if (!ticking || message == EARLY_TICK) {
        ticking = true;
        // Waits for the display device, back screen, work surface and a live default font before
        // drawing.
        if (HasDisplayDevice() && GetBackScreen() != nullptr && GetWorkSurface1() != nullptr &&
            CheckFontHandle(GetDefaultFontHandle()) == 1) {
            DrawBeforeTheDisplayStarted();
            return;
        }
        // Not ready yet: ask the loop to call again.
        PostMessageA(static_cast<HWND>(window), EARLY_TICK, 0, 0);
    }
}

CHILD_SCENARIO(string_gdi_before_start_run)
{
    Checks check;
    // Installed before the library starts, since the hook must run during the start, and removed
    // after it.
    SetUserMessageHook(EarlyDrawHook);
    if (StartWindowLibrary() != 0) return 90;
    SetUserMessageHook(nullptr);
    const EarlyDraw &e = g_early;
    check(e.done, "the hook drew before the display had started");
    if (!e.done) return check.failures;
    const uint32_t whiteBits = static_cast<uint32_t>(GetColor(255, 255, 255)) & ColourBits();
    check(e.whiteResult == 0 && e.blackResult == 0, "both draws succeed");
    // Only text pixels change: GDI's opaque background is keyed away.
    const int whiteInk = e.white.Count(whiteBits), blackInk = e.black.Count(0);
    check(e.white.CountNot(e.grey) == whiteInk && e.black.CountNot(e.grey) == blackInk,
          "only the grey and the text colour");
    // The same string must cover the same pixels whether white or black.
    check(whiteInk > 30 && whiteInk == blackInk,
          "white and black text have the same ink: " + std::to_string(whiteInk) + " " + std::to_string(blackInk));
    RECT inkWhite = InkBounds(e.white, e.grey), inkBlack = InkBounds(e.black, e.grey);
    check(EqualRect(&inkWhite, &inkBlack) && inkWhite.left >= 20 && inkWhite.top >= 20 &&
              inkWhite.right <= 20 + e.extent.cx && inkWhite.bottom <= 20 + e.extent.cy &&
              inkWhite.right - inkWhite.left > e.extent.cx / 2,
          "the text lies at (20, 20) within its extent");
    // After black text, the work surface's source key must be black.
    check(e.keyAfterBlack == 0, "the work surface's key is black again after black text");
    check(e.sjisResult == 0 && e.wideResult == 0 && e.sjis.CountNot(e.grey) > 100 && e.sjis == e.wide,
          "UTF-16 text through GDI: the pixels of its Shift-JIS bytes");
    EndLibrary();
    return check.failures;
}

// Runs the scenario in a child, checks its exit code and returns its log.
LogLines RunScenario(const char *name, const char *dirName, int exitCode = 0)
{
    std::string dir = MakeTestDirectory(dirName);
    ChildResult child = RunChildScenario(name, dir);
    EXPECT_TRUE(child.finished) << name;
    EXPECT_EQ(exitCode, child.exitCode) << name;
    return SplitLogLines(ReadWholeFile(dir + "AppLog.txt"));
}

// How many log lines hold text.
int CountLogLines(const LogLines &log, const std::string &text)
{
    int n = 0;
    for (const std::string &line : log.lines) n += line.find(text) != std::string::npos;
    return n;
}

TEST(StringDraw, PixelsOfPlainEdgedVerticalClippedAndEvictedText)
{
    RunScenario("string_pixels_run", "string_pixels");
}

TEST(StringDraw, RefusedHandlesAndTheScreenLog)
{
    LogLines log = RunScenario("string_handles_run", "string_handles");
    EXPECT_EQ(CountLogLines(log, "フォントハンドル値が異常です"), 4) << "one log line per refused handle";
}

TEST(StringDraw, AntialiasedFontsThroughTheDrawScreen)
{
    RunScenario("string_draw_screen_run", "string_draw_screen");
}

TEST(StringDraw, Utf16FontsDrawUnits)
{
    RunScenario("string_utf16_run", "string_utf16");
}

TEST(StringDraw, DrawScreenFailureIsLogged)
{
    LogLines log = RunScenario("string_draw_screen_failure_run", "string_draw_screen_failure");
    // The draw-screen failure is logged once, from the single failing draw.
    EXPECT_EQ(CountLogLines(log, "フォント用描画スクリーンの作成に失敗しました"), 1);
}

TEST(StringDraw, GlyphBufferFailureEndsTheProgram)
{
    // The child must exit with -1, log the buffer failure once and end its log with the error-exit
    // line.
    LogLines log = RunScenario("string_glyph_buffer_failure_run", "string_glyph_buffer", -1);
    EXPECT_EQ(CountLogLines(log, "アンチエイリアス文字取得用バッファの確保に失敗しました"), 1);
    ASSERT_FALSE(log.lines.empty());
    EXPECT_NE(log.lines.back().find("ソフトをエラー終了します"), std::string::npos);
}

TEST(StringDraw, GdiPathBeforeTheDisplayStarted)
{
    RunScenario("string_gdi_before_start_run", "string_gdi_before_start");
}

TEST(StringDraw, DefaultFontAfterAScreenModeChange)
{
    RunScenario("string_mode_change_run", "string_mode_change");
}

} // namespace
