"""The log is appended to the data folder's own file, never through a symbolic link planted in its
place, which would send the client's lines into whatever file it points at."""

import os
import subprocess

HANG_GUARD_SECONDS = 60


def test_a_symlinked_log_is_not_followed(tmp_path):
    # No display: the start fails to open a window and logs why.
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env.update(HOME=str(tmp_path), XDG_CONFIG_HOME=str(tmp_path / "config"), XDG_DATA_HOME=str(tmp_path / "data"))
    data_folder = tmp_path / "config" / "Tavi"
    data_folder.mkdir(parents=True)
    victim = tmp_path / "victim.txt"
    victim.write_text("someone else's file\n")
    (data_folder / "tavi.log").symlink_to(victim)

    subprocess.run([os.environ["TAVI_BIN"]], env=env, capture_output=True, timeout=HANG_GUARD_SECONDS, check=True)
    assert victim.read_text() == "someone else's file\n"
    assert (data_folder / "tavi.log").is_symlink()

    (data_folder / "tavi.log").unlink()
    subprocess.run([os.environ["TAVI_BIN"]], env=env, capture_output=True, timeout=HANG_GUARD_SECONDS, check=True)
    assert (data_folder / "tavi.log").read_text().startswith("window create failed: ")
