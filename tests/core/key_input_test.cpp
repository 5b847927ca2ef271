// Key-input fields and the IME inside a running library: typed characters
// and editing keys as real window messages, the IME as real WM_IME_*
// messages sent to the main window. The IME's input-context calls go
// through a seam (ImeContextCalls) that this test fills: the machine has no
// IME that could compose text, so the seam answers what an IME would
// (composition, result, cursor, clauses, candidate list, open status).
#include <gtest/gtest.h>
#include <windows.h>
#include <imm.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "Vexlo.h"
#include "core/char_buffer.h"
#include "core/main_window.h"
#include "display/display.h"
#include "font/string_draw.h"
#include "support/back_screen.h"
#include "support/checks.h"
#include "support/child_process.h"
#include "support/log_lines.h"

namespace {

// What the IME would hold.
struct FakeIme {
    std::string composition, result;
    LONG cursor = 0;
    std::vector<DWORD> clauses;
    std::vector<unsigned char> candidates; // a whole CANDIDATELIST
    BOOL open = FALSE;
    int enableCalls = 0, lastEnable = -1, lastSetOpen = -1;
} g_ime;

LONG CopyOut(const void *data, size_t size, void *buffer, DWORD bytes)
{
    // A zero byte count is a size query: the full size is returned and nothing is copied.
    // Otherwise at most bytes are copied and the copied count is returned, so a short buffer gets
    // a cut copy rather than an error.
    if (bytes == 0) return static_cast<LONG>(size);
    size_t n = size < bytes ? size : bytes;
    std::memcpy(buffer, data, n);
    return static_cast<LONG>(n);
}

LONG FakeCompositionString(HWND, DWORD index, void *buffer, DWORD bytes)
{
    switch (index) {
    // Strings are given without a terminating zero, as their std::string size, so the library must
    // add its own end.
    case GCS_COMPSTR: return CopyOut(g_ime.composition.data(), g_ime.composition.size(), buffer, bytes);
    case GCS_RESULTSTR: return CopyOut(g_ime.result.data(), g_ime.result.size(), buffer, bytes);
    // The cursor position is the return value itself, in bytes, and the buffer is not touched.
    case GCS_CURSORPOS: return g_ime.cursor;
    // Each clause offset is a DWORD, four bytes. For example, {0, 4, 6} reports 12 bytes.
    case GCS_COMPCLAUSE: return CopyOut(g_ime.clauses.data(), g_ime.clauses.size() * 4, buffer, bytes);
    // Any other index, such as a reading string, answers as an IME error would.
    default: return IMM_ERROR_GENERAL;
    }
}
DWORD FakeCandidateList(HWND, void *list, DWORD bytes)
{
    // The whole stored byte image is handed out. A size query therefore reports exactly the bytes
    // MakeCandidates built, and dwSize inside them agrees unless badOffset was used.
    return static_cast<DWORD>(CopyOut(g_ime.candidates.data(), g_ime.candidates.size(), list, bytes));
}
BOOL FakeGetOpen(HWND) { return g_ime.open; }
BOOL FakeSetOpen(HWND, BOOL open)
{
    g_ime.lastSetOpen = open;
    return TRUE;
}
BOOL FakeEnable(HWND, BOOL enable)
{
    ++g_ime.enableCalls;
    g_ime.lastEnable = enable;
    return TRUE;
}
// The order of the calls follows the fields of ImeContextCalls as this initializer fills them.
const ImeContextCalls kFakeCalls = {FakeCompositionString, FakeCandidateList, FakeGetOpen, FakeSetOpen, FakeEnable};

// A CANDIDATELIST of the strings, selection and page as given; badOffset
// points the first string outside the list.
std::vector<unsigned char> MakeCandidates(const std::vector<std::string> &words, DWORD selection, bool badOffset)
{
    // Bytes before the first string: the fixed header up to dwOffset plus one DWORD offset per
    // word. With three words that is 24 + 12 = 36 bytes.
    const size_t head = offsetof(CANDIDATELIST, dwOffset) + words.size() * sizeof(DWORD);
    size_t size = head;
    // Each string is stored with its terminating zero.
    for (const std::string &w : words) size += w.size() + 1;
    std::vector<unsigned char> bytes(size, 0);
    auto *list = reinterpret_cast<CANDIDATELIST *>(bytes.data());
    list->dwSize = static_cast<DWORD>(size);
    list->dwStyle = IME_CAND_READ;
    list->dwCount = static_cast<DWORD>(words.size());
    list->dwSelection = selection;
    list->dwPageStart = 0;
    list->dwPageSize = static_cast<DWORD>(words.size());
    size_t at = head;
    for (size_t i = 0; i < words.size(); ++i) {
        list->dwOffset[i] = static_cast<DWORD>(at);
        std::memcpy(bytes.data() + at, words[i].c_str(), words[i].size() + 1);
        at += words[i].size() + 1;
    }
    // The first offset now lies 100 bytes past dwSize, so a reader that checks offsets against the
    // list's own size must reject it.
    if (badOffset) list->dwOffset[0] = static_cast<DWORD>(size + 100);
    return bytes;
}

int Blocks()
{
    int bytes = 0, blocks = 0;
    GetTrackedMemoryTotals(&bytes, &blocks);
    return blocks;
}

std::string FieldText(int field)
{
    char text[64];
    // A refused handle or buffer gives a text that no field in these tests holds, so a refusal
    // cannot pass as a match.
    return GetKeyInputString(text, sizeof text, field) >= 0 ? std::string(text) : std::string("<refused>");
}

void Pump(int times)
{
    for (int i = 0; i < times; ++i) ProcessMessage();
}

// Pixels of the back screen in the rectangle whose colour bits equal colour's.
int CountColour(const BackScreen &shot, const RECT &r, int colour)
{
    const ColorData *s = GetScreenColorDataOfDisplay();
    // Only the bits that carry colour in the display's format are compared, so unused or alpha
    // bits in a pixel cannot make an equal colour count as different.
    const uint32_t bits = s->redMask | s->greenMask | s->blueMask;
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) n += (shot.At(x, y) & bits) == (static_cast<uint32_t>(colour) & bits);
    return n;
}

int StartWindowLibrary()
{
    // The seam is filled before InitLibrary so that every input-context call the library makes,
    // including the ones made at start-up, reaches the fakes above.
    SetImeContextCalls(&kFakeCalls);
    // The field's pixels are read back from the back screen as the software
    // renderer leaves them; namedemo's end-to-end test sees the field drawn
    // through Direct3D.
    SetUse3DFlag(0);
    ChangeWindowMode(1);
    if (InitLibrary() != 0) return -1;
    SetDrawScreen(SCREEN_BACK);
    // The pixel checks below use coordinates up to 640 by 480, so the draw area must cover them.
    SetDrawArea(0, 0, 640, 480);
    ClearDrawScreen();
    return 0;
}

#define KANA "\x82\xA9\x82\xF1\x82\xB6" // かんじ, three characters, six bytes
#define KANJI "\x8A\xBF\x8E\x9A"        // 漢字

// The scenario runs in a child process through RunChildScenario. It returns 90 if the library does
// not start, and otherwise the number of failed checks, which RunScenario expects to be zero.
CHILD_SCENARIO(key_input_ime_run)
{
    Checks check;
    int startBytes = 0, startBlocks = 0;
    // The totals taken before InitLibrary are compared at the end, after EndLibrary, to show that
    // every tracked allocation was returned.
    GetTrackedMemoryTotals(&startBytes, &startBlocks);
    if (StartWindowLibrary() != 0) return 90;
    HWND window = GetMainWindowHandle();
    const int font = GetDefaultFontHandle();

    int field = MakeKeyInput(16, 1, 0, 0);
    check(field != -1, "a field is made");
    // Remembering the count lets the check below prove that activation makes exactly one enable
    // call.
    int enableCalls = g_ime.enableCalls;
    check(GetImeView().enabled == 0, "the IME starts switched off");
    // This message arrives before any field is active, so it must leave the composing and used
    // flags at zero.
    SendMessageA(window, WM_IME_STARTCOMPOSITION, 0, 0);
    check(GetImeView().composing == 0 && GetImeView().used == 0, "an IME message is ignored while it is off");
    check(SetActiveKeyInput(field) == 0 && GetImeView().enabled == 1 && g_ime.lastEnable == 1 &&
              g_ime.enableCalls == enableCalls + 1,
          "activating a field switches the IME on for the main window");

    // Composing: string, cursor and clauses, drawn at the field's cursor.
    SendMessageA(window, WM_IME_STARTCOMPOSITION, 0, 0);
    check(GetImeView().composing == 1 && GetImeView().used == 1, "composition started");
    g_ime.composition = KANA;
    g_ime.cursor = 4;
    // Clause offsets are in bytes: bytes 0 to 4 make the first clause (two characters), and bytes
    // 4 to 6 make the second (one character), which starts at the cursor.
    g_ime.clauses = {0, 4, 6};
    SendMessageA(window, WM_IME_COMPOSITION, 0, GCS_COMPSTR | GCS_CURSORPOS | GCS_COMPCLAUSE);
    ImeView view = GetImeView();
    check(std::string(view.composition) == KANA, "the composition string is held");
    // Each of the three characters is two bytes, so a byte cursor of 4 is character 2.
    check(view.cursor == 2, "the cursor is counted in characters");
    check(view.clauseCount == 3 && view.clauses[1] == 4 && view.clauses[2] == 6, "the clauses are held");

    ClearDrawScreen();
    check(DrawKeyInput(100, 100, field, font) == 0, "the field draws");
    BackScreen shot;
    shot.Read();
    // The clauses end where the font's text of their bytes ends.
    const int size = GetFontSizeToHandle(font);
    // Widths come from the same font routine, measured over 4 and 6 bytes, so the expected
    // underline ends match the library's own text widths.
    const int twoChars = FontCacheStringDraw(0, 0, 0, KANA, 0, nullptr, font, 0, 4, 0, nullptr);
    const int all = FontCacheStringDraw(0, 0, 0, KANA, 0, nullptr, font, 0, 6, 0, nullptr);
    check(twoChars > 8 && all > twoChars, "the composition has a width");
    const RECT line = {100, 100, 100 + all, 100 + size};
    check(CountColour(shot, line, GetColor(255, 255, 0)) > 20, "the composition is drawn in yellow");
    // The underlines are expected in the two pixel rows just below the text line, one strip per
    // clause.
    const RECT firstClause = {100, 100 + size, 100 + twoChars, 102 + size};
    const RECT secondClause = {100 + twoChars, 100 + size, 100 + all, 102 + size};
    const int cyan = GetColor(0, 255, 255), red = GetColor(255, 50, 50);
    check(CountColour(shot, firstClause, cyan) >= twoChars && CountColour(shot, firstClause, red) == 0,
          "the first clause is underlined in cyan");
    check(CountColour(shot, secondClause, red) >= all - twoChars && CountColour(shot, secondClause, cyan) == 0,
          "the clause being converted is underlined in red");
    check(shot.WrittenOutside(RECT{100, 100, 100 + all, 102 + size}, 0).empty(), "nothing drawn beside the field");

    // Candidates: copied, replaced (the old copy freed), drawn, freed.
    const int blocksBefore = Blocks();
    // Selection 1 makes the second word the selected candidate.
    g_ime.candidates = MakeCandidates({KANJI, "\x8A\xB4\x82\xB6", "\x8A\xB2\x8E\x96"}, 1, false);
    // In WM_IME_NOTIFY the lParam is a bit mask of candidate lists, so 1 names list 0.
    SendMessageA(window, WM_IME_NOTIFY, IMN_OPENCANDIDATE, 1);
    view = GetImeView();
    check(view.candidates != nullptr && view.candidates->dwCount == 3 &&
              std::memcmp(view.candidates, g_ime.candidates.data(), g_ime.candidates.size()) == 0,
          "the candidate list is copied");
    check(Blocks() == blocksBefore + 1, "one block holds the candidates");
    // The list is copied again, and an unchanged block count shows that the first copy was freed.
    SendMessageA(window, WM_IME_NOTIFY, IMN_CHANGECANDIDATE, 1);
    check(Blocks() == blocksBefore + 1, "a changed list replaces the copy");
    ClearDrawScreen();
    DrawKeyInput(100, 100, field, font);
    shot.Read();
    // With the font size as size, the rectangle is the third text row below y 104. For a size of
    // 16 it spans y 138 to 154, which is where the second candidate line is expected.
    check(CountColour(shot, RECT{100, 104 + 2 * size + 2, 200, 104 + 3 * size + 2}, GetColor(255, 255, 20)) > 20,
          "the selected candidate (the second line) is drawn in its colour");
    SendMessageA(window, WM_IME_NOTIFY, IMN_CLOSECANDIDATE, 1);
    check(GetImeView().candidates == nullptr && Blocks() == blocksBefore, "a closed list is freed");
    // One candidate with a bad offset: the check expects no copy kept and no block leaked.
    g_ime.candidates = MakeCandidates({KANJI}, 0, true);
    SendMessageA(window, WM_IME_NOTIFY, IMN_OPENCANDIDATE, 1);
    check(GetImeView().candidates == nullptr && Blocks() == blocksBefore,
          "a list whose offsets leave it is dropped");

    // The result goes through the typed-byte buffer into the active field.
    g_ime.result = KANJI;
    // The composition is emptied along with the result, so the next check can only pass if the
    // library reads the composition again after taking the result.
    g_ime.composition = "";
    SendMessageA(window, WM_IME_COMPOSITION, 0, GCS_RESULTSTR);
    check(GetImeView().composition[0] == '\0', "the composition is read again after the result");
    // Argument 0 reads without removing (the loop further down removes with 1). The two bytes of
    // KANJI come back as one value, lead byte low: 0x8A | 0xBF << 8.
    check(GetInputChar(0) == (0x8A | (0xBF << 8)), "the result waits in the buffer");
    Pump(3);
    // KANJI is four bytes, so the cursor stands at 4 after the whole result.
    check(FieldText(field) == KANJI && GetKeyInputCursor(field) == 4, "the result is typed into the field");
    SendMessageA(window, WM_IME_ENDCOMPOSITION, 0, 0);
    check(GetImeView().composing == 0, "composition ended");

    // Open status: read after the IME reported a change; set through the context.
    g_ime.open = TRUE;
    // The open status is read only after this notice, so setting g_ime.open alone must not change
    // GetImeOpen.
    SendMessageA(window, WM_IME_NOTIFY, IMN_SETOPENSTATUS, 0);
    check(GetImeOpen() == 1, "the open status is read");
    SetImeOpen(0);
    check(g_ime.lastSetOpen == FALSE, "SetImeOpen(0) closes the IME");
    SetImeOpen(1);
    check(g_ime.lastSetOpen == TRUE, "SetImeOpen(1) opens it");

    // A result longer than the library reads is cut before a split character.
    g_ime.result = std::string(1022, 'a') + KANJI;
    SendMessageA(window, WM_IME_COMPOSITION, 0, GCS_RESULTSTR);
    int taken = 0;
    while (GetInputChar(1) == 'a') ++taken;
    // SendMessageA delivers the 'b' at once. The check below expects it to come directly after the
    // 1022 'a's, so no byte of KANJI may remain between them.
    SendMessageA(window, WM_CHAR, 'b', 0);
    check(taken == 1022 && GetInputChar(1) == 'b', "a cut result leaves no lone lead byte: " + std::to_string(taken));

    // No active field: the IME is off and its messages change nothing.
    SetActiveKeyInput(-1);
    check(GetImeView().enabled == 0 && g_ime.lastEnable == 0, "no active field switches the IME off");
    g_ime.result = "x";
    SendMessageA(window, WM_IME_COMPOSITION, 0, GCS_RESULTSTR);
    // A zero return shows the buffer holds nothing: the "x" was not taken.
    check(GetInputChar(0) == 0, "no result is taken while the IME is off");

    // A list left open and a field left alive are freed by EndLibrary.
    SetActiveKeyInput(field);
    // Candidates are left open here on purpose, so that EndLibrary is the only thing that can free
    // them.
    g_ime.candidates = MakeCandidates({KANJI, "x"}, 0, false);
    SendMessageA(window, WM_IME_NOTIFY, IMN_OPENCANDIDATE, 1);
    check(GetImeView().candidates != nullptr, "a list is open at the end");
    EndLibrary();
    int endBytes = 0, endBlocks = 0;
    GetTrackedMemoryTotals(&endBytes, &endBlocks);
    check(endBytes == startBytes && endBlocks == startBlocks,
          "allocation totals back at the start: " + std::to_string(endBytes - startBytes) + " bytes, " +
              std::to_string(endBlocks - startBlocks) + " blocks left");
    return check.failures;
}

CHILD_SCENARIO(key_input_fields_run)
{
    Checks check;
    if (StartWindowLibrary() != 0) return 90;
    HWND window = GetMainWindowHandle();

    // Typed characters and editing keys as the window gets them.
    int name = MakeKeyInput(8, 1, 0, 0);
    SetActiveKeyInput(name);
    // 0x82, 0xA0 is one two-byte character, and 8 is backspace, which removes the 'c'. The left
    // arrow then steps back over the whole two-byte character, so 'X' goes in before it.
    const WPARAM chars[] = {'a', 'b', 0x82, 0xA0, 'c', 8};
    for (WPARAM c : chars) PostMessageA(window, WM_CHAR, c, 0);
    PostMessageA(window, WM_KEYDOWN, VK_LEFT, 0);
    PostMessageA(window, WM_CHAR, 'X', 0);
    PostMessageA(window, WM_KEYDOWN, VK_HOME, 0); // no code
    // ProcessMessage dispatches up to six messages a call (see the main window tests), so six
    // calls cover the nine posted messages.
    Pump(6);
    check(FieldText(name) == "abX\x82\xA0", "typed: " + FieldText(name));
    // The cursor counts bytes: 'a', 'b', 'X' puts it at 3. The home key, posted as a key-down with
    // no character, left it there.
    check(GetKeyInputCursor(name) == 3 && CheckKeyInput(name) == 0, "the cursor after X, still typing");

    // Enter ends the field; what follows waits for the next one.
    PostMessageA(window, WM_CHAR, 13, 0);
    PostMessageA(window, WM_CHAR, '7', 0);
    PostMessageA(window, WM_CHAR, 'q', 0);
    Pump(4);
    check(CheckKeyInput(name) == 1 && FieldText(name) == "abX\x82\xA0", "Enter finished the field");
    int digits = MakeKeyInput(4, 0, 1, 1);
    SetActiveKeyInput(digits);
    // This field is made with its last two arguments set, and the checks below show it takes
    // digits only and ignores Esc. It leaves the IME off even though it is the active field.
    check(GetImeView().enabled == 0, "a digits-only field keeps the IME off");
    Pump(2);
    check(FieldText(digits) == "7", "the next field got the digit, refused the letter: " + FieldText(digits));
    PostMessageA(window, WM_CHAR, 27, 0);
    Pump(2);
    check(CheckKeyInput(digits) == 0, "Esc is ignored where it is not allowed");
    SetActiveKeyInput(name);
    // A field that ended with Enter reports 0 again once it is activated again.
    check(CheckKeyInput(name) == 0, "activating a field again restarts it");
    PostMessageA(window, WM_CHAR, 27, 0);
    Pump(2);
    check(CheckKeyInput(name) == 2, "an allowed Esc cancels");

    // Text and cursor setting.
    check(SetKeyInputString("12345", digits) == 0 && FieldText(digits) == "1234", "set text is cut");
    check(SetKeyInputCursor(1, digits) == 0 && GetKeyInputCursor(digits) == 1, "cursor set");
    char small[3];
    // A three-byte buffer holds two characters and the terminating zero, and the return is the
    // count copied.
    check(GetKeyInputString(small, sizeof small, name) == 2 && std::string(small) == "ab", "a short buffer");

    // Refusals.
    check(MakeKeyInput(1, 0, 0, 0) == -1 && MakeKeyInput(-5, 0, 0, 0) == -1, "a length below 2 is refused");
    std::vector<int> more;
    for (int i = 0; i < 18; ++i) more.push_back(MakeKeyInput(4, 0, 0, 0));
    // Counting name and digits, 18 more makes 20 live fields; one more is refused.
    check(more.back() != -1 && MakeKeyInput(4, 0, 0, 0) == -1, "the 21st field is refused");
    for (int h : more) DeleteKeyInput(h);
    check(DeleteKeyInput(digits) == 0 && DeleteKeyInput(digits) == -1, "a deleted field's handle is refused");
    // Each handle must be refused by every call: a deleted field's handle, -1, 0, and two made-up
    // values.
    const int stale[] = {digits, -1, 0, 0x08000000, name & ~(0xF << 27)};
    for (int h : stale) {
        char text[8];
        check(CheckKeyInput(h) == -1 && GetKeyInputString(text, sizeof text, h) == -1 &&
                  SetKeyInputString("a", h) == -1 && GetKeyInputCursor(h) == -1 && SetKeyInputCursor(0, h) == -1 &&
                  (h == -1 || SetActiveKeyInput(h) == -1) && DrawKeyInput(0, 0, h, GetDefaultFontHandle()) == -1,
              "refused handle " + std::to_string(h));
    }
    check(DrawKeyInput(0, 0, name, -1) == -1, "a bad font is refused");
    // name is the last field alive, and deleting it must also switch the IME off.
    check(DeleteKeyInput(name) == 0 && GetImeView().enabled == 0, "the last field's deletion switches the IME off");
    EndLibrary();
    return check.failures;
}

LogLines RunScenario(const char *name, const char *dirName)
{
    // Each scenario gets its own directory, and the child's AppLog.txt is read from there once the
    // child has ended.
    std::string dir = MakeTestDirectory(dirName);
    ChildResult child = RunChildScenario(name, dir);
    EXPECT_TRUE(child.finished) << name;
    EXPECT_EQ(0, child.exitCode) << name;
    return SplitLogLines(ReadWholeFile(dir + "AppLog.txt"));
}

TEST(KeyInput, ImeMessagesThroughTheSeam)
{
    LogLines log = RunScenario("key_input_ime_run", "key_input_ime");
    bool started = false;
    for (const std::string &line : log.lines)
        started = started || line.find("文字コードバッファの初期化を行います... 完了しました") != std::string::npos;
    EXPECT_TRUE(started) << "the buffer's start is logged";
}

TEST(KeyInput, TypedMessagesFieldsAndRefusals) { RunScenario("key_input_fields_run", "key_input_fields"); }

} // namespace
