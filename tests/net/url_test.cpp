// URLs: splitting into host, path, file name and port; escaping Shift-JIS
// paths in place; where a request goes with and without a proxy.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "net/url.h"

namespace {

struct Parsed {
    int result = -2;
    std::string host, path, file;
    int port = -2;
};

Parsed Parse(const std::string &url)
{
    char host[URL_HOST_SIZE] = "?", path[URL_PATH_SIZE] = "?", file[URL_FILE_SIZE] = "?";
    Parsed p;
    p.result = ParseUrl(url.c_str(), host, path, file, &p.port);
    p.host = host;
    p.path = path;
    p.file = file;
    return p;
}

TEST(Url, ParseSplitsHostPathFileAndPort)
{
    const std::string host127(127, 'h'), path255 = "/" + std::string(252, 'd') + "/f";
    struct Case {
        std::string url;
        int result;
        std::string host, path, file;
        int port;
    } cases[] = {
        {"http://example.com", 0, "example.com", "/", "index.htm", -1},
        {"http://example.com/", 0, "example.com", "/", "index.htm", -1},
        {"http://example.com:8080/a/b.txt", 0, "example.com", "/a/b.txt", "b.txt", 8080},
        {"http://example.com/dir/", 0, "example.com", "/dir/", "index.htm", -1},
        {"ftp://h/a.zip", 0, "h", "/a.zip", "a.zip", -1},                      // the scheme is not checked
        {"http://h/cgi?q=a/b", 0, "h", "/cgi?q=a/b", "b", -1},                // the query stays in path and name
        {"http://h:0/x", 0, "h", "/x", "x", -1},                              // below 1: no port
        {"http://h:-80/x", 0, "h", "/x", "x", -1},
        {"http://h:abc/x", 0, "h", "/x", "x", -1},
        {"http://h:/x", 0, "h", "/x", "x", -1},
        {"http://h:65535", 0, "h", "/", "index.htm", 65535},
        {"http://h:80x/y", 0, "h", "/y", "y", 80},                            // read as atoi reads it
        {"http://h/p:99", 0, "h", "/p:99", "p:99", -1},                       // a colon in the path is no port
        {"http://" + host127 + "/", 0, host127, "/", "index.htm", -1},
        {"http://h" + path255, 0, "h", path255, "f", -1},
        // Refused, nothing written:
        {"example.com/x", -1, "?", "?", "?", -2},                             // no "//"
        {"http:///x", -1, "?", "?", "?", -2},                                 // no host
        {"http://:80/x", -1, "?", "?", "?", -2},
        {"http://h:65536/", -1, "?", "?", "?", -2},
        {"http://h:99999999999999999999/", -1, "?", "?", "?", -2},
        {"http://" + host127 + "h/", -1, "?", "?", "?", -2},                  // host of 128 bytes
        {"http://h" + path255 + "p", -1, "?", "?", "?", -2},                  // path of 256 bytes
        {"http://h/" + std::string(128, 'f'), -1, "?", "?", "?", -2},         // file name of 128 bytes
    };
    for (const Case &c : cases) {
        Parsed p = Parse(c.url);
        EXPECT_EQ(c.result, p.result) << c.url;
        EXPECT_EQ(c.host, p.host) << c.url;
        EXPECT_EQ(c.path, p.path) << c.url;
        EXPECT_EQ(c.file, p.file) << c.url;
        EXPECT_EQ(c.port, p.port) << c.url;
    }
}

TEST(Url, ParseFillsOnlyTheOutputsAsked)
{
    char host[URL_HOST_SIZE];
    EXPECT_EQ(0, ParseUrl("http://a.b:81/c", host, nullptr, nullptr, nullptr));
    EXPECT_STREQ("a.b", host);
    int port = 0;
    EXPECT_EQ(0, ParseUrl("http://a.b:81/c", nullptr, nullptr, nullptr, &port));
    EXPECT_EQ(81, port);
}

TEST(Url, EscapeKeepsSafeBytesAndEscapesTheRestAndWholeDoubleByteCharacters)
{
    struct Case {
        const char *text, *escaped;
    } cases[] = {
        {"", ""},
        {"AZaz09._-*/:%", "AZaz09._-*/:%"},
        {"a b", "a+b"},
        {"?x=1&y=~", "%3Fx%3D1%26y%3D%7E"},
        {"\x7F\x01", "%7F%01"},
        {"/\x82\xA0.txt", "/%82%A0.txt"},  // "あ"
        {"\x83\x41", "%83%41"},            // "ア": its second byte is "A", escaped all the same
        {"\x83\x5C\x95\x5C", "%83%5C%95%5C"}, // "ソ表": second bytes "\"
        {"\x81\x40", "%81%40"},            // full-width space: the "@" byte is not kept as a space
        {"\xE0\x40z", "%E0%40z"},          // lead bytes up to 0xFC
        {"\xFC\x4B", "%FC%4B"},
        {"\xB1\xDF", "%B1%DF"},            // half-width katakana: single bytes
        {"\xA0\xFD", "%A0%FD"},            // not lead bytes
        {"a\x82", "a%82"},                 // a lead byte at the end stands alone
        {"\x82 ", "%82%20"},               // a lead byte takes the next byte whatever it is
    };
    for (const Case &c : cases) {
        char text[64];
        std::strcpy(text, c.text);
        EXPECT_EQ(static_cast<int>(std::strlen(c.escaped)), EscapeUrl(text, sizeof text)) << c.escaped;
        EXPECT_STREQ(c.escaped, text);
    }
}

TEST(Url, EscapeRefusesToOverrunItsBuffer)
{
    // "/あ b" grows from 5 to 9 bytes: it needs 10 with the terminator.
    char text[16] = "/\x82\xA0 b";
    EXPECT_EQ(-1, EscapeUrl(text, 9));
    EXPECT_STREQ("/\x82\xA0 b", text);
    EXPECT_EQ(-1, EscapeUrl(text, 0));
    EXPECT_EQ(9, EscapeUrl(text, 10));
    EXPECT_STREQ("/%82%A0+b", text);

    // A full path buffer of double-byte characters: the escaped text would
    // be three times as long.
    char path[URL_PATH_SIZE];
    std::string wide;
    for (int i = 0; i < 127; ++i) wide += "\x82\xA0";
    std::strcpy(path, wide.c_str());
    EXPECT_EQ(-1, EscapeUrl(path, URL_PATH_SIZE));
    EXPECT_EQ(wide, std::string(path));
}

struct Resolved {
    int result = -2;
    std::string host = "?", path = "?", file = "?";
    int port = -2;
};

Resolved Resolve(const std::string &url, const HttpProxy *proxy)
{
    char host[URL_HOST_SIZE] = "?", path[URL_PATH_SIZE] = "?", file[URL_FILE_SIZE] = "?";
    Resolved r;
    r.result = ResolveUrl(url.c_str(), proxy, host, path, file, &r.port);
    r.host = host;
    r.path = path;
    r.file = file;
    return r;
}

TEST(Url, ResolveGoesToTheHostOrThroughTheProxy)
{
    const HttpProxy proxy{"proxy.lan", 3128};
    const HttpProxy noProxyHost{"", 3128};
    const HttpProxy badPort{"proxy.lan", 0};
    const std::string longProxyName(128, 'x');
    const HttpProxy longProxy{longProxyName.c_str(), 3128};
    // 42 double-byte characters: the escaped path "/%82%A0..." has 253 bytes,
    // which fit alone but not behind "http://h".
    std::string name, escaped = "/";
    for (int i = 0; i < 42; ++i) {
        name += "\x82\xA0";
        escaped += "%82%A0";
    }
    const std::string sjisUrl = "http://h/" + name;
    struct Case {
        std::string url;
        const HttpProxy *proxy;
        int result;
        std::string host, path, file;
        int port;
    } cases[] = {
        {"http://example.com", nullptr, 0, "example.com", "/", "index.htm", 80},
        {"http://example.com:0/", nullptr, 0, "example.com", "/", "index.htm", 80},
        {"http://example.com:8080/my file.txt", nullptr, 0, "example.com", "/my+file.txt", "my file.txt", 8080},
        {"http://example.com/\x82\xA0", nullptr, 0, "example.com", "/%82%A0", "\x82\xA0", 80},
        {"http://example.com:8080/my file.txt", &proxy, 0, "proxy.lan", "http://example.com:8080/my+file.txt",
         "my file.txt", 3128},
        {"http://example.com/a", &proxy, 0, "proxy.lan", "http://example.com/a", "a", 3128},
        {"http://example.com/a", &noProxyHost, 0, "example.com", "/a", "a", 80},
        {"http://example.com/a", &badPort, -1, "?", "?", "?", -2},
        {"http://example.com/a", &longProxy, -1, "?", "?", "?", -2},
        {"nothing", nullptr, -1, "?", "?", "?", -2},
        {"nothing", &proxy, -1, "?", "?", "?", -2},
        {sjisUrl, nullptr, 0, "h", escaped, name, 80},
        {sjisUrl, &proxy, -1, "?", "?", "?", -2},
    };
    for (const Case &c : cases) {
        Resolved r = Resolve(c.url, c.proxy);
        EXPECT_EQ(c.result, r.result) << c.url;
        EXPECT_EQ(c.host, r.host) << c.url;
        EXPECT_EQ(c.path, r.path) << c.url;
        EXPECT_EQ(c.file, r.file) << c.url;
        EXPECT_EQ(c.port, r.port) << c.url;
    }
}

} // namespace
