"""The tavi:// registration of the Windows build with Wine's real reg.exe. The registration
harness is the client's registration run in the foreground, printing each reg.exe run; started
as the registered handler it records the arguments it receives."""

import os
import shutil

import pytest

from conftest import wine, windows_path

SCHEME_KEY = r"HKCU\Software\Classes\tavi"
COMMAND_KEY = SCHEME_KEY + r"\shell\open\command"


def adds(exe):
    return [
        "reg.exe add|" + SCHEME_KEY + "|/ve|/d|URL:Tavi Protocol|/f",
        "reg.exe add|" + SCHEME_KEY + "|/v|URL Protocol|/d||/f",
        "reg.exe add|" + SCHEME_KEY + r"\DefaultIcon|/ve|/d|" + exe + ",0|/f",
        "reg.exe add|" + COMMAND_KEY + '|/ve|/d|"' + exe + '" -- "%1"|/f',
    ]


@pytest.fixture(autouse=True)
def no_registration():
    wine("reg", "delete", SCHEME_KEY, "/f")
    yield
    wine("reg", "delete", SCHEME_KEY, "/f")


def install(tmp_path, folder):
    target = tmp_path / folder / "tavi.exe"
    target.parent.mkdir(parents=True)
    shutil.copy2(os.environ["TAVI_URL_SCHEME_HARNESS"], target)
    return target


def register(program):
    result = wine(program)
    assert result.returncode == 0, result.stderr
    return result.stdout.splitlines()


def registry_value(key, *value):
    lines = wine("reg", "query", key, *value).stdout.splitlines()
    return [line.strip() for line in lines if "REG_SZ" in line]


def test_writes_the_four_values_once_and_again_after_the_executable_moved(tmp_path):
    first = install(tmp_path, "app")
    exe = windows_path(first)
    assert register(first) == adds(exe)
    assert registry_value(SCHEME_KEY, "/ve") == ["(Default)    REG_SZ    URL:Tavi Protocol"]
    assert registry_value(SCHEME_KEY, "/v", "URL Protocol") == ["URL Protocol    REG_SZ"]
    assert registry_value(SCHEME_KEY + r"\DefaultIcon", "/ve") == ["(Default)    REG_SZ    " + exe + ",0"]
    assert registry_value(COMMAND_KEY, "/ve") == ['(Default)    REG_SZ    "' + exe + '" -- "%1"']

    assert register(first) == [], "registration current, as the registry functions read it: nothing runs"

    moved = install(tmp_path, "moved")
    assert register(moved) == adds(windows_path(moved))
    assert registry_value(COMMAND_KEY, "/ve") == ['(Default)    REG_SZ    "' + windows_path(moved) + '" -- "%1"']


@pytest.mark.parametrize("link, received", [
    ("tavi://invite/a b", ["--", "tavi://invite/a b"]),
    # A quote in the link ends its quoting, but every piece still comes after "--".
    ('tavi://x" --pick "y', ["--", "tavi://x", "--pick", "y"]),
])
def test_a_link_reaches_an_executable_in_a_folder_with_spaces_after_the_options(tmp_path, link, received):
    program = install(tmp_path, "dir with spaces")
    register(program)
    result = wine(os.environ["TAVI_OPEN_URL"], "tavi", link)
    assert result.returncode == 0, result.stderr
    assert (program.parent / "handler-args.txt").read_text().splitlines() == received
