// URLs from anywhere: ParseUrl and ResolveUrl keep every part within its
// buffer, and EscapeUrl, working in place in a buffer of exactly the
// capacity it is given, agrees with a plain escaping into a new string.
// The first input byte chooses the capacity; the rest is the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "net/url.h"

namespace {

void Check(bool condition)
{
    if (!condition) std::abort();
}

bool IsLead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

std::string Escaped(const std::string &text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        bool pair = IsLead(c) && i + 1 < text.size();
        if (!pair && c == ' ') {
            out += '+';
        } else if (!pair && (std::strchr("._-*/:%", c) != nullptr || (c >= '0' && c <= '9') ||
                             (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) && c != 0) {
            out += static_cast<char>(c);
        } else {
            for (size_t k = 0; k < (pair ? 2u : 1u); ++k) {
                unsigned char b = static_cast<unsigned char>(text[i + k]);
                out += '%';
                out += hex[b >> 4];
                out += hex[b & 15];
            }
            if (pair) ++i;
        }
    }
    return out;
}

void CheckParts(const char *host, const char *path, const char *file, int port)
{
    Check(std::strlen(host) < URL_HOST_SIZE && host[0] != '\0');
    Check(std::strlen(path) < URL_PATH_SIZE && path[0] != '\0');
    Check(std::strlen(file) < URL_FILE_SIZE && file[0] != '\0');
    Check(port == URL_NO_PORT || (port >= 1 && port <= 65535));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 1 << 16) return 0;
    std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
    text = text.c_str(); // up to the first NUL, as a C string

    char host[URL_HOST_SIZE], path[URL_PATH_SIZE], file[URL_FILE_SIZE];
    int port = -5;
    if (ParseUrl(text.c_str(), host, path, file, &port) == 0) CheckParts(host, path, file, port);
    if (ResolveUrl(text.c_str(), nullptr, host, path, file, &port) == 0) {
        CheckParts(host, path, file, port);
        Check(port != URL_NO_PORT);
    }
    const HttpProxy proxy{"proxy", 8080};
    if (ResolveUrl(text.c_str(), &proxy, host, path, file, &port) == 0) {
        CheckParts(host, path, file, port);
        Check(std::strcmp(host, "proxy") == 0 && port == 8080 && std::strncmp(path, "http://", 7) == 0);
    }

    // The capacity: anything from nothing to a little more than needed.
    std::string expected = Escaped(text);
    size_t capacity = data[0] % (expected.size() + 3);
    std::vector<char> buffer(capacity > text.size() ? capacity : text.size() + 1);
    std::memcpy(buffer.data(), text.c_str(), text.size() + 1);
    int result = EscapeUrl(buffer.data(), static_cast<int>(capacity));
    if (expected.size() < capacity) {
        Check(result == static_cast<int>(expected.size()));
        Check(expected == buffer.data());
    } else {
        Check(result == -1);
        Check(text == buffer.data());
    }
    return 0;
}
