"""The tavi:// registration on Linux with the real xdg-mime, in a private XDG_DATA_HOME and
XDG_CONFIG_HOME. The registration harness is the client's registration run in the foreground,
printing each program it runs; as the registered handler it records the arguments it receives."""

import os
import pathlib
import shutil
import subprocess
import time

import pytest

HANG_GUARD_SECONDS = 120
SET_DEFAULT = "xdg-mime default|tavi-url-handler.desktop|x-scheme-handler/tavi"


class World:
    def __init__(self, tmp_path):
        self.env = {k: v for k, v in os.environ.items()
                    if k not in ("XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "XDG_DATA_DIRS")}
        self.env.update(HOME=str(tmp_path), XDG_CONFIG_HOME=str(tmp_path / "config"),
                        XDG_DATA_HOME=str(tmp_path / "data"))
        self.entry = tmp_path / "data" / "applications" / "tavi-url-handler.desktop"
        self.tmp = tmp_path

    def install(self, folder, name="tavi"):
        target = self.tmp / folder / name
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copy2(os.environ["TAVI_URL_SCHEME_HARNESS"], target)
        return target

    def register(self, program):
        result = subprocess.run([str(program)], env=self.env, capture_output=True, text=True,
                                timeout=HANG_GUARD_SECONDS)
        assert result.returncode == 0, result.stderr
        return result.stdout.splitlines()

    def default_handler(self):
        return subprocess.run(["xdg-mime", "query", "default", "x-scheme-handler/tavi"], env=self.env,
                              capture_output=True, text=True, timeout=HANG_GUARD_SECONDS).stdout.strip()

    def launcher_env(self):
        """xdg-open's generic mode: no desktop named, a display said to be there, no browser."""
        env = {k: v for k, v in self.env.items()
               if k not in ("BROWSER", "GNOME_DESKTOP_SESSION_ID", "KDE_FULL_SESSION", "KDE_SESSION_VERSION",
                            "MATE_DESKTOP_SESSION_ID", "DBUS_SESSION_BUS_ADDRESS", "WAYLAND_DISPLAY")}
        env["DISPLAY"] = ":tavi-test-no-server"
        return env

    def exec_line(self):
        return [line for line in self.entry.read_text().splitlines() if line.startswith("Exec=")]


@pytest.fixture
def world(tmp_path):
    return World(tmp_path)


def test_registers_once_and_again_only_after_the_executable_moved(world):
    first = world.install("app")
    assert world.register(first) == [SET_DEFAULT]
    assert world.default_handler() == "tavi-url-handler.desktop"
    assert world.exec_line() == [f'Exec={first} -- %u'], "a plain path is not quoted"

    assert world.register(first) == [], "registration current, as read from the lists: nothing runs"

    moved = world.install("moved")
    assert world.register(moved) == [SET_DEFAULT]
    assert world.exec_line() == [f'Exec={moved} -- %u']
    assert world.register(first) == [SET_DEFAULT], "the copy started last takes the links"


# A packaged copy once wrote a handler of its own that hid the package's entry and outlived the
# package: once it was removed, tavi:// links failed.
def test_a_package_managed_copy_registers_nothing_and_removes_its_own_old_handler(world):
    packaged = world.install("usr/lib/tavi")
    other = world.install("opt/other")
    assert world.register(packaged) == [SET_DEFAULT]  # from before it was packaged
    (packaged.parent / "package-managed").write_text("")

    assert world.register(packaged) == [], "no programs run"
    assert not world.entry.exists(), "its own old handler is gone"
    assert world.default_handler() != "tavi-url-handler.desktop", "lookups pass over the stale default"
    assert world.register(packaged) == []
    assert not world.entry.exists()

    assert world.register(other) == [SET_DEFAULT]
    assert world.register(packaged) == []
    assert world.exec_line() == [f"Exec={other} -- %u"], "another copy's handler stays"


def wait_for_recorded_arguments(recorded):
    for _ in range(HANG_GUARD_SECONDS * 10):
        if recorded.exists() and recorded.read_text().endswith("\n"):
            return recorded.read_text().splitlines()
        time.sleep(0.1)
    return None


def test_a_link_reaches_an_executable_in_a_folder_with_spaces_as_one_argument_after_the_options(world):
    program = world.install("dir with spaces")
    world.register(program)
    link = 'tavi://invite/a b"c --pick $(x)`y`'
    # gio launches the default handler by the desktop-entry rules, as a desktop would.
    subprocess.run(["gio", "open", link], env=world.env, check=True, timeout=HANG_GUARD_SECONDS)
    assert wait_for_recorded_arguments(program.parent / "handler-args.txt") == ["--", link]


HOSTILE_PATHS = [
    ("dir with spaces", "tavi"),
    ("tab\there", "tavi"),
    ('double"quote', "tavi"),
    ("single'quote", "tavi"),
    ("dollar$HOME", "tavi"),
    ("back`tick`", "tavi"),
    ("back\\slash", "tavi"),
    ("per%cent", "tavi"),
    ("100%u %U %%", "tavi"),
    ("-leading-dash", "-tavi"),
    ("--", "--help"),
    ("тави клиент", "тави"),
    ("semi;colon&amp|pipe", "tavi"),
    ("glob*?[ab]", "tavi"),
    ("paren(s)<and>~tilde#hash", "tavi"),
    ("equals=sign,comma:colon@at+plus", "tavi"),
    ("new\nline", "tavi"),
    ("trailing space ", "tavi "),
    ("$(touch pwned)", "`touch pwned`"),
    ("mixed \"$`\\%' ", "t a\\v%i"),
]


@pytest.mark.parametrize("folder, name", HOSTILE_PATHS, ids=[str(i) for i in range(len(HOSTILE_PATHS))])
def test_every_launcher_starts_a_hostile_executable_path_with_the_link_after_the_options(world, folder, name):
    program = world.install(folder, name)
    world.register(program)
    assert world.default_handler() == "tavi-url-handler.desktop"
    assert len(world.exec_line()) == 1
    recorded = program.parent / "handler-args.txt"
    link = 'tavi://invite/a b"c --pick $(x)`y`%20'
    # gio open finds the default handler and starts it through GLib's reader; glib_launch.py reads
    # this entry with that reader directly (through the interpreter that has its bindings).
    glib_reader = ["/usr/bin/python3", str(pathlib.Path(__file__).with_name("glib_launch.py")), str(world.entry), link]
    for launcher in (["gio", "open", link], ["xdg-open", link], glib_reader):
        recorded.unlink(missing_ok=True)
        result = subprocess.run(launcher, env=world.launcher_env(), cwd=world.tmp, capture_output=True, text=True,
                                timeout=HANG_GUARD_SECONDS)
        assert result.returncode == 0, (launcher[0], world.exec_line(), result.stderr)
        assert wait_for_recorded_arguments(recorded) == ["--", link], (launcher[0], world.exec_line())
    assert not (world.tmp / "pwned").exists()
