"""The layer table itself: the real tree keeps to it, and an upward include is caught with its file,
line and rule."""
import pathlib
import subprocess
import sys

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
CHECK = ROOT / "tools" / "check_layers.py"


def run(src):
    return subprocess.run([sys.executable, str(CHECK), str(src)], capture_output=True, text=True)


def test_the_source_tree_keeps_to_the_layer_table():
    result = run(ROOT / "src")
    assert result.returncode == 0, result.stdout


@pytest.mark.parametrize("includer, include, rule", [
    ("kits/event_queue.cpp", '"shell/dispatcher.h"', "src/kits/ may include only common/, platform/, kits/"),
    ("common/text.cpp", '"kits/app_event.h"', "src/common/ may include only common/"),
    ("common/text.cpp", "<shell/dispatcher.h>", "src/common/ may include only common/"),
    ("common/text.cpp", '"../shell/dispatcher.h"', "src/common/ may include only common/"),
    ("common/settings.cpp", '"platform/console.h"', "src/common/ may include only common/"),
    ("kits/window_kit.h", '"placement/window_placement.h"', "src/kits/ may include only"),
    ("platform/linux/kit_gtk.cpp", '"tray/tray.h"', "src/platform/linux/ may include only"),
    ("platform/linux/kit_gtk.cpp", '"../../tray/tray.h"', "src/platform/linux/ may include only"),
    ("platform/windows/tray_win32.cpp", '"platform/linux/unique_fd.h"', "src/platform/windows/ may include only"),
    ("platform/windows/tray_win32.cpp", '"../linux/unique_fd.h"', "src/platform/windows/ may include only"),
    ("tray/tray_menu.cpp", '"bridge/json_escape.h"', "src/tray/ may include only"),
    ("shell/dispatcher.cpp", '"main/main.cpp"', "src/shell/ may include only"),
    ("gadgets/thing.cpp", '"common/text.h"', "src/gadgets/ is not in the layer table"),
    ("shell/dispatcher.cpp", '"gadgets/thing.h"', "src/gadgets/ is not in the layer table"),
    ("shell/dispatcher.cpp", '"platform/posix/fd.h"', "src/platform/posix/ is not in the layer table"),
    ("platform/posix/fd.cpp", '"common/text.h"', "src/platform/posix/ is not in the layer table"),
    ("shell/dispatcher.cpp", '"../../tests/fakes/fake.h"', "reaches outside src/"),
])
def test_an_include_against_the_table_is_reported_with_file_line_and_rule(tmp_path, includer, include, rule):
    path = tmp_path / includer
    path.parent.mkdir(parents=True)
    path.write_text('#include <string>\n#include "common/result.h"\n#include %s\n' % include)
    result = run(tmp_path)
    assert result.returncode == 1
    assert f"src/{includer}:3: {include.strip(chr(34) + '<>')}: {rule}" in result.stdout


def test_allowed_includes_pass(tmp_path):
    (tmp_path / "gadgets").mkdir()  # a folder outside the table that no one includes is no fault
    for includer, include in [("shell/x.cpp", '"updater/a.h"'), ("platform/linux/x.cpp", '"kits/window_kit.h"'),
                              ("updater/x.cpp", "<bridge/page_events.h>"), ("main/x.cpp", '"shell/windowed_start.h"'),
                              ("tray/x.cpp", '"../common/text.h"'), ("platform/linux/x.cpp", '"../files.h"'),
                              ("platform/linux/x.cpp", "<gtk/gtk.h>"), ("tray/y.cpp", '"x.h"'),
                              ("tray/z.cpp", '"generated.h"'), ("tray/w.cpp", "<sys/types.h>")]:
        path = tmp_path / includer
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text('#include %s\n' % include)
    (tmp_path / "tray/x.h").write_text("")
    result = run(tmp_path)
    assert result.returncode == 0, result.stdout
