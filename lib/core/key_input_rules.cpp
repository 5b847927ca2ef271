/*
 * Turns typed bytes into edits of a key-input field, with no window-system calls: a byte ring,
 * Shift-JIS character walking and the edit steps. FeedKeyInputField pops whole characters with
 * PopCharRing and hands each to ApplyKeyInputChar, which treats one-byte control codes as edits or
 * as finishing and sends anything else through Insert's filters. Backward steps find a character's
 * start by walking from the text's start. Field text stays NUL-terminated at length bytes.
 */
#include "key_input_rules.h"

#include <cstring>

#include "sjis.h"

namespace {

const int kVkLeft = 0x25, kVkUp = 0x26, kVkRight = 0x27, kVkDown = 0x28, kVkDelete = 0x2E;

bool IsLead(const char *text, int at) { return IsSjisLeadByte(static_cast<unsigned char>(text[at])); }

// PopCharRing asks this before the lead-byte test, so these codes pop as single bytes even if
// their value would read as a lead byte.
bool IsControlCode(unsigned char c)
{
    return c == CHAR_CODE_DELETE || c == CHAR_CODE_LEFT || c == CHAR_CODE_RIGHT || c == CHAR_CODE_UP ||
           c == CHAR_CODE_DOWN;
}

// Wraps to 0 after CHAR_RING_SIZE - 1.
int NextIndex(int index) { return index == CHAR_RING_SIZE - 1 ? 0 : index + 1; }

// Bytes of the character that starts at `at`: 2 for a lead byte with its
// trail byte inside the text, else 1.
int CharBytesAt(const char *text, int length, int at)
{
    // A lead byte at the very end of the text counts as one byte, so no step goes past length.
    return IsLead(text, at) && at + 1 < length ? 2 : 1;
}

void RemoveBytes(KeyInputField &field, int at, int count)
{
    // The + 1 also moves the terminator; at + count must not pass length.
    std::memmove(field.text + at, field.text + at + count, static_cast<size_t>(field.length - at - count + 1));
    field.length -= count;
}

// The start of the text's last character.
int LastCharStart(const KeyInputField &field)
{
    // Empty text gives 0.
    int at = 0, last = 0;
    while (at < field.length) {
        last = at;
        at += CharBytesAt(field.text, field.length, at);
    }
    return last;
}

void DropLastChar(KeyInputField &field)
{
    // A cursor that was at the end stays at the new end; any other cursor is only clamped.
    const bool cursorAtEnd = field.cursor == field.length;
    int last = LastCharStart(field);
    field.length = last;
    field.text[last] = '\0';
    if (cursorAtEnd || field.cursor > field.length) field.cursor = field.length;
}

bool MayInsert(const KeyInputField &field, const unsigned char *bytes, int n)
{
    // Other control bytes (Ctrl with a letter, line feed, DEL) are no text:
    // a field holds printable characters only.
    if (n == 1 && (bytes[0] < 0x20 || bytes[0] == 0x7F)) return false;
    if (field.singleByteOnly && n == 2) return false;
    if (field.digitsOnly) {
        if (n != 1) return false;
        // A minus sign goes only at position 0, and only if the text does not already start with
        // one.
        if (bytes[0] == '-') return field.cursor == 0 && !(field.length > 0 && field.text[0] == '-');
        return bytes[0] >= '0' && bytes[0] <= '9';
    }
    return true;
}

void Insert(KeyInputField &field, const unsigned char *bytes, int n)
{
    // A character longer than the whole field is refused; otherwise characters are dropped from
    // the end until it fits, so with maxLength 5, length 5 and n = 2, characters go until length
    // is 3 or less.
    if (!MayInsert(field, bytes, n) || n > field.maxLength) return;
    while (field.length + n > field.maxLength) DropLastChar(field);
    // The tail and its terminator move n bytes right; the maxLength + 1 buffer holds them.
    std::memmove(field.text + field.cursor + n, field.text + field.cursor,
                 static_cast<size_t>(field.length - field.cursor + 1));
    std::memcpy(field.text + field.cursor, bytes, static_cast<size_t>(n));
    field.cursor += n;
    field.length += n;
}

} // namespace

unsigned char ControlCodeOfVirtualKey(int virtualKey)
{
    switch (virtualKey) {
    case kVkDelete: return CHAR_CODE_DELETE;
    case kVkLeft: return CHAR_CODE_LEFT;
    case kVkRight: return CHAR_CODE_RIGHT;
    case kVkUp: return CHAR_CODE_UP;
    case kVkDown: return CHAR_CODE_DOWN;
    default: return 0;
    }
}

void ClearCharRing(CharCodeRing &ring) { std::memset(&ring, 0, sizeof ring); }

// One slot always stays unused: equal indices mean empty, so the ring holds at most CHAR_RING_SIZE
// - 1 bytes.
bool IsCharRingFull(const CharCodeRing &ring) { return NextIndex(ring.writeIndex) == ring.readIndex; }

int PushCharRing(CharCodeRing &ring, unsigned char code)
{
    // When full the byte is not stored and -1 is returned.
    if (IsCharRingFull(ring)) return -1;
    ring.bytes[ring.writeIndex] = code;
    ring.writeIndex = NextIndex(ring.writeIndex);
    return 0;
}

int PopCharRing(CharCodeRing &ring, unsigned char out[2], int consume)
{
    // Empty ring gives 0; with consume 0 the read index stays put, so the call only looks.
    if (ring.readIndex == ring.writeIndex) return 0;
    const int first = ring.readIndex;
    const unsigned char lead = ring.bytes[first];
    if (IsControlCode(lead) || !IsSjisLeadByte(lead)) {
        out[0] = lead;
        if (consume) ring.readIndex = NextIndex(first);
        return 1;
    }
    const int second = NextIndex(first);
    if (second == ring.writeIndex) return 0; // the trail byte has not come yet
    out[0] = lead;
    out[1] = ring.bytes[second];
    if (consume) ring.readIndex = NextIndex(second);
    return 2;
}

// A two-byte character that starts before bytes counts once: for a one-byte character, a two-byte
// one and another one-byte character, bytes = 3 gives 2.
int CountCharsBefore(const char *text, int bytes)
{
    int count = 0;
    for (int at = 0; at < bytes && text[at] != '\0'; at += IsLead(text, at) && text[at + 1] != '\0' ? 2 : 1)
        ++count;
    return count;
}

int PreviousCharStart(const char *text, int position)
{
    // Walked from the start: a trail byte can look like a lead byte, so the
    // byte two before the position does not tell where the character began.
    int at = 0, previous = 0;
    while (at < position) {
        previous = at;
        at += IsLead(text, at) && text[at + 1] != '\0' ? 2 : 1;
    }
    return previous;
}

void ApplyKeyInputChar(KeyInputField &field, const unsigned char *bytes, int n)
{
    // A two-byte character maps to 0x100, which no case matches, so it goes to Insert.
    switch (n == 1 ? bytes[0] : 0x100) {
    case CHAR_CODE_BACK:
        if (field.cursor > 0) {
            // Backspace removes the whole character before the cursor, one or two bytes.
            int start = PreviousCharStart(field.text, field.cursor);
            int k = field.cursor - start;
            field.cursor = start;
            RemoveBytes(field, start, k);
        }
        break;
    case CHAR_CODE_DELETE:
        if (field.cursor < field.length) RemoveBytes(field, field.cursor, CharBytesAt(field.text, field.length, field.cursor));
        break;
    case CHAR_CODE_LEFT:
        if (field.cursor > 0) field.cursor = PreviousCharStart(field.text, field.cursor);
        break;
    case CHAR_CODE_RIGHT:
        if (field.cursor < field.length) field.cursor += CharBytesAt(field.text, field.length, field.cursor);
        break;
    // Once finished, FeedKeyInputField stops popping, so later bytes stay in the ring.
    case CHAR_CODE_ENTER:
        field.finished = 1;
        break;
    case CHAR_CODE_ESCAPE:
        if (field.escAllowed) {
            field.cancelled = 1;
            field.finished = 1;
        }
        break;
    // Tab and up/down have no effect in a field.
    case CHAR_CODE_TAB:
    case CHAR_CODE_UP:
    case CHAR_CODE_DOWN:
        break;
    default:
        Insert(field, bytes, n);
        break;
    }
}

int FeedKeyInputField(KeyInputField &field, CharCodeRing &ring)
{
    int applied = 0;
    unsigned char bytes[2];
    int n;
    // Returns how many characters were applied; bytes left after Enter or Escape stay queued.
    while (!field.finished && (n = PopCharRing(ring, bytes, 1)) > 0) {
        ApplyKeyInputChar(field, bytes, n);
        ++applied;
    }
    return applied;
}

void SetKeyInputFieldText(KeyInputField &field, const char *text)
{
    size_t length = std::strlen(text);
    size_t kept = SjisPrefixLength(text, length, static_cast<size_t>(field.maxLength));
    if (kept > 0 && kept == length && IsLead(text, static_cast<int>(kept) - 1) &&
        PreviousCharStart(text, static_cast<int>(kept)) == static_cast<int>(kept) - 1)
        --kept; // a lead byte at the very end has lost its trail byte
    std::memcpy(field.text, text, kept);
    field.text[kept] = '\0';
    field.length = static_cast<int>(kept);
    field.cursor = field.length;
}

void SetKeyInputFieldCursor(KeyInputField &field, int position)
{
    if (position <= 0) {
        field.cursor = 0;
    } else if (position >= field.length) {
        field.cursor = field.length;
    } else {
        // position + 1 keeps a position already on a character start and moves one on a trail byte
        // back to its lead: with a two-byte character at 0, position 1 gives 0 and position 2
        // gives 2.
        int start = PreviousCharStart(field.text, position + 1);
        field.cursor = start;
    }
}
