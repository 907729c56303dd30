#!/usr/bin/env python3
"""Runs one Windows test in a Wine prefix of its own.

    wine_prefix.py TEMPLATE PREFIX -- COMMAND [ARGUMENT...]

Two `wineboot` runs on one fresh prefix race each other, so tests run in parallel must not share
one. Booting a prefix costs seconds; the template is booted once, under a lock that parallel
tests wait on, and each test gets a fresh copy of it at PREFIX (an earlier copy is removed
first). COMMAND runs with WINEPREFIX naming the copy; once it ends, every process still running
in the copy (its wineserver included) is ended. The exit code is COMMAND's.
"""

import fcntl
import os
import pathlib
import shutil
import subprocess
import sys

BOOT_GUARD_SECONDS = 600
READY_MARK = ".tavi-template-ready"


def quiet(args, env):
    subprocess.run(args, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   timeout=BOOT_GUARD_SECONDS)


def wine_env(prefix):
    return dict(os.environ, WINEPREFIX=str(prefix), WINEDEBUG="-all")


def ensure_template(template: pathlib.Path):
    template.parent.mkdir(parents=True, exist_ok=True)
    with open(template.parent / (template.name + ".lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if (template / READY_MARK).exists():
            return
        shutil.rmtree(template, ignore_errors=True)  # a boot that was cut short
        env = wine_env(template)
        quiet(["wineboot", "-i"], env)
        # The registry reaches its files when the prefix's wineserver ends.
        quiet(["wineserver", "-w"], env)
        (template / READY_MARK).touch()


def main(argv):
    if len(argv) < 5 or argv[3] != "--":
        sys.exit(__doc__)
    template, prefix, command = pathlib.Path(argv[1]), pathlib.Path(argv[2]), argv[4:]
    ensure_template(template)
    shutil.rmtree(prefix, ignore_errors=True)
    shutil.copytree(template, prefix, symlinks=True)
    env = wine_env(prefix)
    try:
        return subprocess.call(command, env=env)
    finally:
        quiet(["wineserver", "-k"], env)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
