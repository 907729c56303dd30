#include "updater/install.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <optional>
#include <vector>

#include "common/text.h"
#include "package/package_managed.h"
#include "platform/file_mode.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/installation_entry.h"
#include "platform/release_files.h"
#include "platform/sha256.h"
#include "updater/download.h"
#include "updater/download_progress.h"
#include "updater/installation_record.h"

namespace tavi {

namespace {

bool is_current(const std::string& path, const ManifestEntry& entry) {
    const Result<std::string> digest = platform::sha256_file(path);
    return digest && text::equals_ignoring_case(*digest, entry.sha256);
}

// A file to be swapped in: its manifest entry, where it goes and where it is staged.
struct Swap {
    const ManifestEntry* entry;
    std::string target;
    std::string staged;
};

Swap swap_for(const ManifestEntry& entry, std::string target) {
    std::string staged = target + ".update";
    return Swap{&entry, std::move(target), std::move(staged)};
}

// The loader file on disk keeps the platform's own spelling: the manifest names it ignoring
// case, and a file of the manifest's spelling beside the real one would never be loaded.
std::string loader_file_name(const ManifestEntry& entry) {
    const auto name = platform::loader_entry_name();
    return name && text::equals_ignoring_case(entry.name, *name) ? std::string(*name) : entry.name;
}

void remove_staged(const std::vector<Swap>& swaps) {
    for (const Swap& swap : swaps) (void)platform::remove_file(swap.staged);
}

std::vector<std::string> targets_of(const std::vector<Swap>& swaps) {
    std::vector<std::string> targets;
    for (const Swap& swap : swaps) targets.push_back(swap.target);
    return targets;
}

// A backup of an earlier installation that is still on disk would be taken for this one's,
// should the swaps be rolled back.
Status clear_backups(const std::vector<Swap>& swaps) {
    for (const Swap& swap : swaps) {
        const std::string backup = swap.target + ".old";
        const Status removed = platform::remove_file(backup);
        if (platform::file_kind(backup) != platform::FileKind::Missing) {
            const std::string why = removed ? std::string("it is still there") : removed.error();
            return failure("rename " + swap.target + " to .old failed: cannot remove the earlier backup: " + why);
        }
    }
    return {};
}

// Puts back the loader files swapped so far, so that the old executable finds its own. Once
// they are back, the record has nothing left to settle.
void roll_back_loaders(const std::string& executable, const std::vector<Swap>& swapped) {
    if (restore_backups(targets_of(swapped))) end_installation_record(executable);
}

// Swaps the staged loader files and then the executable in. Where the loader is bound to its
// build, a failure moves the swapped loader files back and a kill leaves the record for the next
// start to settle; a stable loader stays new whatever follows.
Status swap_in(const std::string& executable, const std::vector<Swap>& loaders, const Swap& binary) {
    const bool keep_pair = !loaders.empty() && platform::loader_bound_to_build();
    if (keep_pair) {
        if (Status cleared = clear_backups(loaders); !cleared) return cleared;
        if (Status recorded = record_installation(executable, binary.entry->sha256); !recorded) return recorded;
    }
    std::vector<Swap> swapped;
    for (const Swap& loader : loaders) {
        if (Status installed = install_file(loader.target, loader.staged); !installed) {
            if (keep_pair) roll_back_loaders(executable, swapped);
            return installed;
        }
        swapped.push_back(loader);
    }
    if (Status installed = install_file(binary.target, binary.staged); !installed) {
        if (keep_pair) roll_back_loaders(executable, swapped);
        return installed;
    }
    if (keep_pair) end_installation_record(executable);
    return {};
}

// Downloads every staged file in turn, the loader files before the executable, reporting how far
// they are; on a failure the files staged so far are removed.
Status download_all(const UpdaterEnv& env, const UpdateInfo& info, const std::vector<Swap>& swaps) {
    std::vector<std::optional<uint64_t>> sizes;
    for (const Swap& swap : swaps) {
        const Result<uint64_t> installed = platform::file_size(swap.target);
        sizes.push_back(installed ? std::optional<uint64_t>(*installed) : std::nullopt);
    }
    UpdateDownloadProgress progress(env.report_progress, std::move(sizes));
    for (size_t i = 0; i < swaps.size(); ++i) {
        ReceivedBytes on_received;
        if (env.report_progress) {
            on_received = [&progress, i](uint64_t bytes) {
                progress.received(i, bytes, std::chrono::steady_clock::now());
            };
        }
        if (Status downloaded =
                download_entry(env, info.base_url, info.manifest_url, *swaps[i].entry, swaps[i].staged, on_received);
            !downloaded) {
            remove_staged(std::vector<Swap>(swaps.begin(), swaps.begin() + static_cast<std::ptrdiff_t>(i)));
            return downloaded;
        }
        const Result<uint64_t> size = platform::file_size(swaps[i].staged);
        progress.finished(i, size ? *size : 0);
    }
    return {};
}

}  // namespace

Status install_file(const std::string& target, const std::string& staged) {
    const std::string backup = target + ".old";
    (void)platform::remove_file(backup);  // usually absent; one that stays makes the backup step fail
    std::optional<platform::BackupKind> kept;
    if (platform::file_kind(target) != platform::FileKind::Missing) {
        // A download carries no mode of its own; the new file starts the way the old one did.
        (void)platform::copy_file_mode(target, staged);  // without it the new file keeps its download mode
        // Linux keeps the old file under both names, so the rename below replaces the target in
        // one step; Windows must move it away first (see keep_as_backup).
        const Result<platform::BackupKind> backed_up = platform::keep_as_backup(target, backup);
        if (!backed_up) return failure("rename " + target + " to .old failed: " + backed_up.error());
        kept = *backed_up;
    }
    if (const Status moved = platform::rename_replacing(staged, target); !moved) {
        // Best effort: the install failure is what gets reported.
        if (kept == platform::BackupKind::Moved) (void)platform::rename_replacing(backup, target);
        if (kept == platform::BackupKind::Linked) (void)platform::remove_file(backup);
        return failure("install " + target + " failed (rolled back): " + moved.error());
    }
    // The renames too: the swap is done, so a failure here only leaves them to the system.
    if (const auto folder = platform::parent_folder(target)) (void)platform::flush_folder(*folder);
    return {};
}

Result<std::string> apply_update(const UpdaterEnv& env, const UpdateInfo& info) {
    if (!info.ok || !info.update_available) return failure("no update available");
    const Result<std::string> executable = env.executable_path();
    if (!executable) return failure("cannot locate current executable: " + executable.error());
    if (is_package_managed(*executable)) {
        return failure(
            "this copy of Tavi was installed by the system's package manager and its folder is not "
            "the updater's to write: update Tavi through the package manager");
    }
    if (!info.binary) return failure("manifest missing binary for this platform");

    // Everything is downloaded and verified before the first swap, so a failed download
    // changes nothing and the swaps follow each other closely.
    std::vector<Swap> loaders;
    if (const auto folder = platform::parent_folder(*executable)) {
        for (const ManifestEntry& loader : info.loaders) {
            const std::string target = platform::join_path(*folder, loader_file_name(loader));
            if (is_current(target, loader)) continue;
            if (std::ranges::any_of(loaders, [&](const Swap& s) { return s.target == target; })) continue;
            loaders.push_back(swap_for(loader, target));
        }
    }
    const Swap binary = swap_for(*info.binary, *executable);
    std::vector<Swap> downloads = loaders;
    downloads.push_back(binary);
    if (Status downloaded = download_all(env, info, downloads); !downloaded) return failure(downloaded.error());
    if (Status swapped = swap_in(*executable, loaders, binary); !swapped) return failure(swapped.error());
    // An installed copy's entry in the system's list of programs shows the new version and size.
    if (env.run_system_tool) platform::update_installation_entry(*executable, info.remote_version, env.run_system_tool);
    return *executable;
}

Status relaunch(const UpdaterEnv& env, const std::string& executable) {
    const std::optional<std::string> folder = platform::parent_folder(executable);
    if (Status started = env.start_program(executable, {"--post-update-cleanup"}, folder); !started) {
        return failure("relaunch failed: " + started.error());
    }
    return {};
}

}  // namespace tavi
