// Typed characters, key-input fields and the IME: the library's side of the
// typed-byte ring and of the editing rules in key_input_rules.h.
#ifndef VEXLO_CORE_CHAR_BUFFER_H
#define VEXLO_CORE_CHAR_BUFFER_H

#include <windows.h>

// Empties the typed-byte ring and the IME state, sets the text-input
// colours (after the display start: they are screen values). 0.
int StartCharBuffer();
int IsCharBufferFull();
// 0, or -1 when the ring is full.
int PushCharCode(unsigned char code);
// The next typed character into out: 1 or 2 bytes, 0 when nothing (whole)
// is waiting; consume 0 leaves it waiting.
int PopCharCode(unsigned char out[2], int consume);
// The window procedure's IME messages (start, end and progress of a
// composition, context and notifications). 0.
int ImeWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Applies the waiting characters to the active key-input field (run by
// ProcessMessage). 0, or -1 when the active handle names no field.
int ProcessKeyInput();
// Deletes every key-input field and drops the IME's candidate list. 0.
int EndKeyInputs();

// The input-context calls of the IME path. The library uses the system's;
// tests put their own in, as no IME can be driven on a machine without one.
// getCompositionString follows ImmGetCompositionStringA (bytes copied, or
// the size needed when bytes is 0); getCandidateList follows
// ImmGetCandidateListA for list 0.
struct ImeContextCalls {
    LONG (*getCompositionString)(HWND window, DWORD index, void *buffer, DWORD bytes);
    DWORD (*getCandidateList)(HWND window, void *list, DWORD bytes);
    BOOL (*getOpenStatus)(HWND window);
    BOOL (*setOpenStatus)(HWND window, BOOL open);
    BOOL (*enableIme)(HWND window, BOOL enable);
};
// Null puts the system's calls back.
void SetImeContextCalls(const ImeContextCalls *calls);
// Lets the window's IME show (1) or keeps it off (0), through those calls.
void SwitchImeOfWindow(HWND window, int enable);

// What the IME state holds, for tests and drawing.
struct ImeView {
    int composing;
    int cursor; // in characters of the composition
    const char *composition;
    const DWORD *clauses; // byte offsets of the clause starts, and the end
    int clauseCount;
    const CANDIDATELIST *candidates; // null when no list is open
    int enabled;
    int open;
    int used;
};
ImeView GetImeView();

#endif
