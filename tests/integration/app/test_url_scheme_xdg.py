"""The tavi:// registration on Linux with the real xdg-mime, in a private XDG_DATA_HOME and
XDG_CONFIG_HOME. The registration harness is the client's registration run in the foreground,
printing each program it runs; as the registered handler it records the arguments it receives."""

import os
import shutil
import subprocess
import time

import pytest

HANG_GUARD_SECONDS = 120
QUERY = "xdg-mime query|default|x-scheme-handler/tavi"
SET_DEFAULT = "xdg-mime default|tavi-url-handler.desktop|x-scheme-handler/tavi"


class World:
    def __init__(self, tmp_path):
        self.env = {k: v for k, v in os.environ.items()
                    if k not in ("XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "XDG_DATA_DIRS")}
        self.env.update(HOME=str(tmp_path), XDG_CONFIG_HOME=str(tmp_path / "config"),
                        XDG_DATA_HOME=str(tmp_path / "data"))
        self.entry = tmp_path / "data" / "applications" / "tavi-url-handler.desktop"
        self.tmp = tmp_path

    def install(self, folder):
        target = self.tmp / folder / "tavi"
        target.parent.mkdir(parents=True)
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

    def exec_line(self):
        return [line for line in self.entry.read_text().splitlines() if line.startswith("Exec=")]


@pytest.fixture
def world(tmp_path):
    return World(tmp_path)


def test_registers_once_and_again_only_after_the_executable_moved(world):
    first = world.install("app")
    assert world.register(first) == [QUERY, SET_DEFAULT]
    assert world.default_handler() == "tavi-url-handler.desktop"
    assert world.exec_line() == [f'Exec="{first}" -- %u']

    assert world.register(first) == [QUERY], "registration current: only the query runs"

    moved = world.install("moved")
    assert world.register(moved) == [QUERY, SET_DEFAULT]
    assert world.exec_line() == [f'Exec="{moved}" -- %u']
    assert world.register(first) == [QUERY, SET_DEFAULT], "the copy started last takes the links"


def test_a_link_reaches_an_executable_in_a_folder_with_spaces_as_one_argument_after_the_options(world):
    program = world.install("dir with spaces")
    world.register(program)
    link = 'tavi://invite/a b"c --pick $(x)`y`'
    # gio launches the default handler by the desktop-entry rules, as a desktop would.
    subprocess.run(["gio", "open", link], env=world.env, check=True, timeout=HANG_GUARD_SECONDS)
    recorded = program.parent / "handler-args.txt"
    for _ in range(HANG_GUARD_SECONDS * 10):
        if recorded.exists() and recorded.read_text().endswith("\n"):
            break
        time.sleep(0.1)
    assert recorded.read_text().splitlines() == ["--", link]
