"""The autostart entry as the programs that start it read it: GLib's desktop-entry reader (what
GNOME and other GLib session starters use) and systemd-xdg-autostart-generator with systemd's own
check of the unit it writes. The client's switch is the harness's "start-at-login on"; started
with "--hidden", the harness records its arguments beside itself."""

import os
import pathlib
import shlex
import shutil
import subprocess
import time

import pytest

HANG_GUARD_SECONDS = 120
GLIB_PYTHON = "/usr/bin/python3"  # the first python3 on PATH may lack GLib's bindings
GLIB_LAUNCH = pathlib.Path(__file__).with_name("glib_launch.py")
GENERATOR = "/usr/lib/systemd/user-generators/systemd-xdg-autostart-generator"
ENTRY_NAME = "example.tavi.Tavi.desktop"


class World:
    def __init__(self, tmp_path):
        self.tmp = tmp_path
        self.config = tmp_path / "config"
        self.env = {k: v for k, v in os.environ.items() if k not in ("XDG_CONFIG_DIRS", "XDG_CURRENT_DESKTOP")}
        self.env.update(HOME=str(tmp_path), XDG_CONFIG_HOME=str(self.config), XDG_DATA_HOME=str(tmp_path / "data"))
        self.entry = self.config / "autostart" / ENTRY_NAME
        self.log = self.config / "Tavi" / "tavi.log"

    def install(self, folder):
        target = self.tmp / "copies" / folder / "tavi"
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copy2(os.environ["TAVI_URL_SCHEME_HARNESS"], target)
        return target

    def switch_on(self, program):
        result = subprocess.run([str(program), "start-at-login", "on"], env=self.env, capture_output=True, text=True,
                                timeout=HANG_GUARD_SECONDS)
        assert result.returncode == 0, result.stderr
        return result.stdout.strip()

    def glib_launch(self):
        result = subprocess.run([GLIB_PYTHON, str(GLIB_LAUNCH), str(self.entry)], env=self.env, cwd=self.tmp,
                                capture_output=True, text=True, timeout=HANG_GUARD_SECONDS)
        assert result.returncode == 0, result.stderr
        return result.stdout.strip()

    def systemd_units(self):
        """The generator over this world's autostart folders (the user's and, empty, the system's),
        each unit it wrote with systemd's verdict on it."""
        out = self.tmp / f"units-{time.monotonic_ns()}"
        out.mkdir()
        system_config = self.tmp / "system-config"
        system_config.mkdir(exist_ok=True)
        env = dict(self.env, XDG_CONFIG_DIRS=str(system_config))
        subprocess.run([GENERATOR, str(out), str(out), str(out)], env=env, check=True, capture_output=True,
                       timeout=HANG_GUARD_SECONDS)
        units = []
        for unit in sorted(out.glob("*.service")):
            verified = subprocess.run(["systemd-analyze", "verify", "--man=no", str(unit)], capture_output=True,
                                      text=True, timeout=HANG_GUARD_SECONDS)
            units.append((unit.read_text(), verified.returncode == 0, verified.stderr))
        return units


def exec_start_argv(unit_text):
    """ExecStart's command line; its prefix ":" (no variable expansion) taken off. The paths this
    client writes hold no backslash, so plain shell-style unquoting reads it as systemd does."""
    [line] = [line for line in unit_text.splitlines() if line.startswith("ExecStart=")]
    command = line.removeprefix("ExecStart=")
    assert command.startswith(":"), line
    return shlex.split(command[1:])


def recorded_arguments(program):
    recorded = program.parent / "handler-args.txt"
    for _ in range(HANG_GUARD_SECONDS * 10):
        if recorded.exists() and recorded.read_text().endswith("\n"):
            lines = recorded.read_text().splitlines()
            recorded.unlink()
            return lines
        time.sleep(0.1)
    return None


@pytest.fixture
def world(tmp_path):
    return World(tmp_path)


STARTED = ["plain", "dir with spaces", "тави клиент", "semi;colon&amp|pipe*?", "paren(s)<and>~tilde#hash",
           "trailing space "]


@pytest.mark.parametrize("folder", STARTED, ids=[str(i) for i in range(len(STARTED))])
def test_both_readers_start_exactly_this_copy_hidden_and_pass_over_it_once_it_is_gone(world, folder):
    program = world.install(folder)
    assert world.switch_on(program) == "on"

    assert world.glib_launch() == "launched"
    assert recorded_arguments(program) == ["--hidden"], "GLib started this copy with --hidden"

    [(unit, verified, verdict)] = world.systemd_units()
    assert verified, verdict
    argv = exec_start_argv(unit)
    assert argv == [str(program), "--hidden"]
    subprocess.run(argv, check=True, timeout=HANG_GUARD_SECONDS)
    assert recorded_arguments(program) == ["--hidden"]

    # The package purged, or the copy deleted: both pass over the entry (as do desktops that
    # look only at TryExec).
    program.unlink()
    assert world.glib_launch() == "refused"
    assert world.systemd_units() == []


REFUSED = [('double"quote', '"'), ("single'quote", "'"), ("dollar$HOME", "$"), ("back`tick`", "`"),
           ("per%cent", "%"), ("back\\slash", "\\"), ("new\nline", "a control character"),
           ("tab\there", "a control character")]


@pytest.mark.parametrize("folder, named", REFUSED, ids=[str(i) for i in range(len(REFUSED))])
def test_a_copy_that_a_reader_cannot_start_writes_no_entry_and_logs_why(world, folder, named):
    program = world.install(folder)
    assert world.switch_on(program) == "off"
    assert not world.entry.exists()
    [line] = world.log.read_text().splitlines()
    assert line.startswith("start at login not set: the autostart readers refuse a program path")
    assert named in line
