#!/usr/bin/env python3
"""Runs one Windows test in a Wine prefix of its own.

    wine_prefix.py TEMPLATE PREFIX -- COMMAND [ARGUMENT...]

Two `wineboot` runs on one fresh prefix race each other, so tests run in parallel must not share
one. Booting a prefix costs seconds; the template is booted once, under a lock that parallel
tests wait on, and each test gets a fresh copy of it at PREFIX (an earlier copy is removed
first). COMMAND runs with WINEPREFIX naming the copy; once it ends, every process still running
in the copy (its wineserver included) is ended. The exit code is COMMAND's; a step of Wine's own
that does not end in time ends the run with a message naming it.
"""

import fcntl
import os
import pathlib
import shutil
import subprocess
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent / "python"))
from servers import BOOTED_TEMPLATE_MARK as READY_MARK, wine_processes, wine_server_runs  # noqa: E402

BOOT_GUARD_SECONDS = 300
END_GUARD_SECONDS = 60


def quiet(args, env, timeout):
    try:
        subprocess.run(args, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=timeout)
    except subprocess.TimeoutExpired:
        sys.exit(f"wine_prefix.py: {' '.join(args)} did not end within {timeout} s in {env['WINEPREFIX']}; "
                 f"running in it: {wine_processes(env['WINEPREFIX'])}")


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
        quiet(["wineboot", "-i"], env, BOOT_GUARD_SECONDS)
        # The registry reaches its files when the prefix's wineserver ends.
        quiet(["wineserver", "-w"], env, BOOT_GUARD_SECONDS)
        (template / READY_MARK).touch()


def fresh_copy(template: pathlib.Path, prefix: pathlib.Path):
    """Copies the template to PREFIX. Wine finds a prefix's wineserver by the device and inode of
    its folder, so a wineserver still running for a removed folder whose inode the copy was given
    would serve the copy: such a copy is kept aside, holding that inode, until another one is made."""
    held = []
    for attempt in range(5):
        shutil.rmtree(prefix, ignore_errors=True)
        shutil.copytree(template, prefix, symlinks=True)
        if not wine_server_runs(wine_env(prefix)):
            break
        held.append(prefix.rename(prefix.with_name(f"{prefix.name}.held-{attempt}")))
    else:
        sys.exit(f"wine_prefix.py: every copy at {prefix} is served by a wineserver of a removed prefix")
    for folder in held:
        shutil.rmtree(folder, ignore_errors=True)


def main(argv):
    if len(argv) < 5 or argv[3] != "--":
        sys.exit(__doc__)
    template, prefix, command = pathlib.Path(argv[1]), pathlib.Path(argv[2]), argv[4:]
    ensure_template(template)
    fresh_copy(template, prefix)
    env = wine_env(prefix)
    try:
        return subprocess.call(command, env=env)
    finally:
        quiet(["wineserver", "-k"], env, END_GUARD_SECONDS)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
