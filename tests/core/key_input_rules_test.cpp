// The typed-byte ring and the editing rules of key-input fields.
// Shift-JIS bytes are written as escapes: A is "\x82\xA0" (あ), I is
// "\x82\xA2" (い), and "\x88\x9F" (亜) has a trail byte that is also a lead
// byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/key_input_rules.h"

namespace {

// These macros join adjacent string literals, so "a" A is the three bytes 'a', 0x82, 0xA0.
#define A "\x82\xA0"
#define I "\x82\xA2"
#define ASIA "\x88\x9F"

// Every editing byte is below 0x20, so none of them can be mistaken for a Shift-JIS lead byte.
const char BS = 0x08, DEL = 0x10, LEFT = 0x1D, RIGHT = 0x1C, UP = 0x1E, DOWN = 0x1F, ENTER = 0x0D, ESC = 0x1B,
           TAB = 0x09;

// Joins the parts, so control bytes built by K can sit between literal text.
std::string Keys(std::initializer_list<std::string> parts)
{
    std::string all;
    for (const std::string &p : parts) all += p;
    return all;
}
std::string K(char c) { return std::string(1, c); }

// Holds maxLength + 1 zeroed bytes so that the text stays terminated at full length; the field
// points into storage, so a copied Field would share the original's buffer.
struct Field {
    explicit Field(int maxLength, int esc = 0, int singleByte = 0, int digits = 0)
        : storage(static_cast<size_t>(maxLength) + 1, '\0')
    {
        f = KeyInputField{0, 0, 0, maxLength, 0, storage.data(), esc, singleByte, digits};
    }
    std::vector<char> storage;
    KeyInputField f;
};

// Every byte must be accepted; an ASSERT failure ends only this helper and leaves the rest
// unpushed.
void PushAll(CharCodeRing &ring, const std::string &bytes)
{
    for (unsigned char c : bytes) ASSERT_EQ(0, PushCharRing(ring, c));
}

// Pops with removal until nothing comes back; a double-byte character comes out as 2 bytes in one
// pop, hence the 2-byte buffer.
std::string Drain(CharCodeRing &ring)
{
    std::string rest;
    unsigned char out[2];
    int n;
    while ((n = PopCharRing(ring, out, 1)) > 0) rest.append(reinterpret_cast<char *>(out), static_cast<size_t>(n));
    return rest;
}

// One row: the field's settings, the bytes typed for a single feed, and the expected field state
// and ring contents afterwards.
struct EditCase {
    const char *name;
    int maxLength, escAllowed, singleByteOnly, digitsOnly;
    std::string typed;
    std::string text;     // the field's text afterwards
    int cursor;
    int finished, cancelled;
    std::string leftOver; // bytes still in the ring
};

TEST(KeyInputRules, EditingTable)
{
    // In the full-field rows, a typed character first removes the field's last character: with
    // room for 4 bytes, 'e' after "abcd" gives "abce", and A after "abcd" removes c and d to give
    // "ab" followed by A.
    const EditCase cases[] = {
        {"ascii with back space and left", 16, 0, 0, 0,
         Keys({"Tarx", K(BS), "o", K(LEFT), K(LEFT), "X"}), "TaXro", 3, 0, 0, ""},
        {"back space after a double-byte character removes both bytes", 16, 0, 0, 0, Keys({"a" A, K(BS)}), "a", 1,
         0, 0, ""},
        {"back space before a character whose trail byte looks like a lead byte", 16, 0, 0, 0,
         Keys({ASIA "a", K(BS)}), ASIA, 2, 0, 0, ""},
        {"left over a character whose trail byte looks like a lead byte", 16, 0, 0, 0,
         Keys({ASIA "a", K(LEFT), K(LEFT), "b"}), "b" ASIA "a", 1, 0, 0, ""},
        {"left moves over both bytes, delete removes both", 16, 0, 0, 0,
         Keys({A I, K(LEFT), K(LEFT), K(DEL)}), I, 0, 0, 0, ""},
        {"right moves over both bytes", 16, 0, 0, 0, Keys({A I, K(LEFT), K(LEFT), K(RIGHT), "x"}), A "x" I, 3, 0, 0,
         ""},
        {"left, right, back space and delete stop at the ends", 16, 0, 0, 0,
         Keys({"ab", K(RIGHT), K(DEL), K(LEFT), K(LEFT), K(LEFT), K(BS)}), "ab", 0, 0, 0, ""},
        {"digits only: '-' only first", 16, 0, 0, 1, Keys({"-12-3a" A}), "-123", 4, 0, 0, ""},
        {"digits only: '-' at the start of typed digits", 16, 0, 0, 1, Keys({"5", K(LEFT), "-"}), "-5", 1, 0, 0, ""},
        {"digits only: no second '-' in front of the first", 16, 0, 0, 1, Keys({"-5", K(LEFT), K(LEFT), "-"}), "-5",
         0, 0, 0, ""},
        {"full field drops its last character, cursor at the end", 4, 0, 0, 0, "abcde", "abce", 4, 0, 0, ""},
        {"full field drops its last character, insert at the cursor", 4, 0, 0, 0,
         Keys({"abcd", K(LEFT), K(LEFT), "X"}), "abXc", 3, 0, 0, ""},
        {"a double-byte character makes room for itself", 4, 0, 0, 0, "abcd" A, "ab" A, 4, 0, 0, ""},
        {"a dropped last character may be double-byte", 4, 0, 0, 0,
         Keys({"a" A "b", "c", K(LEFT), K(LEFT), "d"}), "ad" A, 2, 0, 0, ""},
        {"single-byte only refuses double-byte characters", 16, 0, 1, 0, "a" A "b", "ab", 2, 0, 0, ""},
        {"Enter ends and leaves later bytes", 16, 0, 0, 0, Keys({"ab", K(ENTER), "cd" A}), "ab", 2, 1, 0, "cd" A},
        {"allowed Esc cancels and leaves later bytes", 16, 1, 0, 0, Keys({"ab", K(ESC), "c"}), "ab", 2, 1, 1, "c"},
        {"Esc not allowed is ignored", 16, 0, 0, 0, Keys({"ab", K(ESC), "c"}), "abc", 3, 0, 0, ""},
        {"tab, up, down and other control bytes insert nothing", 16, 0, 0, 0,
         Keys({"a", K(TAB), K(UP), K(DOWN), "\x01\x0A\x7F", "b"}), "ab", 2, 0, 0, ""},
        {"half-width kana are single bytes", 16, 0, 1, 0, "\xB1\xB2", "\xB1\xB2", 2, 0, 0, ""},
    };
    for (const EditCase &c : cases) {
        SCOPED_TRACE(c.name);
        Field field(c.maxLength, c.escAllowed, c.singleByteOnly, c.digitsOnly);
        CharCodeRing ring;
        // The ring is a plain local, so it must be cleared before the first push.
        ClearCharRing(ring);
        PushAll(ring, c.typed);
        // A single feed takes as much as the field accepts; Enter or an allowed Esc stops it, and
        // Drain compares what is left.
        FeedKeyInputField(field.f, ring);
        EXPECT_EQ(c.text, std::string(field.f.text));
        EXPECT_EQ(static_cast<int>(c.text.size()), field.f.length);
        EXPECT_EQ(c.cursor, field.f.cursor);
        EXPECT_EQ(c.finished, field.f.finished);
        EXPECT_EQ(c.cancelled, field.f.cancelled);
        EXPECT_EQ(c.leftOver, Drain(ring));
    }
}

TEST(KeyInputRules, EnterLeavesTheRestForTheNextField)
{
    CharCodeRing ring;
    ClearCharRing(ring);
    PushAll(ring, Keys({"ab", K(ENTER), "cd" A, K(ENTER), "e"}));
    Field first(16), second(16);
    // The count is characters taken, a double-byte one counting once: a, b and Enter make 3; c, d,
    // A and Enter make 4.
    EXPECT_EQ(3, FeedKeyInputField(first.f, ring));
    EXPECT_EQ(0, FeedKeyInputField(first.f, ring)); // finished: takes nothing more
    EXPECT_EQ(4, FeedKeyInputField(second.f, ring));
    EXPECT_STREQ("ab", first.f.text);
    EXPECT_STREQ("cd" A, second.f.text);
    EXPECT_EQ("e", Drain(ring));
}

TEST(KeyInputRules, ALeadByteWaitsForItsTrailByte)
{
    CharCodeRing ring;
    ClearCharRing(ring);
    Field field(16);
    PushAll(ring, "x\x82");
    // Only 'x' is taken; the lone lead byte stays in the ring, where pop and peek both report 0
    // until its trail byte arrives.
    EXPECT_EQ(1, FeedKeyInputField(field.f, ring));
    EXPECT_STREQ("x", field.f.text);
    unsigned char out[2];
    EXPECT_EQ(0, PopCharRing(ring, out, 1));
    EXPECT_EQ(0, PopCharRing(ring, out, 0));
    PushAll(ring, "\xA0");
    EXPECT_EQ(1, FeedKeyInputField(field.f, ring));
    EXPECT_STREQ("x" A, field.f.text);
}

TEST(KeyInputRules, RingHolds1024BytesAndWraps)
{
    CharCodeRing ring;
    ClearCharRing(ring);
    // The ring accepts exactly 1024 bytes before it reports full.
    for (int i = 0; i < 1024; ++i) ASSERT_EQ(0, PushCharRing(ring, static_cast<unsigned char>('a' + i % 26))) << i;
    EXPECT_TRUE(IsCharRingFull(ring));
    EXPECT_EQ(-1, PushCharRing(ring, 'z')); // the 1025th byte
    unsigned char out[2];
    ASSERT_EQ(1, PopCharRing(ring, out, 1));
    EXPECT_EQ('a', out[0]);
    EXPECT_FALSE(IsCharRingFull(ring));
    EXPECT_EQ(0, PushCharRing(ring, '!')); // goes into the last index
    EXPECT_EQ(-1, PushCharRing(ring, '?'));
    std::string rest = Drain(ring);
    ASSERT_EQ(1024u, rest.size());
    EXPECT_EQ('b', rest[0]);
    EXPECT_EQ('!', rest.back());
    // A double-byte character split over the end of the array and the start.
    ClearCharRing(ring);
    // Filling and draining 1024 bytes moves both ends to the array's last slot, so the next two
    // bytes straddle the wrap.
    for (int i = 0; i < 1024; ++i) ASSERT_EQ(0, PushCharRing(ring, 'x'));
    Drain(ring);
    PushAll(ring, A);
    // A third argument of 0 peeks and 1 removes; both report the 2 bytes of the straddling
    // character.
    EXPECT_EQ(2, PopCharRing(ring, out, 0)); // peek leaves it
    EXPECT_EQ(2, PopCharRing(ring, out, 1));
    EXPECT_EQ(0x82, out[0]);
    EXPECT_EQ(0xA0, out[1]);
    EXPECT_EQ(0, PopCharRing(ring, out, 1));
}

TEST(KeyInputRules, ControlCodesAreNeverLeadBytesAndKeysMapToThem)
{
    // The Windows virtual-key codes for Delete and the four arrows map to control codes; letters
    // and Backspace (0x08) map to 0.
    EXPECT_EQ(CHAR_CODE_DELETE, ControlCodeOfVirtualKey(0x2E));
    EXPECT_EQ(CHAR_CODE_LEFT, ControlCodeOfVirtualKey(0x25));
    EXPECT_EQ(CHAR_CODE_RIGHT, ControlCodeOfVirtualKey(0x27));
    EXPECT_EQ(CHAR_CODE_UP, ControlCodeOfVirtualKey(0x26));
    EXPECT_EQ(CHAR_CODE_DOWN, ControlCodeOfVirtualKey(0x28));
    EXPECT_EQ(0, ControlCodeOfVirtualKey('A'));
    EXPECT_EQ(0, ControlCodeOfVirtualKey(0x08));
}

TEST(KeyInputRules, CountCharsBeforeAndTextAndCursorSetting)
{
    struct {
        const char *text;
        int bytes, chars;
    } counts[] = {{"abc", 2, 2}, {A "b" I, 3, 2}, {A "b" I, 4, 3}, {A "b" I, 5, 3}, {"", 4, 0}, {ASIA "a", 3, 2}};
    for (const auto &c : counts) EXPECT_EQ(c.chars, CountCharsBefore(c.text, c.bytes)) << c.text << " " << c.bytes;

    Field field(5);
    // "ab" A "cd" is 6 bytes; at most 5 fit, so the text becomes "ab" A "c" with the cursor at its
    // end.
    SetKeyInputFieldText(field.f, "ab" A "cd");
    EXPECT_STREQ("ab" A "c", field.f.text);
    EXPECT_EQ(5, field.f.cursor);
    SetKeyInputFieldText(field.f, "abcd" A);
    EXPECT_STREQ("abcd", field.f.text); // the character does not fit whole
    SetKeyInputFieldText(field.f, "ab\x82");
    EXPECT_STREQ("ab", field.f.text); // a lead byte without its trail byte
    SetKeyInputFieldText(field.f, A "bc");
    // A cursor inside a double-byte character moves back to its lead byte; one past the end is
    // clamped to the length 4, and one below 0 to 0.
    SetKeyInputFieldCursor(field.f, 1);
    EXPECT_EQ(0, field.f.cursor);
    SetKeyInputFieldCursor(field.f, 2);
    EXPECT_EQ(2, field.f.cursor);
    SetKeyInputFieldCursor(field.f, 99);
    EXPECT_EQ(4, field.f.cursor);
    SetKeyInputFieldCursor(field.f, -3);
    EXPECT_EQ(0, field.f.cursor);
}

} // namespace
