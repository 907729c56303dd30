"""--help and -h print the usage and end there: nothing is started, logged or registered."""

import os
import subprocess

import pytest

HANG_GUARD_SECONDS = 60


@pytest.mark.parametrize("option", ["--help", "-h"])
def test_help_prints_the_usage_and_starts_nothing(tmp_path, option):
    # No display: a start that went on would log its failure to open a window, and the
    # registration of tavi:// would write its desktop entry.
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env.update(HOME=str(tmp_path), XDG_CONFIG_HOME=str(tmp_path / "config"), XDG_DATA_HOME=str(tmp_path / "data"))
    result = subprocess.run([os.environ["TAVI_BIN"], option, "tavi://invite/abc"], env=env, capture_output=True,
                            text=True, timeout=HANG_GUARD_SECONDS)
    assert (result.returncode, result.stderr) == (0, "")
    assert result.stdout.startswith("usage: tavi [options] [link]\n"), result.stdout
    for option_text in ("--check-update", "--apply-update", "--no-relaunch", "--manifest-url", "--pick", "--version"):
        assert option_text in result.stdout, option_text
    assert "exit codes:" in result.stdout
    assert "log: %s\n" % (tmp_path / "config" / "Tavi" / "tavi.log") in result.stdout, result.stdout
    assert sorted(os.listdir(tmp_path)) == [], "nothing is written"
