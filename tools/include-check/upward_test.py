#!/usr/bin/env python3
"""The include check fails on an include that points up the ranks: a copy of
SRC passes, and the same copy with cdrom/loader.cpp including the text drawer
of frontend/ (a higher rank; no circle) fails, naming that line.
Usage: upward_test.py CHECKER SRC"""
import os
import shutil
import subprocess
import sys
import tempfile


def run(checker, src):
    r = subprocess.run([sys.executable, checker, src], capture_output=True, text=True)
    return r.returncode, r.stdout + r.stderr


def main():
    checker, src = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as work:
        copy = os.path.join(work, 'src')
        shutil.copytree(src, copy, ignore=shutil.ignore_patterns('*.o', '*.a'))
        status, out = run(checker, copy)
        if status != 0:
            print('the unchanged copy already fails:\n' + out)
            return 1
        with open(os.path.join(copy, 'cdrom', 'loader.cpp'), 'a') as f:
            f.write('#include "frontend/text.h"\n')
        status, out = run(checker, copy)
        if status == 0 or 'cdrom/loader.cpp includes frontend/text.h' not in out:
            print('an upward include passed the check:\n' + out)
            return 1
    print('an upward include fails the check')
    return 0


if __name__ == '__main__':
    sys.exit(main())
