// Typed characters, key-input fields and the IME, on the window system: the
// window procedure feeds the typed-byte ring, ProcessMessage applies it to
// the active field, and the IME's composition is kept for drawing.
#include <windows.h>
#include <imm.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "Vexlo.h"
#include "core/char_buffer.h"
#include "core/key_input_rules.h"
#include "core/main_window.h"
#include "core/sjis.h"
#include "d3d/d3d.h"
#include "font/font.h"
#include "font/string_draw.h"
#include "graph/handle_table.h"
#include "soft/soft_renderer.h"

namespace {

// Handle slots for key-input fields; EndKeyInputs walks exactly this many slots.
const int kFieldCapacity = 20;
// Bytes held for the composition string and for a result string, each including its terminator.
const int kImeStringBytes = 1024;
// Byte size of the clause table, which holds kImeClauseBytes / 4 DWORD offsets.
const int kImeClauseBytes = 1024;
// Largest maxLength MakeKeyInput accepts; each field's text buffer is one byte longer than its
// maxLength.
const int kMaxFieldLength = 1 << 20;
// Milliseconds the cursor stays shown, and then hidden, in each half of a blink.
const int kBlinkInterval = 500;
// Longest time OnOpenStatus keeps pumping messages after an open-status change: 2 ms.
const int kImeOpenWaitMicroseconds = 2000;
// At most this many candidates are drawn, whatever page size the IME reports.
const int kCandidateLines = 9;

// The seven text-input colours, in the order they are made.
enum TextInputColour {
    COLOUR_TEXT,
    COLOUR_CURSOR,
    COLOUR_COMPOSITION,
    COLOUR_CLAUSE,
    COLOUR_CANDIDATE,
    COLOUR_CONVERTING,
    COLOUR_SELECTED_CANDIDATE,
    // Number of colours; it sizes TextInputState::colours and the rgb table in StartCharBuffer.
    COLOUR_COUNT
};

// Everything the typed-byte ring, the fields and the IME handling share; its one instance, g_text,
// is zeroed again by StartCharBuffer.
struct TextInputState {
    // Typed bytes from the window procedure, read by ProcessKeyInput for the active field or by
    // GetInputChar.
    CharCodeRing ring;
    // Non-zero from WM_IME_STARTCOMPOSITION until WM_IME_ENDCOMPOSITION or until SetImeEnabled
    // turns the IME off.
    int imeComposing;
    // Cursor inside the composition, counted in characters, not bytes; BytesOfChars turns it back
    // into a byte offset for drawing.
    int imeCursor;
    char imeString[kImeStringBytes];
    // Candidate list owned here (from VX_ALLOC) or null; it changes only through CopyCandidates
    // and FreeCandidates.
    CANDIDATELIST *imeCandidates;
    int imeEnabled;
    // Open status as last read back in OnOpenStatus; SetImeOpen does not set it.
    int imeOpen;
    // Byte offsets into imeString where each clause starts, the last offset being the end; only
    // the first imeClauseCount entries are valid.
    DWORD imeClauses[kImeClauseBytes / 4];
    int imeClauseCount;
    // Set by the first IME message handled while enabled; only StartCharBuffer clears it.
    int imeUsed;
    // Colour values from GetColor, indexed by TextInputColour.
    int colours[COLOUR_COUNT];
    // Millisecond count at which the blink restarted; the cursor shows in the first half-period
    // after it.
    int cursorBlinkTime;
    int cursorBlinkInterval;
    int cursorShown;
    // Handle of the field ProcessKeyInput feeds, or -1 for none.
    int activeKeyInput;
    int inOpenStatus; // IMN_SETOPENSTATUS pumps messages: no re-entry
};

// Heap block behind each handle in g_fields; it comes from VX_ALLOC, so the field is assigned, not
// constructed.
struct KeyInputRecord {
    KeyInputField field;
};

// The same start StartCharBuffer builds, apart from the colours: no active field (-1), cursor
// shown, default blink interval.
TextInputState g_text = {{}, 0, 0, {}, nullptr, 0, 0, {}, 0, 0, {}, 0, kBlinkInterval, 1, -1, 0};
// Holds the field records by handle; DeleteKeyInput frees each record and its text.
HandleTable g_fields(HANDLE_KIND_KEY_INPUT, kFieldCapacity);

// ---- The system's input-context calls -------------------------------------------

HIMC ContextOf(HWND window)
{
    // The default IME window's context is used when there is one, else the window's own;
    // ReleaseContextOf picks the window the same way so the release matches.
    HWND imeWindow = ImmGetDefaultIMEWnd(window);
    return ImmGetContext(imeWindow != nullptr ? imeWindow : window);
}

void ReleaseContextOf(HWND window, HIMC context)
{
    HWND imeWindow = ImmGetDefaultIMEWnd(window);
    ImmReleaseContext(imeWindow != nullptr ? imeWindow : window, context);
}

LONG SystemGetCompositionString(HWND window, DWORD index, void *buffer, DWORD bytes)
{
    // Each System call takes and releases a context around one IMM call, so no context is held
    // between messages; with no context it returns IMM_ERROR_GENERAL, which callers treat like any
    // negative count.
    HIMC context = ContextOf(window);
    if (context == nullptr) return IMM_ERROR_GENERAL;
    LONG result = ImmGetCompositionStringA(context, index, buffer, bytes);
    ReleaseContextOf(window, context);
    return result;
}

DWORD SystemGetCandidateList(HWND window, void *list, DWORD bytes)
{
    HIMC context = ContextOf(window);
    // 0 is the no-list result CopyCandidates checks for.
    if (context == nullptr) return 0;
    DWORD result = ImmGetCandidateListA(context, 0, static_cast<CANDIDATELIST *>(list), bytes);
    ReleaseContextOf(window, context);
    return result;
}

BOOL SystemGetOpenStatus(HWND window)
{
    HIMC context = ContextOf(window);
    // Without a context the IME reads as closed.
    if (context == nullptr) return FALSE;
    BOOL open = ImmGetOpenStatus(context);
    ReleaseContextOf(window, context);
    return open;
}

BOOL SystemSetOpenStatus(HWND window, BOOL open)
{
    HIMC context = ContextOf(window);
    if (context == nullptr) return FALSE;
    BOOL done = ImmSetOpenStatus(context, open);
    ReleaseContextOf(window, context);
    return done;
}

// Not every import library of user32 carries this entry, so it is looked up.
BOOL SystemEnableIme(HWND window, BOOL enable)
{
    typedef BOOL(WINAPI * EnableIme)(HWND, BOOL);
    EnableIme call = reinterpret_cast<EnableIme>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleA("user32.dll"), "WINNLSEnableIME")));
    // Without the entry nothing is switched and the result is FALSE.
    return call != nullptr ? call(window, enable) : FALSE;
}

// Default table; SetImeContextCalls puts another table in g_ime, and null brings this one back.
const ImeContextCalls kSystemCalls = {SystemGetCompositionString, SystemGetCandidateList, SystemGetOpenStatus,
                                      SystemSetOpenStatus, SystemEnableIme};
// Every IME call below goes through this table, never straight to the IMM functions.
ImeContextCalls g_ime = kSystemCalls;

// ---- State helpers ----------------------------------------------------------------

KeyInputRecord *FindField(int handle) { return static_cast<KeyInputRecord *>(g_fields.Find(handle)); }

void RestartBlink()
{
    // Shows the cursor at once and starts a new shown half-period now, so the cursor does not
    // vanish while typing.
    g_text.cursorBlinkTime = GetMilliCount(0);
    g_text.cursorShown = 1;
}

void FreeCandidates()
{
    // The pointer is nulled so later frees and the drawing check see no list.
    if (g_text.imeCandidates != nullptr) VX_FREE(g_text.imeCandidates);
    g_text.imeCandidates = nullptr;
}

void ReadCompositionString(HWND window)
{
    // One byte less than the buffer is asked for, leaving room for the terminator; a negative
    // error result becomes an empty string.
    LONG bytes = g_ime.getCompositionString(window, GCS_COMPSTR, g_text.imeString, kImeStringBytes - 1);
    if (bytes < 0) bytes = 0;
    if (bytes > kImeStringBytes - 1) bytes = kImeStringBytes - 1;
    g_text.imeString[bytes] = '\0';
}

void PushResultString(HWND window)
{
    char result[kImeStringBytes];
    LONG bytes = g_ime.getCompositionString(window, GCS_RESULTSTR, result, sizeof result - 1);
    if (bytes < 0) bytes = 0;
    if (bytes > kImeStringBytes - 1) bytes = kImeStringBytes - 1;
    // A result cut at the buffer's end may end in a lead byte without its
    // trail byte, which would pair with the next typed byte: it is left out.
    result[bytes] = '\0';
    // PreviousCharStart gives whole - 1 only when the last byte stands as a character of its own;
    // if that byte is a lead byte, its trail byte was cut. Bytes go in one at a time, so a
    // two-byte character reaches the ring as lead then trail.
    int whole = static_cast<int>(bytes);
    if (whole > 0 && PreviousCharStart(result, whole) == whole - 1 &&
        IsSjisLeadByte(static_cast<unsigned char>(result[whole - 1])))
        --whole;
    for (int i = 0; i < whole; ++i) PushCharCode(static_cast<unsigned char>(result[i]));
}

void ReadClauses(HWND window)
{
    // The clause table is a list of DWORD offsets: 12 bytes give 3 offsets, that is two clauses.
    LONG bytes = g_ime.getCompositionString(window, GCS_COMPCLAUSE, g_text.imeClauses, kImeClauseBytes);
    if (bytes < 0) bytes = 0;
    if (bytes > kImeClauseBytes) bytes = kImeClauseBytes;
    g_text.imeClauseCount = static_cast<int>(bytes / 4);
}

void OnComposition(HWND window, LPARAM flags)
{
    // The result is pushed before the composition is read again, so committed text reaches the
    // ring while the drawing keeps only what is still being composed.
    if (flags & GCS_COMPSTR) ReadCompositionString(window);
    if (flags & GCS_RESULTSTR) {
        PushResultString(window);
        ReadCompositionString(window);
    }
    if (flags & GCS_CURSORPOS) {
        // The position comes back as the call's result, not in a buffer; it is taken as a byte
        // offset and stored as a character count.
        LONG position = g_ime.getCompositionString(window, GCS_CURSORPOS, nullptr, 0);
        g_text.imeCursor = CountCharsBefore(g_text.imeString, position < 0 ? 0 : static_cast<int>(position));
    }
    if (flags & GCS_COMPCLAUSE) ReadClauses(window);
}

// A list whose offsets or strings leave its own size is dropped.
bool IsWholeCandidateList(const CANDIDATELIST *list, DWORD size)
{
    // head is where the dwOffset array begins. The reported size must lie within the bytes held,
    // the count must fit in the offset array, and each string must start inside dwSize with a NUL
    // before it, so DrawCandidates can read each string as a C string.
    const DWORD head = offsetof(CANDIDATELIST, dwOffset);
    if (size < head || list->dwSize > size || list->dwSize < head) return false;
    if (list->dwCount > (list->dwSize - head) / sizeof(DWORD)) return false;
    const char *bytes = reinterpret_cast<const char *>(list);
    for (DWORD i = 0; i < list->dwCount; ++i) {
        DWORD at = list->dwOffset[i];
        if (at >= list->dwSize || std::memchr(bytes + at, 0, list->dwSize - at) == nullptr) return false;
    }
    return true;
}

void CopyCandidates(HWND window)
{
    // The old list is freed first, so a failed copy leaves no list rather than a stale one.
    FreeCandidates();
    // A call without a buffer asks for the size; the second call fills the block.
    DWORD size = g_ime.getCandidateList(window, nullptr, 0);
    if (size == 0) return;
    // VX_ALLOC takes an int, so a size above the int range ends the program just as a failed
    // allocation does.
    if (size > 0x7FFFFFFF) ExitWithError("漢字変換候補を保存するメモリがありません");
    auto *list = static_cast<CANDIDATELIST *>(VX_ALLOC(static_cast<int>(size)));
    if (list == nullptr) ExitWithError("漢字変換候補を保存するメモリがありません");
    DWORD got = g_ime.getCandidateList(window, list, size);
    // An empty list, one larger than asked for, or one that is not whole is dropped, leaving no
    // candidates.
    if (got == 0 || got > size || !IsWholeCandidateList(list, size)) {
        VX_FREE(list);
        return;
    }
    g_text.imeCandidates = list;
}

void OnOpenStatus(HWND window, WPARAM wParam, LPARAM lParam)
{
    // Default processing and the pump below can deliver IMN_SETOPENSTATUS again; those nested
    // calls return at once without reading the status.
    if (g_text.inOpenStatus) return;
    g_text.inOpenStatus = 1;
    DefWindowProcA(window, WM_IME_NOTIFY, wParam, lParam);
    long long start = GetMicroCount(0);
    // Pumps messages until ProcessMessage returns non-zero or 2 ms pass, then reads the status the
    // IME has settled on.
    while (ProcessMessage() == 0 && GetMicroCount(0) - start < kImeOpenWaitMicroseconds) {
    }
    g_text.imeOpen = g_ime.getOpenStatus(window) ? 1 : 0;
    g_text.inOpenStatus = 0;
}

void OnNotify(HWND window, WPARAM wParam, LPARAM lParam)
{
    switch (wParam) {
    // All three replace the copy with the IME's current list.
    case IMN_OPENCANDIDATE:
    case IMN_CHANGECANDIDATE:
    case IMN_SETCANDIDATEPOS:
        CopyCandidates(window);
        break;
    case IMN_CLOSECANDIDATE:
        FreeCandidates();
        break;
    case IMN_SETOPENSTATUS:
        OnOpenStatus(window, wParam, lParam);
        break;
    default:
        break;
    }
}

// ---- Drawing ------------------------------------------------------------------------

int MeasureText(const char *text, int bytes, int fontHandle)
{
    // Width from FontCacheStringDraw over the first bytes of text; a byte count of zero or less
    // and a negative result both give 0.
    if (bytes <= 0) return 0;
    int width = FontCacheStringDraw(0, 0, 0, text, 0, nullptr, fontHandle, 0, bytes, 0, nullptr);
    return width < 0 ? 0 : width;
}

void DrawTextPiece(int x, int y, const char *text, int bytes, int colour, int fontHandle)
{
    if (bytes <= 0) return;
    // Only these bytes are copied, so DrawStringToHandle gets a string that ends at the piece and
    // not at the source's terminator.
    std::string piece(text, static_cast<size_t>(bytes));
    DrawStringToHandle(x, y, piece.c_str(), colour, fontHandle, 0, 0);
}

void DrawBar(int x1, int y1, int x2, int y2, int colour)
{
    // An empty or inverted rectangle draws nothing; otherwise the fill goes through Direct3D when
    // it is in use, else through the software renderer.
    if (x2 <= x1 || y2 <= y1) return;
    if (IsDirect3DInUse())
        DrawBox3D(x1, y1, x2, y2, colour);
    else
        G_DDraw_DrawFillBox(x1, y1, x2, y2, colour);
}

// Byte position of the character `chars` characters into text.
int BytesOfChars(const char *text, int chars)
{
    // A lead byte just before the terminator counts as one byte. For a one-byte character followed
    // by a two-byte one, chars = 2 gives 3; the walk stops at the terminator, so larger counts
    // give the text's length.
    int at = 0;
    for (int i = 0; i < chars && text[at] != '\0'; ++i)
        at += IsSjisLeadByte(static_cast<unsigned char>(text[at])) && text[at + 1] != '\0' ? 2 : 1;
    return at;
}

// The composition at (x, y): its text, a line under each clause (the one
// that holds the IME's cursor, which is the one being converted, in its own
// colour). The width drawn.
int DrawComposition(int x, int y, int height, int fontHandle)
{
    const char *text = g_text.imeString;
    const int length = static_cast<int>(std::strlen(text));
    DrawTextPiece(x, y, text, length, g_text.colours[COLOUR_COMPOSITION], fontHandle);
    // Composition of 6 bytes, clauses {0, 4, 6}, cursor byte 4: [0,4) gets COLOUR_CLAUSE and [4,6)
    // COLOUR_CONVERTING; a cursor at the very end marks the last clause.
    const int cursorByte = BytesOfChars(text, g_text.imeCursor);
    for (int i = 0; i + 1 < g_text.imeClauseCount; ++i) {
        int from = static_cast<int>(g_text.imeClauses[i]), to = static_cast<int>(g_text.imeClauses[i + 1]);
        // A clause lying outside the text, or an empty one, is skipped rather than drawn.
        if (from < 0 || to > length || from >= to) continue;
        bool converting = cursorByte >= from && (cursorByte < to || (to == length && cursorByte == length));
        int x1 = x + MeasureText(text, from, fontHandle), x2 = x + MeasureText(text, to, fontHandle);
        // Bars are 2 pixels high, just under the text, and inset one pixel at each end so
        // neighbouring clauses stay apart.
        DrawBar(x1 + 1, y + height, x2 - 1, y + height + 2,
                g_text.colours[converting ? COLOUR_CONVERTING : COLOUR_CLAUSE]);
    }
    // With fewer than two offsets there is no clause range, so one underline spans the whole
    // composition.
    if (g_text.imeClauseCount < 2)
        DrawBar(x, y + height, x + MeasureText(text, length, fontHandle), y + height + 2,
                g_text.colours[COLOUR_CLAUSE]);
    return MeasureText(text, length, fontHandle);
}

void DrawCandidates(int x, int y, int height, int fontHandle)
{
    const CANDIDATELIST *list = g_text.imeCandidates;
    const char *bytes = reinterpret_cast<const char *>(list);
    // A page start past the list falls back to the first candidate; a page size of 0 means
    // kCandidateLines, and more than that is capped.
    DWORD first = list->dwPageStart < list->dwCount ? list->dwPageStart : 0;
    DWORD lines = list->dwPageSize != 0 ? list->dwPageSize : kCandidateLines;
    if (lines > kCandidateLines) lines = kCandidateLines;
    for (DWORD i = 0; i < lines && first + i < list->dwCount; ++i) {
        char line[8];
        // Labels count from 1 within the page; i + 1 is at most 9 here.
        wsprintfA(line, "%u:", static_cast<unsigned>(i + 1));
        std::string text = std::string(line) + (bytes + list->dwOffset[first + i]);
        // The index is compared across the whole list, so the selection is highlighted only when
        // it lies on the shown page.
        int colour = g_text.colours[first + i == list->dwSelection ? COLOUR_SELECTED_CANDIDATE : COLOUR_CANDIDATE];
        DrawTextPiece(x, y + static_cast<int>(i) * (height + 2), text.c_str(), static_cast<int>(text.size()), colour,
                      fontHandle);
    }
}

bool CursorShownNow()
{
    // With interval 500, elapsed 700 gives 700 / 500 = 1, odd, so hidden; 1200 gives 2, shown. A
    // negative elapsed time shows the cursor. The result is also kept in cursorShown.
    int elapsed = GetMilliCount(0) - g_text.cursorBlinkTime;
    int interval = g_text.cursorBlinkInterval > 0 ? g_text.cursorBlinkInterval : kBlinkInterval;
    g_text.cursorShown = elapsed < 0 || (elapsed / interval) % 2 == 0;
    return g_text.cursorShown != 0;
}

} // namespace

// ---- The library's side ---------------------------------------------------------------

void SetImeContextCalls(const ImeContextCalls *calls) { g_ime = calls != nullptr ? *calls : kSystemCalls; }

// Goes through g_ime, so a replaced table also sees enable changes.
void SwitchImeOfWindow(HWND window, int enable) { g_ime.enableIme(window, enable ? TRUE : FALSE); }

int StartCharBuffer()
{
    AddAppLog("文字コードバッファの初期化を行います... ");
    // Fields and the candidate list are freed before the memset below, which would otherwise lose
    // the pointers to them.
    EndKeyInputs();
    // Zeroes the ring, the composition, the IME flags and the clause count; the assignments below
    // restore the non-zero defaults.
    std::memset(&g_text, 0, sizeof g_text);
    // RGB triples in TextInputColour order.
    const int rgb[COLOUR_COUNT][3] = {{255, 255, 255}, {255, 255, 255}, {255, 255, 0}, {0, 255, 255},
                                      {255, 255, 255}, {255, 50, 50},   {255, 255, 20}};
    for (int i = 0; i < COLOUR_COUNT; ++i) g_text.colours[i] = GetColor(rgb[i][0], rgb[i][1], rgb[i][2]);
    g_text.activeKeyInput = -1;
    g_text.cursorBlinkTime = 0;
    g_text.cursorBlinkInterval = kBlinkInterval;
    g_text.cursorShown = 1;
    AddAppLog("完了しました\n");
    return 0;
}

int IsCharBufferFull() { return IsCharRingFull(g_text.ring) ? 1 : 0; }

int PushCharCode(unsigned char code) { return PushCharRing(g_text.ring, code); }

// Gives 0, 1 or 2 bytes; with consume 0 the bytes stay in the ring.
int PopCharCode(unsigned char out[2], int consume) { return PopCharRing(g_text.ring, out, consume); }

int ImeWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // While disabled nothing is recorded; the result is 0 in every case.
    if (!g_text.imeEnabled) return 0;
    g_text.imeUsed = 1;
    // Any IME message counts as activity and shows the cursor.
    RestartBlink();
    switch (message) {
    case WM_IME_STARTCOMPOSITION:
        g_text.imeCursor = 0;
        g_text.imeComposing = 1;
        break;
    case WM_IME_ENDCOMPOSITION:
        // Composition ends: text and clauses are cleared, and the candidate list is not freed here
        // but waits for IMN_CLOSECANDIDATE.
        g_text.imeString[0] = '\0';
        g_text.imeClauseCount = 0;
        g_text.imeComposing = 0;
        break;
    case WM_IME_COMPOSITION:
        OnComposition(window, lParam);
        break;
    case WM_IME_NOTIFY:
        OnNotify(window, wParam, lParam);
        break;
    default:
        break;
    }
    return 0;
}

int ProcessKeyInput()
{
    // With no active field the ring is left for GetInputChar; a handle that no longer names a
    // field gives -1.
    if (g_text.activeKeyInput == -1) return 0;
    KeyInputRecord *record = FindField(g_text.activeKeyInput);
    if (record == nullptr) return -1;
    // The blink restarts only when at least one character was applied.
    if (FeedKeyInputField(record->field, g_text.ring) > 0) RestartBlink();
    return 0;
}

int EndKeyInputs()
{
    // DeleteKeyInput clears the active field and turns the IME off when the last field goes; the
    // assignment after the loop also covers the case where no field existed.
    for (int i = 0; i < kFieldCapacity; ++i) {
        int handle = g_fields.HandleAt(i);
        if (handle != -1) DeleteKeyInput(handle);
    }
    g_text.activeKeyInput = -1;
    FreeCandidates();
    return 0;
}

ImeView GetImeView()
{
    // The view points into g_text; its string, clauses and list change with the next IME message
    // or state change.
    return ImeView{g_text.imeComposing, g_text.imeCursor, g_text.imeString,  g_text.imeClauses,
                   g_text.imeClauseCount, g_text.imeCandidates, g_text.imeEnabled, g_text.imeOpen,
                   g_text.imeUsed};
}

// ---- Public operations -------------------------------------------------------------------

extern "C" int SetImeEnabled(int flag)
{
    // Any non-zero flag counts as 1, so repeated calls with different non-zero values do nothing.
    flag = flag ? 1 : 0;
    if (flag == g_text.imeEnabled) return 0;
    HWND window = GetMainWindowHandle();
    // Without a main window only the flag changes.
    if (window != nullptr) SwitchImeOfWindow(window, flag);
    g_text.imeEnabled = flag;
    // Turning the IME off drops the composition and candidates at once, since ImeWindowProc
    // ignores the IME's later messages.
    if (!flag) {
        FreeCandidates();
        g_text.imeString[0] = '\0';
        g_text.imeClauseCount = 0;
        g_text.imeComposing = 0;
    }
    return 0;
}

extern "C" int SetImeOpen(int flag)
{
    HWND window = GetMainWindowHandle();
    // Only 1 opens; any other value asks to close, and imeOpen changes later, when
    // IMN_SETOPENSTATUS arrives.
    if (window != nullptr) g_ime.setOpenStatus(window, flag == 1);
    return 0;
}

extern "C" int GetImeOpen(void) { return g_text.imeOpen; }

extern "C" int GetInputChar(int consume)
{
    unsigned char bytes[2];
    int n = PopCharCode(bytes, consume);
    // A two-byte character packs the lead byte low and the trail high: lead 0x82 and trail 0xA0
    // give 0xA082. An empty ring, or a lead byte whose trail has not come, gives 0.
    if (n == 2) return bytes[0] | (bytes[1] << 8);
    return n == 1 ? bytes[0] : 0;
}

extern "C" int MakeKeyInput(int maxLength, int escAllowed, int singleByteOnly, int digitsOnly)
{
    // maxLength is in bytes, so at least one two-byte character fits.
    if (maxLength < 2 || maxLength > kMaxFieldLength) return -1;
    auto *record = static_cast<KeyInputRecord *>(VX_ALLOC(static_cast<int>(sizeof(KeyInputRecord))));
    // One more byte for the terminator.
    char *text = static_cast<char *>(VX_ALLOC(maxLength + 1));
    // Add runs only when both blocks exist; on any failure both are freed and nothing is
    // registered.
    int handle = record != nullptr && text != nullptr ? g_fields.Add(record) : -1;
    if (handle == -1) {
        if (record != nullptr) VX_FREE(record);
        if (text != nullptr) VX_FREE(text);
        return -1;
    }
    text[0] = '\0';
    record->field = KeyInputField{0, 0, 0, maxLength, 0, text, escAllowed ? 1 : 0, singleByteOnly ? 1 : 0,
                                  digitsOnly ? 1 : 0};
    return handle;
}

extern "C" int DeleteKeyInput(int keyInputHandle)
{
    auto *record = static_cast<KeyInputRecord *>(g_fields.Remove(keyInputHandle));
    // An unknown handle gives -1 and frees nothing.
    if (record == nullptr) return -1;
    VX_FREE(record->field.text);
    VX_FREE(record);
    if (g_text.activeKeyInput == keyInputHandle) g_text.activeKeyInput = -1;
    // With the last field gone, the IME is switched off.
    if (g_fields.InUse() == 0) SetImeEnabled(0);
    return 0;
}

extern "C" int SetActiveKeyInput(int keyInputHandle)
{
    if (keyInputHandle == -1) {
        g_text.activeKeyInput = -1;
        SetImeEnabled(0);
        return 0;
    }
    KeyInputRecord *record = FindField(keyInputHandle);
    if (record == nullptr) return -1;
    // Clears the result of a finished field so it can take input again.
    record->field.finished = 0;
    record->field.cancelled = 0;
    g_text.activeKeyInput = keyInputHandle;
    // The IME is on only for fields that accept two-byte text.
    SetImeEnabled(record->field.singleByteOnly || record->field.digitsOnly ? 0 : 1);
    RestartBlink();
    return 0;
}

extern "C" int GetActiveKeyInput(void) { return g_text.activeKeyInput; }

extern "C" int CheckKeyInput(int keyInputHandle)
{
    const KeyInputRecord *record = FindField(keyInputHandle);
    if (record == nullptr) return -1;
    // 0 while typing, 1 when ended with Enter, 2 when cancelled with Escape; -1 for an unknown
    // handle.
    if (!record->field.finished) return 0;
    return record->field.cancelled ? 2 : 1;
}

extern "C" int GetKeyInputString(char *buffer, int bufferSize, int keyInputHandle)
{
    const KeyInputRecord *record = FindField(keyInputHandle);
    if (record == nullptr || buffer == nullptr || bufferSize < 1) return -1;
    // The limit bufferSize - 1 leaves room for the terminator; the result is the byte count
    // copied.
    size_t kept = SjisPrefixLength(record->field.text, static_cast<size_t>(record->field.length),
                                   static_cast<size_t>(bufferSize - 1));
    std::memcpy(buffer, record->field.text, kept);
    buffer[kept] = '\0';
    return static_cast<int>(kept);
}

extern "C" int SetKeyInputString(const char *text, int keyInputHandle)
{
    KeyInputRecord *record = FindField(keyInputHandle);
    if (record == nullptr || text == nullptr) return -1;
    // The text is cut to the field's maxLength and the cursor moves to its end.
    SetKeyInputFieldText(record->field, text);
    return 0;
}

extern "C" int GetKeyInputCursor(int keyInputHandle)
{
    const KeyInputRecord *record = FindField(keyInputHandle);
    return record != nullptr ? record->field.cursor : -1;
}

extern "C" int SetKeyInputCursor(int position, int keyInputHandle)
{
    KeyInputRecord *record = FindField(keyInputHandle);
    if (record == nullptr) return -1;
    // SetKeyInputFieldCursor clamps the position and moves it onto a character start.
    SetKeyInputFieldCursor(record->field, position);
    return 0;
}

extern "C" int DrawKeyInput(int x, int y, int keyInputHandle, int fontHandle)
{
    const KeyInputRecord *record = FindField(keyInputHandle);
    if (record == nullptr || !CheckFontHandle(fontHandle)) return -1;
    const KeyInputField &field = record->field;
    const int height = GetFontSizeToHandle(fontHandle);
    // A finished field draws no cursor and no composition, even while it is still the active one.
    const bool active = keyInputHandle == g_text.activeKeyInput && !field.finished;
    const bool composing = active && g_text.imeComposing && g_text.imeString[0] != '\0';

    // The field is drawn in two pieces so the composition can sit at the cursor: the text before
    // the cursor, then the composition, then the rest, shifted right by the composition's width.
    DrawTextPiece(x, y, field.text, field.cursor, g_text.colours[COLOUR_TEXT], fontHandle);
    const int atCursor = x + MeasureText(field.text, field.cursor, fontHandle);
    int cursorX = atCursor, restX = atCursor;
    if (composing) {
        restX = atCursor + DrawComposition(atCursor, y, height, fontHandle);
        // While composing, the cursor bar goes to the IME's cursor inside the composition, not to
        // the field's cursor.
        cursorX = atCursor + MeasureText(g_text.imeString, BytesOfChars(g_text.imeString, g_text.imeCursor), fontHandle);
    }
    DrawTextPiece(restX, y, field.text + field.cursor, field.length - field.cursor, g_text.colours[COLOUR_TEXT],
                  fontHandle);
    if (active && CursorShownNow()) DrawBar(cursorX, y, cursorX + 2, y + height, g_text.colours[COLOUR_CURSOR]);
    // Candidates are listed 4 pixels below the line, starting under the composition.
    if (composing && g_text.imeCandidates != nullptr) DrawCandidates(atCursor, y + height + 4, height, fontHandle);
    return 0;
}
