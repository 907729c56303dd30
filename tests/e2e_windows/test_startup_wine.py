"""The start-up of the real tavi.exe under Wine: the window, the view as the stand-in sees it built,
the single-instance file and the tavi:// registration through Wine's reg.exe; and a view that
cannot be built."""

import re

import pytest

from conftest import SCHEME_KEY, wait_until

IPC_SCRIPT = ("Object.defineProperty(window, 'ipc', { value: Object.freeze({ postMessage: s=> "
              "window.chrome.webview.postMessage(s) }) });")
BROWSER_ARGUMENTS = ("--enable-gpu-rasterization --enable-zero-copy --ignore-gpu-blocklist "
                     "--autoplay-policy=no-user-gesture-required --disable-features=WebRtcHideLocalIpsWithMdns")
SETTINGS = {
    "IsStatusBarEnabled": False,
    "IsZoomControlEnabled": False,
    "IsPinchZoomEnabled": False,
    "IsSwipeNavigationEnabled": False,
    "AreDevToolsEnabled": False,
    "AreBrowserAcceleratorKeysEnabled": True,
    "IsGeneralAutofillEnabled": True,
}
DEFAULT_SERVER = "https://msk.tavi.example"


def windows_path_of(wine, path):
    return wine.run("winepath", "-w", str(path)).stdout.strip()


def test_the_window_maps_and_the_view_is_built_as_configured(client, wine, x):
    launch = client.start()
    first = launch.wait_for_view()
    window = x.wait_for_window(launch.pid)
    received = launch.standin.log()

    [environment] = launch.calls("create_environment")
    assert environment["user_data_folder"] == wine.local_appdata + "\\Tavi\\WebView2"
    [options] = launch.calls("environment_options")
    assert options["additional_browser_arguments"] == BROWSER_ARGUMENTS
    assert options["language"] == "en-US"
    [colour] = launch.calls("put_default_background_color")
    assert (colour["r"], colour["g"], colour["b"], colour["a"]) == (0x10, 0x12, 0x16, 0xFF)
    settings = {line["name"]: line["value"] for line in launch.calls("put_setting")}
    assert {name: settings.get(name) for name in SETTINGS} == SETTINGS

    scripts = launch.calls("add_script")
    assert len(scripts) == 2, scripts
    assert scripts[0]["script"] == IPC_SCRIPT
    assert "taviDesktop" in scripts[1]["script"]
    assert received.index(scripts[1]) < received.index(first), "the scripts are in place before the first document"
    assert first == {"call": "navigate", "uri": DEFAULT_SERVER}
    assert not [line for line in received if line.get("call") in ("unimplemented", "wrong_thread", "after_release")]

    instance = client.data_file("instance.txt").read_text()
    assert re.fullmatch(r"\d+ [0-9a-f]{32}\n", instance), instance

    # The executable's own icon (its resources), at the large and the small size.
    icons = x.run("xprop", "-id", str(window), "_NET_WM_ICON")
    assert "Icon (32 x 32)" in icons and "Icon (16 x 16)" in icons, icons[:200]


def test_the_view_takes_the_keyboard_focus_once_it_is_visible(client, x):
    launch = client.start()
    launch.wait_for_view()
    x.wait_for_window(launch.pid)
    focus = launch.wait_for_call("move_focus")  # nothing was clicked or focused meanwhile
    assert focus["reason"] == 0, focus  # programmatic
    received = launch.standin.log()
    assert received.index(launch.calls("put_is_visible")[0]) < received.index(focus)


def test_the_picker_is_the_first_content_of_a_pick_start(client, x):
    launch = client.start("--pick")
    first = launch.wait_for_view()
    x.wait_for_window(launch.pid)
    assert first["call"] == "navigate_to_string"
    assert "<html" in first["html"].lower() and DEFAULT_SERVER in first["html"]


def test_the_scheme_is_registered_through_reg_exe_with_the_executable_s_icon(client, wine):
    launch = client.start()
    launch.wait_for_view()
    exe = windows_path_of(wine, client.exe)
    command = wait_until(lambda: exe in wine.reg_query(SCHEME_KEY + r"\shell\open\command").stdout,
                         "the tavi:// command in the registry")
    assert command
    assert f'"{exe}" -- "%1"' in wine.reg_query(SCHEME_KEY + r"\shell\open\command").stdout
    assert "URL:Tavi Protocol" in wine.reg_query(SCHEME_KEY).stdout
    assert f"{exe},0" in wine.reg_query(SCHEME_KEY + r"\DefaultIcon").stdout


@pytest.mark.parametrize("step, hresult", [
    ("environment_call", "0x80070002"),  # no runtime installed
    ("environment", "0x80004005"),
    ("controller", "0x80070005"),  # the profile folder cannot be used
])
def test_a_view_that_cannot_be_built_is_logged_once_and_the_client_ends(client, wine, step, hresult):
    launch = client.start(fail=f"{step}={hresult[2:]}")
    assert launch.wait_exit() == 0
    log = client.log()
    match = re.fullmatch(r"webview build failed: (.+) \((0x[0-9A-Fa-f]{8})\)\n", log)
    assert match, log
    assert match.group(2).lower() == hresult.lower()
    assert not match.group(1).startswith("Unknown error"), "the failure carries the system's text"
    assert not client.data_file("instance.txt").exists(), "the rendezvous is released"
    # The registration thread finished before the process ended.
    assert "tavi.exe" in wine.reg_query(SCHEME_KEY + r"\shell\open\command").stdout


def test_the_page_language_follows_the_user_s_ui_language(client, x):
    launch = client.start(extra_env={"LANG": "ru_RU.UTF-8", "LC_ALL": "ru_RU.UTF-8"})
    launch.wait_for_view()
    [options] = launch.calls("environment_options")
    assert options["language"] == "ru-RU"
