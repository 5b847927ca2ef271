// What kind of music file a block of bytes is. Platform-free.
#include "music_file.h"

#include <cstring>

namespace {

bool StartsWith(const unsigned char *bytes, int size, int offset, const char *text)
{
    int length = static_cast<int>(std::strlen(text));
    // The size is checked before memcmp, so the comparison never reads past the block; offset lets
    // the RIFF form type at byte 8 be tested.
    return size >= offset + length && std::memcmp(bytes + offset, text, static_cast<size_t>(length)) == 0;
}

bool EndsWithNoCase(const char *name, const char *ending)
{
    size_t nameLength = std::strlen(name), endingLength = std::strlen(ending);
    if (nameLength < endingLength) return false;
    const char *tail = name + nameLength - endingLength;
    for (size_t i = 0; i < endingLength; ++i) {
        char c = tail[i];
        // Only ASCII capitals are folded and the endings are lower-case, so "SONG.MID" matches
        // ".mid".
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != ending[i]) return false;
    }
    return true;
}

} // namespace

bool HasMidiHeader(const unsigned char *bytes, int size)
{
    if (!bytes) return false;
    // A standard MIDI file starts with MThd; an RMID file is a RIFF file whose form type at byte 8
    // is RMID.
    return StartsWith(bytes, size, 0, "MThd") || (StartsWith(bytes, size, 0, "RIFF") && StartsWith(bytes, size, 8, "RMID"));
}

bool HasMidiExtension(const char *fileName)
{
    if (!fileName) return false;
    return EndsWithNoCase(fileName, ".mid") || EndsWithNoCase(fileName, ".midi") || EndsWithNoCase(fileName, ".rmi");
}

const char *StreamFileExtension(const unsigned char *bytes, int size)
{
    if (!bytes) return "dat";
    if (StartsWith(bytes, size, 0, "OggS")) return "ogg";
    if (StartsWith(bytes, size, 0, "RIFF") && StartsWith(bytes, size, 8, "WAVE")) return "wav";
    // ID3 starts a tag; otherwise, 0xFF followed by a byte with its top three bits set is an MPEG
    // audio frame sync.
    if (StartsWith(bytes, size, 0, "ID3") || (size >= 2 && bytes[0] == 0xFF && (bytes[1] & 0xE0) == 0xE0)) return "mp3";
    return "dat";
}
