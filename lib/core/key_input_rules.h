// Typed text without the window system: the circular buffer of typed bytes
// and the editing rules of a key-input field. Shift-JIS double-byte
// characters stay whole everywhere. Platform-free.
#ifndef VEXLO_CORE_KEY_INPUT_RULES_H
#define VEXLO_CORE_KEY_INPUT_RULES_H

// Control codes that the editing keys put into the buffer (the keys that
// have no character of their own) and the characters that act as keys.
enum CharControlCode : unsigned char {
    CHAR_CODE_BACK = 0x08,
    CHAR_CODE_TAB = 0x09,
    CHAR_CODE_ENTER = 0x0D,
    CHAR_CODE_DELETE = 0x10,
    CHAR_CODE_ESCAPE = 0x1B,
    CHAR_CODE_RIGHT = 0x1C,
    CHAR_CODE_LEFT = 0x1D,
    CHAR_CODE_UP = 0x1E,
    CHAR_CODE_DOWN = 0x1F,
};

// The code a key-down of an editing key puts into the buffer (Delete, Left,
// Right, Up, Down by their virtual-key numbers), or 0 for other keys.
unsigned char ControlCodeOfVirtualKey(int virtualKey);

// 1025 bytes, of which 1024 can be waiting: the write index never catches
// up with the read index.
const int CHAR_RING_SIZE = 1025;

struct CharCodeRing {
    unsigned char bytes[CHAR_RING_SIZE];
    int readIndex;
    int writeIndex;
};

void ClearCharRing(CharCodeRing &ring);
bool IsCharRingFull(const CharCodeRing &ring);
// 0, or -1 when the ring is full (the byte is dropped).
int PushCharRing(CharCodeRing &ring, unsigned char code);
// The next character into out: 1 or 2 bytes, or 0 when nothing is waiting
// or only the lead byte of a double-byte character has come. consume 0
// leaves the character in the ring.
int PopCharRing(CharCodeRing &ring, unsigned char out[2], int consume);

// Characters in the first `bytes` bytes of text, a double-byte character
// counting once (one that the count cuts in half counts too).
int CountCharsBefore(const char *text, int bytes);

// A key-input field's text and state. text holds maxLength + 1 bytes.
struct KeyInputField {
    int finished;  // Enter, or an allowed Esc, ended the input
    int cancelled; // it was Esc
    int length;    // bytes of text, without the terminator
    int maxLength; // at least 2, so that a double-byte character fits
    int cursor;    // byte position, always at a character boundary
    char *text;
    int escAllowed;
    int singleByteOnly;
    int digitsOnly;
};

// One character (n = 1 or 2 bytes) typed into the field: an editing key
// acts, anything else is inserted at the cursor under the field's rules.
void ApplyKeyInputChar(KeyInputField &field, const unsigned char *bytes, int n);
// Applies the waiting characters until the ring is empty or the field is
// finished; later bytes stay for the next field. The characters applied.
int FeedKeyInputField(KeyInputField &field, CharCodeRing &ring);
// Replaces the text (cut to maxLength without splitting a character; a
// lead byte without its trail byte is left out) and puts the cursor at its
// end.
void SetKeyInputFieldText(KeyInputField &field, const char *text);
// Moves the cursor to position, clamped to the text and moved back to the
// start of the character it would split.
void SetKeyInputFieldCursor(KeyInputField &field, int position);
// Byte position of the start of the character that ends at position.
int PreviousCharStart(const char *text, int position);

#endif
