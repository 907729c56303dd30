"""manifest.txt as the client reads it (src/updater/manifest.cpp): a version comment within the
first lines, then one line per file, "<sha256>  <name>", LF line ends. GNU sha256sum -c reads the
same file and skips its comments."""

import hashlib

# The client looks for the version comment in the first 24 lines only.
VERSION_COMMENT_LINES = 24
TEST_RELEASE_COMMENT = "# test release: its WebView2Loader.dll is a test stand-in; never publish it"


def sha256_of(data):
    return hashlib.sha256(data).hexdigest()


def manifest_text(version, files, comments=()):
    """files: (name, bytes) pairs in manifest order; comments: further "# ..." lines after the
    version line."""
    lines = [] if version is None else ["# version: " + version]
    lines += list(comments)
    assert len(lines) < VERSION_COMMENT_LINES
    for name, data in files:
        if not name or name != name.strip() or "/" in name or "\\" in name or ":" in name or name.startswith("*"):
            raise ValueError(f"not a release file name: {name!r}")
        lines.append(sha256_of(data) + "  " + name)
    return ("\n".join(lines) + "\n").encode()


def is_test_release(manifest):
    return TEST_RELEASE_COMMENT.encode() in manifest.splitlines()


def version_of(manifest):
    for line in manifest.decode().splitlines()[:VERSION_COMMENT_LINES]:
        if line.startswith("# version: "):
            return line[len("# version: "):]
    return None
