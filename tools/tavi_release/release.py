"""The release folder: the platform's binary entry and loader entries, stripped, each with its
debug information beside it, and manifest.txt listing every file of the folder."""

import pathlib
import re
import shutil
import subprocess
import tempfile
import urllib.parse

from . import authenticode, manifest, pe, signing, strip
from .build_tree import ReleaseError

WEBVIEW2_LOADER = "WebView2Loader.dll"
WEBVIEW2_ENTRY_POINT = "CreateCoreWebView2EnvironmentWithOptions"
LOOPBACK_HOSTS = ("127.0.0.1", "localhost", "::1")


def checked_base_url(base_url, test_release):
    """The base URL the files will be published at, ending in "/". The same rule as the
    client's for manifest URLs: https, or plain http to the loopback with an explicit port. A
    test release may only be published on the loopback."""
    lowered = base_url.lower()
    if not (lowered.startswith("https://") or lowered.startswith("http://127.0.0.1:")
            or lowered.startswith("http://localhost:")):
        raise ReleaseError(f"base URL must use https:// (plain http only to 127.0.0.1 or localhost with a port): "
                           f"{base_url}")
    parts = urllib.parse.urlsplit(base_url)
    if parts.query or parts.fragment or not parts.hostname:
        raise ReleaseError(f"base URL must be a folder address without query or fragment: {base_url}")
    if test_release and parts.hostname not in LOOPBACK_HOSTS:
        raise ReleaseError(f"a test release (with a loader stand-in) is only published on the loopback, not at "
                           f"{base_url}")
    return base_url if base_url.endswith("/") else base_url + "/"


def code_signing_roots():
    """The code-signing and time-stamping root certificates that NuGet itself trusts, as the .NET
    SDK carries them (<sdk>/trustedroots/), for checking the loader's signature offline."""
    try:
        listing = subprocess.run(["dotnet", "--list-sdks"], capture_output=True, text=True).stdout
    except FileNotFoundError:
        listing = ""
    for version, folder in reversed(re.findall(r"^(\S+) \[(.+)\]$", listing, re.MULTILINE)):
        roots = pathlib.Path(folder) / version / "trustedroots"
        if (roots / "codesignctl.pem").is_file() and (roots / "timestampctl.pem").is_file():
            return roots / "codesignctl.pem", roots / "timestampctl.pem"
    raise ReleaseError("no .NET SDK with its trusted roots (dotnet --list-sdks): the loader's Authenticode "
                       "signature cannot be checked")


def verify_authenticode(path):
    """osslsigncode verify: the file's digest is the signed one and the signer's chain and time
    stamp lead to a trusted root. Revocation lists are not fetched (nothing leaves the machine)."""
    signing, timestamping = code_signing_roots()
    try:
        done = subprocess.run(["osslsigncode", "verify", "-in", str(path), "-CAfile", str(signing),
                               "-TSA-CAfile", str(timestamping), "-ignore-crl"], capture_output=True, text=True)
    except FileNotFoundError:
        raise ReleaseError("osslsigncode is not installed (tools/install-deps.sh): the loader's Authenticode "
                           "signature cannot be checked")
    if done.returncode != 0:
        digests = re.findall(r"(?:Current|Calculated) message digest\s*:\s*(\S+)", done.stdout)
        why = ("the file was altered after it was signed" if len(digests) == 2 and digests[0] != digests[1]
               else "its signature does not verify")
        raise ReleaseError(f"{path} is not the WebView2 SDK's signed {WEBVIEW2_LOADER}: {why} "
                           f"(osslsigncode verify failed)")


def checked_webview2_loader(path):
    """The WebView2 SDK's loader: a 64-bit DLL exporting the environment entry point and carrying
    its maker's Authenticode signature, which osslsigncode verifies. A stand-in built here or by
    a test carries none."""
    path = pathlib.Path(path)
    try:
        image = pe.PeFile(path.read_bytes())
    except (OSError, pe.NotPe) as e:
        raise ReleaseError(f"{path} is not a 64-bit Windows DLL: {e}")
    if not image.is_x64_dll:
        raise ReleaseError(f"{path} is not a 64-bit Windows DLL")
    if WEBVIEW2_ENTRY_POINT not in image.exported_names():
        raise ReleaseError(f"{path} does not export {WEBVIEW2_ENTRY_POINT}: it is no WebView2 loader")
    if not image.is_signed:
        raise ReleaseError(f"{path} carries no signature, so it is not the WebView2 SDK's {WEBVIEW2_LOADER} "
                           f"(a test stand-in?); a test release takes a stand-in only through --test-loader-stand-in")
    verify_authenticode(path)
    return path


def supplied_loader(loader, webview2_loader, test_stand_in):
    name = loader.name
    if name != WEBVIEW2_LOADER:
        raise ReleaseError(f"the build names a supplied loader {name} that this tool does not know")
    if webview2_loader and test_stand_in:
        raise ReleaseError("give either --webview2-loader or --test-loader-stand-in, not both")
    if webview2_loader:
        return checked_webview2_loader(webview2_loader)
    if test_stand_in:
        try:
            if pe.PeFile(pathlib.Path(test_stand_in).read_bytes()).is_x64_dll:
                return pathlib.Path(test_stand_in)
        except (OSError, pe.NotPe):
            pass
        raise ReleaseError(f"{test_stand_in} is not a 64-bit Windows DLL")
    if loader.default:
        return checked_webview2_loader(loader.default)
    raise ReleaseError(f"{WEBVIEW2_LOADER} does not come from this build: give the WebView2 SDK's x64 "
                       f"{WEBVIEW2_LOADER} with --webview2-loader <path>, or restore the SDK "
                       f"(tools/restore-webview2-sdk) and configure the build again")


def write_release(tree, folder, base_url, webview2_loader=None, test_stand_in=None, signing_key=None,
                  authenticode_signer=None):
    """Writes the release files and manifest.txt into `folder`, which is created, or left as it
    is when it already holds exactly these files; any other content is refused. With a signing
    key, manifest.txt.sig beside it; with an Authenticode signer (authenticode.Signer), the
    Windows executable is signed before its digest is taken. Gives the manifest URL."""
    folder = pathlib.Path(folder)
    if signing_key is not None:
        signing.checked_private_key(signing_key)
    if authenticode_signer is not None and not tree.binary.name.lower().endswith(".exe"):
        raise ReleaseError(f"a {tree.system} release has no Windows executable to sign with Authenticode")
    supplied = [loader for loader in tree.loaders if loader.path is None]
    if test_stand_in and not supplied:
        raise ReleaseError(f"a {tree.system} release has no {WEBVIEW2_LOADER} to stand in for")
    if webview2_loader and not supplied:
        raise ReleaseError(f"a {tree.system} release has no {WEBVIEW2_LOADER}")
    test_release = bool(test_stand_in)
    base_url = checked_base_url(base_url, test_release)

    with tempfile.TemporaryDirectory(dir=folder.parent if folder.parent.is_dir() else None) as scratch:
        staged = pathlib.Path(scratch)
        order = []
        strip.strip_into(tree.objcopy, tree.binary.path, staged, tree.binary.name)
        if authenticode_signer is not None:
            authenticode_signer.sign(staged / tree.binary.name)
        order.append(tree.binary.name)
        for loader in tree.loaders:
            if loader.path is None:
                # Not ours to strip: the SDK's file ships as its maker signed it.
                shutil.copyfile(supplied_loader(loader, webview2_loader, test_stand_in), staged / loader.name)
                (staged / loader.name).chmod(0o644)
                order.append(loader.name)
            else:
                strip.strip_into(tree.objcopy, loader.path, staged, loader.name, shared_library=True)
                order.append(loader.name)
        order += [strip.debug_name(name) for name in order if (staged / strip.debug_name(name)).exists()]

        comments = [f"# Tavi {tree.version} for {tree.system}, published at {base_url}"]
        if test_release:
            comments.append(manifest.TEST_RELEASE_COMMENT)
        text = manifest.manifest_text(tree.version, [(name, (staged / name).read_bytes()) for name in order],
                                      comments)
        (staged / "manifest.txt").write_bytes(text)
        (staged / "manifest.txt").chmod(0o644)
        if signing_key is not None:
            signing.sign_manifest(signing_key, staged, folder)
        place(staged, folder)
    return base_url + "manifest.txt"


def contents(folder):
    return {path.name: path.read_bytes() for path in sorted(folder.iterdir())}


def place(staged, folder):
    if not folder.exists() or (folder.is_dir() and not any(folder.iterdir())):
        if folder.exists():
            folder.rmdir()
        shutil.copytree(staged, folder)
        folder.chmod(0o755)
        return
    if not folder.is_dir():
        raise ReleaseError(f"{folder} exists and is not a folder")
    if any(not path.is_file() for path in folder.iterdir()):
        raise ReleaseError(f"{folder} holds something other than release files; give an empty or new folder")
    have, want = contents(folder), contents(staged)
    if have != want:
        differ = sorted(name for name in set(have) | set(want) if have.get(name) != want.get(name))
        raise ReleaseError(f"{folder} already holds other files than this release ({', '.join(differ)} differ); "
                           f"give an empty or new folder")
