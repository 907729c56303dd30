#include "updater/install.h"

#include <optional>

#include "app/package_managed.h"
#include "common/text.h"
#include "platform/file_mode.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/sha256.h"
#include "updater/download.h"

namespace tavi {

namespace {

bool is_current(const std::string& path, const ManifestEntry& entry) {
    const Result<std::string> digest = platform::sha256_file(path);
    return digest && text::equals_ignoring_case(*digest, entry.sha256);
}

Status download_and_install(const UpdaterEnv& env, const UpdateInfo& info, const ManifestEntry& entry,
                            const std::string& target) {
    const std::string staged = target + ".update";
    if (Status downloaded = download_entry(env, info.base_url, info.manifest_url, entry, staged); !downloaded) {
        return downloaded;
    }
    return install_file(target, staged);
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
    return {};
}

Result<std::string> apply_update(const UpdaterEnv& env, const UpdateInfo& info) {
    if (!info.ok || !info.update_available) return failure("no update available");
    const Result<std::string> executable = env.executable_path();
    if (!executable) return failure("cannot locate current executable: " + executable.error());
    if (is_package_managed(*executable)) {
        return failure("this copy of Tavi was installed by the system's package manager and its folder is not "
                       "the updater's to write: update Tavi through the package manager");
    }
    if (!info.binary) return failure("manifest missing binary for this platform");

    if (const auto folder = platform::parent_folder(*executable)) {
        for (const ManifestEntry& loader : info.loaders) {
            const std::string target = platform::join_path(*folder, loader.name);
            if (is_current(target, loader)) continue;
            if (Status installed = download_and_install(env, info, loader, target); !installed) {
                return failure(installed.error());
            }
        }
    }
    if (Status installed = download_and_install(env, info, *info.binary, *executable); !installed) {
        return failure(installed.error());
    }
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
