"""The one moment a release's archives and packages carry: SOURCE_DATE_EPOCH when it is set (as
Debian's tools expect), else the time of the commit the tools belong to, so that two builds of one
commit package to the same bytes; the present only outside a git checkout."""

import datetime
import os
import pathlib
import subprocess

SOURCE = pathlib.Path(__file__).resolve().parents[2]


def release_epoch():
    epoch = os.environ.get("SOURCE_DATE_EPOCH")
    if epoch:
        return int(epoch)
    done = subprocess.run(["git", "-C", str(SOURCE), "log", "-1", "--format=%ct"], capture_output=True, text=True)
    if done.returncode == 0 and done.stdout.strip().isdigit():
        return int(done.stdout.strip())
    return int(datetime.datetime.now(datetime.timezone.utc).timestamp())


def release_moment():
    return datetime.datetime.fromtimestamp(release_epoch(), datetime.timezone.utc)
