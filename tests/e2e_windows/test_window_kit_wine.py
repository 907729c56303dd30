"""The Win32 window kit's own GoogleTest suite (tests/unit/platform/desktop: the loop contract's cases and the
Win32 main window's), which needs an X display under Wine: run here on the session's display and prefix."""

import os
import re

from conftest import run_to_files


def test_the_window_kit_suite_passes(wine):
    suite = os.environ.get("TAVI_DESKTOP_TESTS", "")
    assert suite, "TAVI_DESKTOP_TESTS names the window kit's test binary"
    done = run_to_files(["wine", suite, "--gtest_brief=1"], wine.env)
    assert done.returncode == 0, done.stdout + done.stderr
    passed = re.search(r"\[  PASSED  \] (\d+) tests?\.", done.stdout)
    assert passed and int(passed.group(1)) > 0, "the suite ran no test: " + done.stdout
