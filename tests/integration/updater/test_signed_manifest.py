"""Updates with a release key built in (through the harness's settings): the manifest counts only
with a valid manifest.txt.sig from the site that served it, made by tools/make-release's signer
with a key from tools/make-signing-key, and a refused one stops the update before any release
file is fetched."""

import pathlib
import subprocess
import sys
import time

import pytest

from conftest import BINARY, free_port, status_of

TOOLS = pathlib.Path(__file__).resolve().parents[3] / "tools"
sys.path.insert(0, str(TOOLS))
from tavi_release import signing  # noqa: E402

OLD_BUILD = b"\x7fELF pretend build 0.5.0"
NEW_BUILD = b"\x7fELF pretend build 0.6.0"
SIGNATURE_ERROR = "update check failed: the manifest's signature "


@pytest.fixture(scope="session")
def keys(tmp_path_factory):
    """The release key and another one, each made by tools/make-signing-key: (private key file,
    public key as the build takes it)."""
    folder = tmp_path_factory.mktemp("keys")
    made = {}
    for name in ("release", "other"):
        done = subprocess.run([sys.executable, str(TOOLS / "make-signing-key"), str(folder / name)],
                              capture_output=True, text=True, check=True)
        made[name] = (folder / name, done.stdout.strip())
    return made


class SignedWorld:
    """A primary site on localhost and a mirror on 127.0.0.1, both over HTTPS, each publishing
    the same release of NEW_BUILD; and the executable the update replaces."""

    def __init__(self, run, sites, certificates, keys, tmp_path):
        self.run, self.keys = run, keys
        self.primary = sites(certificates["server_context"], host="localhost")
        self.mirror = sites(certificates["server_context"])
        self.primary.publish("/dl/", "0.6.0", {BINARY: NEW_BUILD})
        self.mirror.publish("/tavi/", "0.6.0", {BINARY: NEW_BUILD})
        self.manifest = self.primary.files["/dl/manifest.txt"]
        self.executable = tmp_path / "app" / BINARY
        self.executable.parent.mkdir()
        self.executable.write_bytes(OLD_BUILD)

    def signature(self, data, key="release"):
        return signing.signature_text(self.keys[key][0], data)

    def sign(self, site, folder, key="release"):
        site.files[folder + "manifest.txt.sig"] = self.signature(site.files[folder + "manifest.txt"], key)

    def client(self, *args):
        return self.run.harness("https://" + self.primary.authority, self.mirror.authority, *args,
                                executable=self.executable, release_public_key=self.keys["release"][1])

    def release_file_requests(self):
        return self.primary.requested("/dl/" + BINARY) + self.mirror.requested("/tavi/" + BINARY)


@pytest.fixture
def world(run, sites, certificates, keys, tmp_path):
    return SignedWorld(run, sites, certificates, keys, tmp_path)


def test_a_correctly_signed_release_updates(world):
    world.sign(world.primary, "/dl/")
    checked = world.client("--check-update")
    assert checked.returncode == 0, checked.stdout
    assert status_of(checked.stdout)["update_available"] is True
    applied = world.client("--apply-update", "--no-relaunch")
    assert (applied.returncode, applied.stdout, applied.stderr) == (
        0, "updated to 0.6.0 (%s)\n" % world.executable, "")
    assert world.executable.read_bytes() == NEW_BUILD
    # The signature is fetched from beside the manifest with the manifest's cache-busting query.
    [sig_fetch] = world.primary.requested("/dl/manifest.txt.sig")[-1:]
    assert sig_fetch.startswith("/dl/manifest.txt.sig?t=")
    assert world.mirror.requests == []


def test_a_signed_check_fetches_manifest_and_signature_over_one_connection(world):
    # One run of the transfer tool for both: a second one would cost a second TLS handshake.
    world.sign(world.primary, "/dl/")
    checked = world.client("--check-update")
    assert checked.returncode == 0, checked.stdout
    assert [r.split("?")[0] for r in world.primary.requests] == ["/dl/manifest.txt", "/dl/manifest.txt.sig"]
    assert all(r.split("?")[1].startswith("t=") for r in world.primary.requests)
    assert len(set(world.primary.peers)) == 1, world.primary.peers


def test_an_endless_primary_manifest_gives_way_to_the_signed_mirror(world):
    world.primary.faults["/dl/manifest.txt"] = ("endless",)
    world.sign(world.mirror, "/tavi/")
    checked = world.client("--check-update")
    status = status_of(checked.stdout)
    assert (checked.returncode, status["mirror"], status["update_available"]) == (0, "london", True), status
    # The stream ends when the transfer tool goes away; its server thread then records the count.
    deadline = time.monotonic() + 60
    while "/dl/manifest.txt" not in world.primary.streamed and time.monotonic() < deadline:
        time.sleep(0.05)
    assert world.primary.streamed["/dl/manifest.txt"] < 32 * 1024 * 1024


def test_the_mirror_serves_manifest_and_signature_when_the_primary_is_down(world, run, certificates, keys):
    world.sign(world.mirror, "/tavi/")
    down = "https://localhost:%d" % free_port()
    applied = run.harness(down, world.mirror.authority, "--apply-update", "--no-relaunch",
                          executable=world.executable, release_public_key=keys["release"][1])
    assert applied.returncode == 0, applied.stderr
    assert world.executable.read_bytes() == NEW_BUILD
    assert len(world.mirror.requested("/tavi/manifest.txt.sig")) == 1


def change_one_byte(world):
    world.sign(world.primary, "/dl/")
    changed = bytearray(world.manifest)
    changed[changed.index(b"0.6.0") + 2] = ord("7")
    world.primary.files["/dl/manifest.txt"] = bytes(changed)


def sign_with_another_key(world):
    world.sign(world.primary, "/dl/", key="other")


def leave_unsigned(world):
    pass


def truncate(world):
    world.sign(world.primary, "/dl/")
    world.primary.files["/dl/manifest.txt.sig"] = world.primary.files["/dl/manifest.txt.sig"][:40]


def sign_on_the_mirror_only(world):
    world.sign(world.mirror, "/tavi/")


def serve_an_endless_signature(world):
    world.primary.faults["/dl/manifest.txt.sig"] = ("endless",)


@pytest.mark.parametrize("tamper, error", [
    (change_one_byte, "does not match the release key"),
    (sign_with_another_key, "does not match the release key"),
    (leave_unsigned, "could not be fetched: curl: (22) The requested URL returned error: 404"),
    (truncate, "is malformed"),
    (sign_on_the_mirror_only, "could not be fetched: curl: (22) The requested URL returned error: 404"),
    (serve_an_endless_signature, "could not be fetched: manifest larger than 262144 bytes: transfer stopped"),
], ids=["one byte changed", "another key", "missing", "truncated", "signed on the mirror only", "endless"])
def test_a_refused_signature_stops_the_update_before_any_release_file(world, tamper, error):
    tamper(world)
    checked = world.client("--check-update")
    status = status_of(checked.stdout)
    assert checked.returncode == 2
    assert (status["ok"], status["update_available"], status["primary"]) == (False, False, "")
    assert status["error"] == "the manifest's signature " + error
    assert status["manifest_url"] == world.primary.url("/dl/manifest.txt")

    applied = world.client("--apply-update", "--no-relaunch")
    assert (applied.returncode, applied.stdout, applied.stderr) == (2, "", SIGNATURE_ERROR + error + "\n")
    assert world.executable.read_bytes() == OLD_BUILD
    assert world.release_file_requests() == []
    assert world.mirror.requests == []
    assert not any(path.name != BINARY for path in world.executable.parent.iterdir())


def test_without_a_built_in_key_no_signature_is_asked_for(world, run):
    applied = run.harness("https://" + world.primary.authority, world.mirror.authority, "--apply-update",
                          "--no-relaunch", executable=world.executable)
    assert applied.returncode == 0, applied.stderr
    assert world.primary.requested("/dl/manifest.txt.sig") == []
