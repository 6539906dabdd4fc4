#!/usr/bin/env python3
"""Checks that the folders under src/ include each other one way.

Reads every #include "..." line under SRC (the folders: src/X, with src/cpu/Y
each a folder of its own), and fails when
  - the folder graph has a circle, or
  - a chip folder (the two CPU cores, video/, sound/) includes anything but the
    bottom layer (common/, platform/) and its own folder.
Prints the circles and the offending lines. Usage: include_check.py SRC"""
import collections
import os
import re
import sys

BOTTOM = {'common', 'platform'}
CHIPS = {'cpu/m68000', 'cpu/z80', 'video', 'sound'}


def folder_of(root, path):
    parts = os.path.relpath(path, root).split(os.sep)
    if len(parts) == 1:
        return '.'
    if parts[0] == 'cpu' and len(parts) > 2:
        return 'cpu/' + parts[1]
    return parts[0]


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else 'src')
    files = {}
    for d, _, names in os.walk(root):
        for n in names:
            if n.endswith(('.h', '.hpp', '.cpp', '.cc', '.inc')):
                p = os.path.join(d, n)
                files[os.path.relpath(p, root)] = p
    edges = collections.defaultdict(set)
    bad = []
    pattern = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
    for rel, path in sorted(files.items()):
        src = folder_of(root, path)
        with open(path, errors='replace') as f:
            text = f.read()
        for inc in pattern.findall(text):
            candidates = [os.path.normpath(os.path.join(os.path.dirname(rel), inc)),
                          os.path.normpath(inc)]
            hit = next((c for c in candidates if c in files), None)
            if hit is None:
                continue
            dst = folder_of(root, files[hit])
            if dst == src:
                continue
            edges[src].add(dst)
            if src in CHIPS and dst not in BOTTOM:
                bad.append('%s includes %s (a chip includes only common/, platform/ and its own '
                           'folder)' % (rel, hit))
    # Circles: strongly connected components of more than one folder.
    index, low, on, stack, circles, counter = {}, {}, set(), [], [], [0]

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on.add(v)
        for w in sorted(edges[v]):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            comp = []
            while True:
                w = stack.pop()
                on.discard(w)
                comp.append(w)
                if w == v:
                    break
            if len(comp) > 1:
                circles.append(sorted(comp))

    for v in sorted(list(edges)):
        if v not in index:
            visit(v)
    for c in circles:
        print('circle: ' + ' <-> '.join(c))
    for b in bad:
        print(b)
    print('%d folders, %d circles, %d chip includes outside the bottom layer' %
          (len(set(edges) | {d for s in edges.values() for d in s}), len(circles), len(bad)))
    return 1 if circles or bad else 0


if __name__ == '__main__':
    sys.exit(main())
