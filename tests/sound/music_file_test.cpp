// Telling music files apart by their first bytes and their names.
#include <gtest/gtest.h>

#include <string>

#include "sound/music_file.h"

namespace {

// Views the string's bytes as unsigned, so headers with embedded zero bytes (built with explicit
// lengths) are passed whole.
const unsigned char *Bytes(const std::string &text) { return reinterpret_cast<const unsigned char *>(text.data()); }
int Size(const std::string &text) { return static_cast<int>(text.size()); }

} // namespace

TEST(MusicFile, MidiByHeader)
{
    std::string smf("MThd\0\0\0\6", 8), rmid("RIFF\x10\0\0\0RMIDdata", 16), wave("RIFF\x10\0\0\0WAVEfmt ", 16);
    EXPECT_TRUE(HasMidiHeader(Bytes(smf), Size(smf)));
    EXPECT_TRUE(HasMidiHeader(Bytes(rmid), Size(rmid)));
    EXPECT_FALSE(HasMidiHeader(Bytes(wave), Size(wave)));
    // A length that stops inside the signature must fail: 3 of the 4 bytes of "MThd", or 11 bytes
    // of the RIFF header, one short of the form type at bytes 8 to 11.
    EXPECT_FALSE(HasMidiHeader(Bytes(smf), 3)) << "a cut header is no header";
    EXPECT_FALSE(HasMidiHeader(Bytes(rmid), 11));
    // A null pointer with zero length is refused, not read.
    EXPECT_FALSE(HasMidiHeader(nullptr, 0));
}

TEST(MusicFile, MidiByName)
{
    EXPECT_TRUE(HasMidiExtension("song.mid"));
    // Case is ignored, a backslash directory prefix is allowed, and the longer form counts.
    EXPECT_TRUE(HasMidiExtension("dir\\SONG.MIDI"));
    EXPECT_TRUE(HasMidiExtension("a.Rmi"));
    EXPECT_FALSE(HasMidiExtension("song.ogg"));
    // A bare word without a dot is no extension.
    EXPECT_FALSE(HasMidiExtension("mid"));
    EXPECT_FALSE(HasMidiExtension(""));
    EXPECT_FALSE(HasMidiExtension(nullptr));
}

TEST(MusicFile, ExtensionOfStreamMusic)
{
    std::string ogg("OggS\0\2", 6), wave("RIFF\x10\0\0\0WAVEfmt ", 16), id3("ID3\4", 4), frame("\xFF\xFB\x90", 3);
    EXPECT_STREQ("ogg", StreamFileExtension(Bytes(ogg), Size(ogg)));
    EXPECT_STREQ("wav", StreamFileExtension(Bytes(wave), Size(wave)));
    EXPECT_STREQ("mp3", StreamFileExtension(Bytes(id3), Size(id3)));
    EXPECT_STREQ("mp3", StreamFileExtension(Bytes(frame), Size(frame)));
    // Eight bytes hold "RIFF" and its size but not the form type, so the fallback "dat" comes
    // back.
    EXPECT_STREQ("dat", StreamFileExtension(Bytes(wave), 8)) << "RIFF without its form type";
    EXPECT_STREQ("dat", StreamFileExtension(Bytes(ogg), 3));
    EXPECT_STREQ("dat", StreamFileExtension(nullptr, 0));
}
