#include "url.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/sjis.h"
#include "decimal_text.h"

namespace {

const char DEFAULT_FILE_NAME[] = "index.htm";

// Copies length bytes of text and a terminator to out (when not null).
void CopyPart(char *out, const char *text, size_t length)
{
    if (out == nullptr) return;
    std::memcpy(out, text, length);
    out[length] = '\0';
}

bool StaysUnescaped(unsigned char c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    return c == '.' || c == '_' || c == '-' || c == '*' || c == '/' || c == ':' || c == '%';
}

// Bytes the character at text becomes: 1 kept, 3 per escaped byte. *span
// gets the source bytes it covers (2 for a whole double-byte character);
// left is the number of bytes from text to the end.
int EscapedWidth(const unsigned char *text, int64_t left, int *span)
{
    unsigned char c = text[0];
    // A lead byte at the very end has no second byte: it is escaped alone.
    if (IsSjisLeadByte(c) && left >= 2) {
        *span = 2;
        return 6;
    }
    *span = 1;
    return (c == ' ' || StaysUnescaped(c)) ? 1 : 3;
}

void WriteTriplet(unsigned char *out, unsigned char c)
{
    static const char digits[] = "0123456789ABCDEF";
    out[0] = '%';
    out[1] = static_cast<unsigned char>(digits[c >> 4]);
    out[2] = static_cast<unsigned char>(digits[c & 0xF]);
}

} // namespace

int ParseUrl(const char *url, char *host, char *path, char *file, int *port)
{
    const char *slashes = std::strstr(url, "//");
    if (slashes == nullptr) return -1;
    const char *hostStart = slashes + 2;
    const char *pathStart = std::strchr(hostStart, '/');
    const char *hostEnd = pathStart != nullptr ? pathStart : hostStart + std::strlen(hostStart);

    int foundPort = URL_NO_PORT;
    const char *colon = static_cast<const char *>(std::memchr(hostStart, ':', static_cast<size_t>(hostEnd - hostStart)));
    if (colon != nullptr) {
        int64_t number = 0;
        if (ReadDecimal(colon + 1, &number) && number >= 1) {
            if (number > 65535) return -1;
            foundPort = static_cast<int>(number);
        }
        hostEnd = colon;
    }

    const char *pathText = pathStart != nullptr ? pathStart : "/";
    const char *fileStart = std::strrchr(pathText, '/') + 1;
    const char *fileText = *fileStart != '\0' ? fileStart : DEFAULT_FILE_NAME;

    size_t hostLength = static_cast<size_t>(hostEnd - hostStart);
    size_t pathLength = std::strlen(pathText);
    size_t fileLength = std::strlen(fileText);
    if (hostLength == 0 || hostLength >= URL_HOST_SIZE || pathLength >= URL_PATH_SIZE || fileLength >= URL_FILE_SIZE)
        return -1;

    CopyPart(host, hostStart, hostLength);
    CopyPart(path, pathText, pathLength);
    CopyPart(file, fileText, fileLength);
    if (port != nullptr) *port = foundPort;
    return 0;
}

int EscapeUrl(char *text, int capacity)
{
    unsigned char *bytes = reinterpret_cast<unsigned char *>(text);
    int64_t length = static_cast<int64_t>(std::strlen(text));
    int64_t escaped = 0;
    for (int64_t at = 0; at < length;) {
        int span = 0;
        escaped += EscapedWidth(bytes + at, length - at, &span);
        at += span;
    }
    if (escaped >= capacity) return -1;

    // The text moves to the end of the room it will fill; the escaped text is
    // then written from the start. Escaping never shrinks a character, so
    // the writer never overtakes bytes that are still to be read.
    int64_t shift = escaped - length;
    std::memmove(bytes + shift, bytes, static_cast<size_t>(length));
    const unsigned char *in = bytes + shift;
    unsigned char *out = bytes;
    for (int64_t at = 0; at < length;) {
        int span = 0;
        int width = EscapedWidth(in + at, length - at, &span);
        unsigned char first = in[at];
        unsigned char second = span == 2 ? in[at + 1] : 0;
        if (width == 1) {
            *out++ = first == ' ' ? '+' : first;
        } else {
            WriteTriplet(out, first);
            out += 3;
            if (span == 2) {
                WriteTriplet(out, second);
                out += 3;
            }
        }
        at += span;
    }
    *out = '\0';
    return static_cast<int>(escaped);
}

int ResolveUrl(const char *url, const HttpProxy *proxy, char *host, char *path, char *file, int *port)
{
    char foundHost[URL_HOST_SIZE];
    char foundPath[URL_PATH_SIZE];
    char foundFile[URL_FILE_SIZE];
    int foundPort = URL_NO_PORT;
    if (ParseUrl(url, foundHost, foundPath, foundFile, &foundPort) != 0) return -1;
    if (EscapeUrl(foundPath, URL_PATH_SIZE) < 0) return -1;

    if (proxy != nullptr && proxy->host != nullptr && proxy->host[0] != '\0') {
        // The proxy gets the whole URL as the path of its request line.
        char portText[16] = "";
        if (foundPort != URL_NO_PORT) std::snprintf(portText, sizeof portText, ":%d", foundPort);
        char proxiedPath[URL_PATH_SIZE];
        int length = std::snprintf(proxiedPath, sizeof proxiedPath, "http://%s%s%s", foundHost, portText, foundPath);
        if (length < 0 || length >= URL_PATH_SIZE) return -1;
        size_t proxyLength = std::strlen(proxy->host);
        if (proxyLength >= URL_HOST_SIZE || proxy->port < 1 || proxy->port > 65535) return -1;
        CopyPart(host, proxy->host, proxyLength);
        CopyPart(path, proxiedPath, static_cast<size_t>(length));
        CopyPart(file, foundFile, std::strlen(foundFile));
        if (port != nullptr) *port = proxy->port;
        return 0;
    }

    CopyPart(host, foundHost, std::strlen(foundHost));
    CopyPart(path, foundPath, std::strlen(foundPath));
    CopyPart(file, foundFile, std::strlen(foundFile));
    if (port != nullptr) *port = foundPort == URL_NO_PORT ? HTTP_DEFAULT_PORT : foundPort;
    return 0;
}
