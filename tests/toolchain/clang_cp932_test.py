#!/usr/bin/env python3
"""scripts/clang-cp932.py compiles with the real clang: narrow literals come
out in code page 932 (checked by static_assert in the compiled source, so a
wrong byte fails the compilation), prefixed and raw literals and comments
stay as written, the dependency file is written and the expanded source is
removed."""
import os
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
LAUNCHER = os.path.join(ROOT, "scripts", "clang-cp932.py")

HEADER = r'''
// A header's literal is converted too: "ソ" in a comment is not.
#define HEADER_TEXT "表"
'''

SOURCE = r'''
#include "text.h"
template <unsigned N> constexpr bool Bytes(const char (&s)[N], const char *expected)
{
    for (unsigned i = 0; i < N; ++i)
        if (s[i] != expected[i]) return false;
    return true;
}
// Trail byte 0x5C (a backslash) and a quote right after a character.
static_assert(Bytes("ソ", "\x83\x5C"), "so");
static_assert(Bytes("ソ\"", "\x83\x5C\""), "so and quote");
// A hex digit after the character stays a character of its own.
static_assert(Bytes("表a", "\x95\x5C" "a"), "hyo then a");
static_assert(Bytes(HEADER_TEXT, "\x95\x5C"), "from the header");
static_assert(Bytes("ＣＯＭを終了... 完了\n",
                    "\x82\x62\x82\x6E\x82\x6C\x82\xF0\x8F\x49\x97\xB9... \x8A\xAE\x97\xB9\n"), "log line");
static_assert(Bytes("a" "漢", "a\x8A\xBF"), "concatenated");
static_assert(sizeof(u8"字") == 4, "u8 stays UTF-8");
static_assert(sizeof(L"日本") == 3 * sizeof(wchar_t), "wide stays wide");
static_assert(sizeof(R"(表)") == 4, "raw stays UTF-8");
static_assert(1'000'000 == 1000000, "digit separators are no character literals");
const char *Text() { return "ソフト"; } // 'x' "ソ"
int main() { return 0; }
'''


def compile_source(work, source):
    with open(os.path.join(work, "text.h"), "w", encoding="utf-8") as f:
        f.write(HEADER)
    path = os.path.join(work, "probe.cpp")
    with open(path, "w", encoding="utf-8") as f:
        f.write(source)
    obj = os.path.join(work, "probe.o")
    command = [sys.executable, LAUNCHER, "clang++", "-std=c++17", "-Wall", "-Werror",
               "-MD", "-MT", obj, "-MF", obj + ".d", "-o", obj, "-c", path]
    return subprocess.run(command, capture_output=True, text=True), obj


class ClangCp932Test(unittest.TestCase):
    def test_literals_in_code_page_932(self):
        with tempfile.TemporaryDirectory() as work:
            result, obj = compile_source(work, SOURCE)
            self.assertEqual(result.returncode, 0, result.stderr)
            with open(obj, "rb") as f:
                self.assertIn("ソフト".encode("cp932"), f.read())
            with open(obj + ".d") as f:
                self.assertIn("text.h", f.read())
            self.assertEqual(sorted(os.listdir(work)), ["probe.cpp", "probe.o", "probe.o.d", "text.h"])

    def test_failed_compilations(self):
        cases = [
            # A diagnostic names the original file and line.
            ('static_assert(sizeof("ソ") == 4, "utf-8");\n', "probe.cpp:1:"),
            ('const char *t = "\U0001F600";\n', "U+1F600 has no code in code page 932"),
        ]
        for source, message in cases:
            with self.subTest(message=message), tempfile.TemporaryDirectory() as work:
                result, _ = compile_source(work, source)
                self.assertNotEqual(result.returncode, 0)
                self.assertIn(message, result.stderr)
                self.assertNotIn("probe.o", os.listdir(work))
                self.assertEqual([n for n in os.listdir(work) if "cp932" in n], [])


if __name__ == "__main__":
    unittest.main()
