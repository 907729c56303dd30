"""The release key: ECDSA over P-256 with SHA-256, through the openssl command-line tool (Python's
standard library has no ECDSA).

The private key is an unencrypted PEM file that only its owner may read. The public key, as
the client's build takes it, is the base64 of the uncompressed curve point (0x04, X, Y: 65
bytes). The signature of manifest.txt, manifest.txt.sig, is one line of text: the base64 of r
and s, 32 big-endian bytes each, which is the form Windows' BCrypt takes (libcrypto's DER form is
made from it on Linux).
"""

import base64
import os
import pathlib
import stat
import subprocess
import tempfile

from .build_tree import ReleaseError

SIGNATURE_SUFFIX = ".sig"
OPENSSL = "openssl"
# The DER SubjectPublicKeyInfo of a P-256 key up to its point.
P256_KEY_INFO_PREFIX = bytes.fromhex("3059301306072a8648ce3d020106082a8648ce3d030107034200")
POINT_SIZE = 65
HALF_SIZE = 32


def _openssl(*args, data=None):
    try:
        return subprocess.run([OPENSSL, *args], input=data, capture_output=True, check=False)
    except FileNotFoundError:
        raise ReleaseError("the openssl command-line tool is not installed (Debian package openssl)")


def checked_private_key(path):
    """The private key file: present, a regular file, readable by its owner alone, and a P-256
    key. Gives its public key as the build takes it."""
    path = pathlib.Path(path)
    try:
        info = path.stat()
    except OSError as e:
        raise ReleaseError(f"signing key {path}: {e.strerror}")
    if not stat.S_ISREG(info.st_mode):
        raise ReleaseError(f"signing key {path} is not a file")
    if info.st_mode & (stat.S_IRGRP | stat.S_IROTH):
        raise ReleaseError(f"signing key {path} is readable by other users (mode {stat.S_IMODE(info.st_mode):04o}); "
                           f"make it readable by its owner alone: chmod 600 {path}")
    return public_key_of(path)


def public_key_of(path):
    done = _openssl("pkey", "-in", str(path), "-passin", "pass:", "-pubout", "-outform", "DER")
    key_info = done.stdout
    if done.returncode != 0 or not key_info.startswith(P256_KEY_INFO_PREFIX) or \
            len(key_info) != len(P256_KEY_INFO_PREFIX) + POINT_SIZE:
        raise ReleaseError(f"signing key {path} is not an unencrypted P-256 (prime256v1) private key in PEM form")
    return base64.b64encode(key_info[len(P256_KEY_INFO_PREFIX):]).decode()


def _der_length(der, at):
    first = der[at]
    if first < 0x80:
        return first, at + 1
    count = first & 0x7F
    return int.from_bytes(der[at + 1:at + 1 + count], "big"), at + 1 + count


def raw_signature(der):
    """r and s of openssl's DER signature (SEQUENCE { INTEGER r, INTEGER s }), 32 bytes each."""
    if not der or der[0] != 0x30:
        raise ReleaseError("openssl wrote no ECDSA signature")
    _, at = _der_length(der, 1)
    halves = []
    for _ in range(2):
        if der[at] != 0x02:
            raise ReleaseError("openssl wrote no ECDSA signature")
        length, at = _der_length(der, at + 1)
        value = int.from_bytes(der[at:at + length], "big")
        at += length
        halves.append(value.to_bytes(HALF_SIZE, "big"))
    return b"".join(halves)


def signature_text(key_path, data):
    """The content of a .sig file for `data`: base64 of r and s, then a line feed."""
    with tempfile.TemporaryDirectory() as scratch:
        message = pathlib.Path(scratch) / "message"
        message.write_bytes(data)
        done = _openssl("dgst", "-sha256", "-sign", str(key_path), "-passin", "pass:", str(message))
    if done.returncode != 0:
        raise ReleaseError(f"signing with {key_path} failed: {done.stderr.decode(errors='replace').strip()}")
    return (base64.b64encode(raw_signature(done.stdout)).decode() + "\n").encode()


def sign_file(key_path, path):
    """Writes the signature of the file's exact bytes beside it, as <name>.sig. Gives its path."""
    path = pathlib.Path(path)
    signature = path.with_name(path.name + SIGNATURE_SUFFIX)
    signature.write_bytes(signature_text(key_path, path.read_bytes()))
    signature.chmod(0o644)
    return signature


def make_key_pair(path):
    """Writes a new private key to `path` (created, mode 0600; an existing file is refused) and
    gives the public key as the build takes it."""
    path = pathlib.Path(path)
    done = _openssl("genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256")
    if done.returncode != 0:
        raise ReleaseError(f"openssl could not make a key: {done.stderr.decode(errors='replace').strip()}")
    try:
        fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
    except FileExistsError:
        raise ReleaseError(f"{path} already exists; a key is never overwritten")
    except OSError as e:
        raise ReleaseError(f"{path}: {e.strerror}")
    with os.fdopen(fd, "wb") as out:
        out.write(done.stdout)
    os.chmod(path, 0o600)  # whatever the umask took away, never more than the owner's bits
    return public_key_of(path)


def _der_integer(value):
    body = value.lstrip(b"\0") or b"\0"
    if body[0] & 0x80:
        body = b"\0" + body
    return b"\x02" + bytes([len(body)]) + body


def is_valid_signature(key_path, data, text):
    """Whether `text` (a .sig file's content) is the key's signature of `data`."""
    try:
        raw = base64.b64decode(text.strip(), validate=True)
    except ValueError:
        return False
    if len(raw) != 2 * HALF_SIZE:
        return False
    halves = _der_integer(raw[:HALF_SIZE]) + _der_integer(raw[HALF_SIZE:])
    with tempfile.TemporaryDirectory() as scratch:
        folder = pathlib.Path(scratch)
        (folder / "message").write_bytes(data)
        (folder / "signature").write_bytes(b"\x30" + bytes([len(halves)]) + halves)
        public = _openssl("pkey", "-in", str(key_path), "-passin", "pass:", "-pubout", "-out", str(folder / "key.pem"))
        if public.returncode != 0:
            return False
        done = _openssl("dgst", "-sha256", "-verify", str(folder / "key.pem"), "-signature", str(folder / "signature"),
                        str(folder / "message"))
    return done.returncode == 0


def sign_manifest(key_path, staged, published):
    """Writes manifest.txt.sig beside staged/manifest.txt. ECDSA signatures differ from run to
    run, so when the published folder already holds this manifest with a valid signature by the
    key, that signature is kept and writing the same release again changes nothing."""
    manifest = (pathlib.Path(staged) / "manifest.txt").read_bytes()
    name = "manifest.txt" + SIGNATURE_SUFFIX
    existing = pathlib.Path(published) / name
    try:
        if (pathlib.Path(published) / "manifest.txt").read_bytes() == manifest and \
                is_valid_signature(key_path, manifest, existing.read_bytes()):
            (pathlib.Path(staged) / name).write_bytes(existing.read_bytes())
            (pathlib.Path(staged) / name).chmod(0o644)
            return
    except OSError:
        pass
    sign_file(key_path, pathlib.Path(staged) / "manifest.txt")
