"""An update from one real build to the next: this tree built again at the next version,
published with tools/make-release on a local HTTPS site, installed over a release of the build
under test by its own --apply-update."""

from conftest import NEXT_VERSION, install_release, make_release, release_files, sha256, status_of


def test_the_installed_client_updates_itself_to_the_next_build_and_its_next_start_cleans_up(
        build, next_build, tmp_path, run, sites, certificates):
    current, following = release_files(build), release_files(next_build)
    assert following["version"] == NEXT_VERSION and current["version"] != NEXT_VERSION
    names = [current["binary"]["name"]] + [loader["name"] for loader in current["loaders"]]
    assert names == [following["binary"]["name"]] + [loader["name"] for loader in following["loaders"]]

    site = sites(certificates["server_context"], host="localhost")
    old_release, new_release = tmp_path / "release-old", tmp_path / "release-new"
    assert make_release(build, old_release, site.url("/old/")).returncode == 0
    made = make_release(next_build, new_release, site.url("/rel/"))
    assert made.returncode == 0, made.stderr
    for path in new_release.iterdir():
        site.files["/rel/" + path.name] = path.read_bytes()
    manifest_url = made.stdout.strip()
    assert manifest_url == site.url("/rel/manifest.txt")

    app = install_release(old_release, tmp_path / "app", names)
    client = app / names[0]
    assert run(client, "--version").stdout == "tavi %s\n" % current["version"]

    checked = run(client, "--check-update", "--manifest-url=" + manifest_url)
    status = status_of(checked.stdout)
    assert checked.returncode == 0, status
    assert status["update_available"] is True and status["remote_version"] == NEXT_VERSION
    assert (status["primary"], status["sha256"]) == (names[0], sha256((new_release / names[0]).read_bytes()))

    applied = run(client, "--apply-update", "--no-relaunch", "--manifest-url=" + manifest_url)
    assert (applied.returncode, applied.stdout, applied.stderr) == (
        0, "updated to %s (%s)\n" % (NEXT_VERSION, client), "")
    for name in names:
        assert (app / name).read_bytes() == (new_release / name).read_bytes(), name
        assert (app / (name + ".old")).read_bytes() == (old_release / name).read_bytes(), name

    assert run(client, "--version").stdout == "tavi %s\n" % NEXT_VERSION
    assert sorted(p.name for p in app.iterdir()) == sorted(names)

    again = run(client, "--apply-update", "--manifest-url=" + manifest_url)
    assert (again.returncode, again.stdout) == (0, "up to date (%s)\n" % NEXT_VERSION)


def test_a_client_with_the_release_key_built_in_takes_the_signed_next_build_only(
        build, signed_build, next_build, tmp_path, run, sites, certificates):
    signed_tree, key = signed_build
    names = [release_files(signed_tree)["binary"]["name"]] + [
        loader["name"] for loader in release_files(signed_tree)["loaders"]]
    site = sites(certificates["server_context"], host="localhost")
    old_release, new_release = tmp_path / "release-old", tmp_path / "release-new"
    assert make_release(signed_tree, old_release, site.url("/old/")).returncode == 0
    made = make_release(next_build, new_release, site.url("/rel/"), "--signing-key", key)
    assert made.returncode == 0, made.stderr
    for path in new_release.iterdir():
        site.files["/rel/" + path.name] = path.read_bytes()
    manifest_url = made.stdout.strip()
    app = install_release(old_release, tmp_path / "app", names)
    client = app / names[0]

    # Without its signature the same release is refused, and nothing is fetched but the two.
    signature = site.files.pop("/rel/manifest.txt.sig")
    refused = run(client, "--apply-update", "--no-relaunch", "--manifest-url=" + manifest_url)
    assert refused.returncode == 2
    assert refused.stderr.startswith("update check failed: the manifest's signature could not be fetched: ")
    assert {r.split("?", 1)[0] for r in site.requests} == {"/rel/manifest.txt", "/rel/manifest.txt.sig"}
    assert client.read_bytes() == (old_release / names[0]).read_bytes()

    site.files["/rel/manifest.txt.sig"] = signature
    applied = run(client, "--apply-update", "--no-relaunch", "--manifest-url=" + manifest_url)
    assert (applied.returncode, applied.stdout, applied.stderr) == (
        0, "updated to %s (%s)\n" % (NEXT_VERSION, client), "")
    for name in names:
        assert (app / name).read_bytes() == (new_release / name).read_bytes(), name
    assert run(client, "--version").stdout == "tavi %s\n" % NEXT_VERSION
