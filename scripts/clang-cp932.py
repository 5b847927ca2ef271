#!/usr/bin/env python3
"""Compiler launcher for clang builds: narrow string and character literals
in code page 932 (Shift-JIS), as GCC's -fexec-charset=CP932 gives them.

The sources are UTF-8 and the library writes its texts as Shift-JIS bytes;
clang keeps literals in UTF-8 and has no option to convert them. For each
compilation this launcher
  1. expands the #include lines of the source (clang -E -frewrite-includes:
     macros and conditionals stay as written, line markers keep the file
     names, lines and system-header marks, so the diagnostics are the same),
     writing the dependency file as the real compilation would;
  2. rewrites every narrow literal that holds a non-ASCII character, each
     such character as the octal escapes of its CP932 bytes (octal, because
     a hex escape would swallow a following hex digit; escapes, because a
     Shift-JIS trail byte can be a backslash or a quote);
  3. compiles the result with the original arguments.
Prefixed literals (L, u, U, u8) and raw strings are left as they are.
A compilation without -c (a link, a probe) runs unchanged.

Usage (CMAKE_<LANG>_COMPILER_LAUNCHER):
  clang-cp932.py [other launcher ...] COMPILER ARGS...
"""
import os
import re
import subprocess
import sys

# Options of the dependency file: for the first step only.
DEP_FLAGS_ALONE = {"-MD", "-MMD", "-MP"}
DEP_FLAGS_WITH_VALUE = {"-MF", "-MT", "-MQ"}
SOURCE_SUFFIXES = (".c", ".cc", ".cpp", ".cxx")


def convert_literal(text):
    """The literal text (quotes included) with non-ASCII characters escaped."""
    out = []
    for ch in text:
        if ord(ch) < 0x80:
            out.append(ch)
            continue
        try:
            encoded = ch.encode("cp932")
        except UnicodeEncodeError:
            raise ValueError(f"U+{ord(ch):04X} has no code in code page 932")
        out.append("".join(f"\\{b:03o}" for b in encoded))
    return "".join(out)


# Comments, raw strings, prefixed literals and plain literals, in the order
# the lexer would meet them. Identifiers are matched whole, so that a prefix
# letter at the end of a name (x"..." cannot occur; "abcL" is a name) is not
# taken for a literal prefix.
TOKEN = re.compile(
    r"""
    (?P<comment>//[^\n]*|/\*.*?\*/)
  | (?P<raw>(?:u8|[uUL])?R"(?P<delim>[^()\\ \t\n]{0,16})\(.*?\)(?P=delim)")
  | (?P<prefixed>(?:u8|[uUL])(?:"(?:\\.|[^"\\\n])*"|'(?:\\.|[^'\\\n])*'))
  | (?P<name>[A-Za-z_][A-Za-z_0-9]*)
  | (?P<number>\.?[0-9](?:[eEpP][+-]|[0-9A-Za-z_.']*)*)
  | (?P<plain>"(?:\\.|[^"\\\n])*"|'(?:\\.|[^'\\\n])*')
    """,
    re.S | re.X,
)


def convert_source(text):
    def replace(match):
        plain = match.group("plain")
        if plain is None or plain.isascii():
            return match.group(0)
        return convert_literal(plain)

    return TOKEN.sub(replace, text)


def split_launcher(argv):
    """(launchers, compiler, arguments): the compiler is the first clang."""
    for i, arg in enumerate(argv):
        if "clang" in os.path.basename(arg):
            return argv[:i], argv[i], argv[i + 1:]
    raise SystemExit("clang-cp932: no clang in the command line")


def main(argv):
    launchers, compiler, args = split_launcher(argv)
    sources = [a for a in args if a.endswith(SOURCE_SUFFIXES) and not a.startswith("-")]
    if "-c" not in args or len(sources) != 1 or "-o" not in args:
        return subprocess.call(launchers + [compiler] + args)
    source = sources[0]
    output = args[args.index("-o") + 1]
    expanded = output + ".cp932" + os.path.splitext(source)[1]

    # 1: includes expanded, dependency file written.
    first = [a for a in args if a != "-c"]
    first[first.index("-o") + 1] = expanded
    status = subprocess.call([compiler] + first + ["-E", "-frewrite-includes"])
    if status != 0:
        if os.path.exists(expanded):
            os.remove(expanded)
        return status

    # 2: literals in code page 932.
    with open(expanded, encoding="utf-8", errors="surrogateescape") as f:
        text = f.read()
    try:
        converted = convert_source(text)
    except ValueError as error:
        os.remove(expanded)
        print(f"{source}: error: {error}", file=sys.stderr)
        return 1
    with open(expanded, "w", encoding="utf-8", errors="surrogateescape") as f:
        f.write(converted)

    # 3: the real compilation, of the converted text.
    second = []
    skip = False
    for a in args:
        if skip:
            skip = False
            continue
        if a in DEP_FLAGS_ALONE:
            continue
        if a in DEP_FLAGS_WITH_VALUE:
            skip = True
            continue
        second.append(expanded if a == source else a)
    try:
        return subprocess.call(launchers + [compiler] + second)
    finally:
        os.remove(expanded)  # many megabytes: every header is in it


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
