#!/usr/bin/env python3
"""The include check fails on an include that points up the ranks: a copy of
SRC passes, and the same copy with cdrom/loader.cpp including the text drawer
of frontend/ (a higher rank; no circle) fails, naming that line; so does a
copy whose video/video.cpp includes SDL.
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
        for name, line, said in [
                (('cdrom', 'loader.cpp'), '#include "frontend/text.h"\n',
                 'cdrom/loader.cpp includes frontend/text.h'),
                (('video', 'video.cpp'), '#include <SDL/SDL.h>\n',
                 'video/video.cpp includes SDL/SDL.h')]:
            target = os.path.join(copy, *name)
            with open(target) as f:
                kept = f.read()
            with open(target, 'a') as f:
                f.write(line)
            status, out = run(checker, copy)
            with open(target, 'w') as f:
                f.write(kept)
            if status == 0 or said not in out:
                print('%s passed the check:\n%s' % (line.strip(), out))
                return 1
    print('an upward include and SDL outside platform/ fail the check')
    return 0


if __name__ == '__main__':
    sys.exit(main())
