"""The interface folder, src/platform's own headers, is a port's list: every
function declared there is one that the stub platform (src/platform/stub)
defines, and the headers say what a service promises, not how one platform
gives it ("POSIX: ...", "Windows: ..." notes are the implementations').
Common code's headers live beside their code, in src/platform/common.

    interface_check.py SOURCE_DIR"""

import pathlib
import re
import sys

# A declaration at file scope: a return type, the name, its parameters, the
# end of the statement (a definition with a body is inline code, not a
# service).
DECLARATION = re.compile(r"^(?:\[\[\w+\]\]\s*)?(?!typedef|using|enum|struct|inline|static|extern|return)"
                         r"[\w:<>*& \t]*?[ \t*&](\w+)\s*\(([^;{}]*)\)\s*;", re.MULTILINE)
PLATFORM_NOTE = re.compile(r"\b(POSIX|Windows|Linux|systemd|wine)\b")


def without_comments(text):
    return re.sub(r"//[^\n]*", "", re.sub(r"/\*.*?\*/", "", text, flags=re.DOTALL))


def declared(header):
    return [m.group(1) for m in DECLARATION.finditer(without_comments(header.read_text()))]


def defined_in(sources, name):
    body = re.compile(r"\b" + re.escape(name) + r"\s*\([^;{}]*\)\s*\{")
    return any(body.search(text) for text in sources)


def faults(root):
    platform = root / "src" / "platform"
    stub = [without_comments(p.read_text()) for p in sorted((platform / "stub").rglob("*.cpp"))]
    found = []
    headers = sorted(platform.glob("*.h"))
    if not headers or not stub:
        return ["no interface headers or no stub sources under %s" % platform]
    for header in headers:
        names = declared(header)
        if not names:
            found.append("%s: declares no service" % header.name)
        for name in names:
            if not defined_in(stub, name):
                found.append("%s: %s is not a service of the stub (common code's header belongs in common/)"
                             % (header.name, name))
        for number, line in enumerate(header.read_text().splitlines(), 1):
            if "//" in line and PLATFORM_NOTE.search(line.split("//", 1)[1]):
                found.append("%s:%d: a platform's note in the interface: %s" % (header.name, number, line.strip()))
    return found


if __name__ == "__main__":
    problems = faults(pathlib.Path(sys.argv[1]))
    for problem in problems:
        print(problem)
    sys.exit(1 if problems else 0)
