#!/usr/bin/env python3
"""Points #include lines at headers that moved into a sub-folder.

An include "dir/Name.h" that names no file, while exactly one file Name.h lies somewhere below
dir/, becomes "dir/<sub>/Name.h". Run from anywhere: it works on the repository holding it, skips
build/ and .git/, and prints the files it changed. Useful after a merge brings in code written
against the old places.
"""

import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SOURCES = ('.h', '.hpp', '.c', '.cc', '.cpp', '.inl')
INCLUDE = re.compile(r'^(\s*#\s*include\s+")([^"]+)(")', re.M)


def walk(top):
    for folder, dirs, files in os.walk(top):
        dirs[:] = [d for d in dirs if d not in ('.git', 'build')]
        for name in files:
            yield os.path.join(folder, name)


def main():
    below = {}  # (dir, name) -> paths below dir, relative to the root
    for path in walk(ROOT):
        rel = os.path.relpath(path, ROOT).replace(os.sep, '/')
        parts = rel.split('/')
        for i in range(1, len(parts) - 1):
            below.setdefault(('/'.join(parts[:i]), parts[-1]), []).append(rel)
    changed = 0
    for path in walk(ROOT):
        if not path.endswith(SOURCES):
            continue
        with open(path, encoding='utf-8', errors='surrogateescape') as f:
            text = f.read()

        def point(match):
            target = match.group(2)
            if '/' not in target or os.path.exists(os.path.join(ROOT, target)):
                return match.group(0)
            folder, name = target.rsplit('/', 1)
            found = below.get((folder, name), [])
            if len(found) != 1:
                return match.group(0)
            return match.group(1) + found[0] + match.group(3)

        new = INCLUDE.sub(point, text)
        if new != text:
            with open(path, 'w', encoding='utf-8', errors='surrogateescape') as f:
                f.write(new)
            print(os.path.relpath(path, ROOT))
            changed += 1
    print(f"{changed} files changed")
    return 0


if __name__ == '__main__':
    sys.exit(main())
