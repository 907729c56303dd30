"""A built tree as the build describes it in release-files.json (cmake/ReleaseFiles.cmake)."""

import dataclasses
import json
import pathlib


class ReleaseError(Exception):
    """A refusal, worded for the person running the tool."""


@dataclasses.dataclass
class BuiltFile:
    name: str                       # the manifest name
    path: pathlib.Path | None       # the build's file; None for a file supplied from outside
    default: pathlib.Path | None = None  # a supplied file's usual source (the restored SDK's)


@dataclasses.dataclass
class BuildTree:
    folder: pathlib.Path
    version: str
    system: str                     # "Linux" or "Windows"
    objcopy: str
    binary: BuiltFile
    loaders: list[BuiltFile]

    @property
    def platform(self):
        return self.system.lower()


def read_build_tree(folder):
    folder = pathlib.Path(folder)
    description = folder / "release-files.json"
    if not description.is_file():
        raise ReleaseError(f"{folder} is not a configured Tavi build folder (no release-files.json)")
    facts = json.loads(description.read_text())
    if facts["sanitized"]:
        raise ReleaseError(f"{folder} is a sanitizer build (TAVI_SANITIZE): it is not released")
    if not facts["objcopy"]:
        raise ReleaseError(f"{folder}: the build found no objcopy to strip with")

    def built(entry):
        path = pathlib.Path(entry["path"]) if entry.get("path") else None
        if path is not None and not path.is_file():
            raise ReleaseError(f"{path} is not built yet: build the tavi target of {folder} first")
        return BuiltFile(entry["name"], path, pathlib.Path(entry["default"]) if entry.get("default") else None)

    return BuildTree(folder=folder, version=facts["version"], system=facts["system"], objcopy=facts["objcopy"],
                     binary=built(facts["binary"]), loaders=[built(entry) for entry in facts["loaders"]])
