#!/usr/bin/env python3
"""Checks that the folders under src/ include each other one way.

Reads every #include "..." line under SRC (the folders: src/X, with src/cpu/Y
each a folder of its own), and fails when
  - the folder graph has a circle, or
  - a file includes one of a higher rank: the ranks are the numbered list
    under "## Ranks" in SRC/README.md (folders and single units), or
  - a chip folder (the two CPU cores, video/, sound/) includes anything but the
    bottom layer (common/, platform/, state/) and its own folder, or
  - a file outside platform/ includes an SDL header (the platform presents
    the pictures the program draws into plain pixel buffers).
Prints the circles and the offending lines. Usage: include_check.py SRC"""
import collections
import os
import re
import sys

BOTTOM = {'common', 'platform', 'state'}
CHIPS = {'cpu/m68000', 'cpu/z80', 'video', 'sound'}


def folder_of(root, path):
    parts = os.path.relpath(path, root).split(os.sep)
    if len(parts) == 1:
        return '.'
    if parts[0] == 'cpu' and len(parts) > 2:
        return 'cpu/' + parts[1]
    return parts[0]


def read_ranks(root):
    """{'machine/startup': 2, 'frontend/': 3, ...} from SRC/README.md."""
    ranks = {}
    path = os.path.join(root, 'README.md')
    if not os.path.exists(path):
        return ranks
    with open(path) as f:
        text = f.read()
    section = text.split('## Ranks', 1)
    if len(section) < 2:
        return ranks
    for line in section[1].splitlines():
        m = re.match(r'^\s*(\d+)\.\s+(.*)$', line)
        if not m:
            continue
        for name in re.findall(r'`([^`]+)`', m.group(2)):
            ranks[name] = int(m.group(1))
    return ranks


def rank_of(ranks, rel):
    """The rank of the file rel (relative to SRC): its unit's line, else its
    folder's (the innermost that is listed); None when neither is listed."""
    unit = os.path.splitext(rel)[0].replace(os.sep, '/')
    if unit in ranks:
        return ranks[unit]
    parts = unit.split('/')[:-1]
    while parts:
        key = '/'.join(parts) + '/'
        if key in ranks:
            return ranks[key]
        parts.pop()
    return None


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else 'src')
    ranks = read_ranks(root)
    files = {}
    for d, _, names in os.walk(root):
        for n in names:
            if n.endswith(('.h', '.hpp', '.cpp', '.cc', '.inc')):
                p = os.path.join(d, n)
                files[os.path.relpath(p, root)] = p
    edges = collections.defaultdict(set)
    bad = []
    pattern = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
    sdl = re.compile(r'^\s*#\s*include\s+[<"](SDL[^>"]*)[>"]', re.M)
    for rel, path in sorted(files.items()):
        src = folder_of(root, path)
        with open(path, errors='replace') as f:
            text = f.read()
        if src != 'platform':
            for header in sdl.findall(text):
                bad.append('%s includes %s (SDL only inside platform/)' % (rel, header))
        for inc in pattern.findall(text):
            candidates = [os.path.normpath(os.path.join(os.path.dirname(rel), inc)),
                          os.path.normpath(inc)]
            hit = next((c for c in candidates if c in files), None)
            if hit is None:
                continue
            mine, theirs = rank_of(ranks, rel), rank_of(ranks, hit)
            if mine is not None and theirs is not None and theirs < mine:
                bad.append('%s includes %s (rank %d includes rank %d: only the same rank or '
                           'below)' % (rel, hit, mine, theirs))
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
    print('%d folders, %d circles, %d includes against the ranks, the chip rule or the SDL rule' %
          (len(set(edges) | {d for s in edges.values() for d in s}), len(circles), len(bad)))
    return 1 if circles or bad else 0


if __name__ == '__main__':
    sys.exit(main())
