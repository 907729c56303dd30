"""Stripping a release file with its debug information kept beside it, for crash reports:
"<name>.debug" holds the debug sections, and the stripped file names it in its .gnu_debuglink
section (with a CRC of it), where gdb and the crash tools look. The build's objcopy (MinGW's for
tavi.exe) does both."""

import os
import pathlib
import shutil
import subprocess

from .build_tree import ReleaseError
from .moment import release_epoch


def debug_name(name):
    return name + ".debug"


def strip_into(objcopy, source, folder, name, shared_library=False):
    """Writes folder/name (stripped) and folder/name.debug from the built file `source`."""
    folder = pathlib.Path(folder)
    debug = debug_name(name)
    run(objcopy, "--only-keep-debug", str(source), debug, cwd=folder)
    # A shared library keeps the symbols its users link against; an executable needs none.
    how = "--strip-unneeded" if shared_library else "--strip-all"
    # The link is written with the name as given, relative to the folder, so it names the file beside.
    # .comment only names the compiler.
    run(objcopy, how, "--remove-section=.comment", "--add-gnu-debuglink=" + debug, str(source), name, cwd=folder)
    shutil.copymode(source, folder / name)
    (folder / debug).chmod(0o644)


def run(*command, cwd):
    # objcopy stamps a PE file it writes with the present time, unless SOURCE_DATE_EPOCH names one.
    env = dict(os.environ, SOURCE_DATE_EPOCH=str(release_epoch()))
    done = subprocess.run(command, cwd=cwd, capture_output=True, text=True, env=env)
    if done.returncode != 0:
        raise ReleaseError(" ".join(command) + " failed: " + (done.stderr.strip() or f"exit {done.returncode}"))
