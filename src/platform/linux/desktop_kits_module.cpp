// The executable's desktop kits: those of the desktop module beside it, loaded on first use.
// The first caller is the windowed start's create_event_loop on the main thread; the other
// factories run only after it succeeded, and load the module themselves should that ever change.

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>

#include "kits/desktop_kits.h"
#include "kits/key_state.h"
#include "platform/env.h"
#include "platform/folders.h"
#include "platform/linux/build_id.h"
#include "platform/linux/desktop_module.h"
#include "platform/linux/shared_library_dl.h"

namespace tavi::platform {
namespace {

constexpr char MODULE_NAME[] = "tavi-desktop";

Result<std::string> module_path() {
    const Result<std::string> executable = executable_path();
    if (!executable) return failure("cannot locate the executable: " + executable.error());
    const std::optional<std::string> folder = parent_folder(*executable);
    if (!folder) return failure("the executable " + *executable + " has no folder");
    return join_path(*folder, DESKTOP_MODULE_FILE_NAME);
}

// The module must carry this build's identifier before its table may be used.
Status check_build(const SharedLibrary& library, const std::string& path) {
    const Result<void*> id = library.symbol(DESKTOP_MODULE_BUILD_ID);
    if (!id) return failure(id.error());
    const char* module_build = static_cast<const char*>(*id);
    if (std::strcmp(module_build, TAVI_BUILD_ID) != 0) {
        return failure(path + " comes from another build (module " + module_build + ", executable " + TAVI_BUILD_ID +
                       ")");
    }
    return {};
}

Result<const DesktopModuleKits*> load_kits() {
    const Result<std::string> path = module_path();
    if (!path) return failure("cannot load " + std::string(MODULE_NAME) + ": " + path.error());
    // Kept to the end of the process: the kits' code runs on GTK's and WebKit's threads.
    static const Result<SharedLibrary> library = SharedLibrary::open_file(*path, MODULE_NAME);
    if (!library) return failure(library.error());
    if (const Status same = check_build(*library, *path); !same) {
        return failure("cannot load " + std::string(MODULE_NAME) + ": " + same.error());
    }
    const Result<void*> entry = library->symbol(DESKTOP_MODULE_ENTRY);
    if (!entry) return failure(entry.error());
    const DesktopModuleKits* kits = reinterpret_cast<DesktopModuleEntry>(*entry)();
    if (kits == nullptr) return failure("the desktop module gave no kits");
    return kits;
}

// The module's kits, or why there are none. Loaded once for the whole process (the first
// caller loads it, any other waits for that).
const Result<const DesktopModuleKits*>& desktop_module() {
    static const Result<const DesktopModuleKits*> kits = load_kits();
    return kits;
}

// Reads every key as up: the key reader when the module is not there. No key can change, so a
// wait lasts until it is interrupted.
class NoKeyReader final : public KeyReader {
public:
    bool is_key_down(uint8_t) override { return false; }

    void wait_for_input(std::chrono::milliseconds) override {
        std::unique_lock lock(mutex_);
        interrupted_.wait(lock, [this] { return pending_; });
        pending_ = false;
    }

    void interrupt() override {
        {
            std::lock_guard lock(mutex_);
            pending_ = true;
        }
        interrupted_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable interrupted_;
    bool pending_ = false;
};

}  // namespace

Result<std::unique_ptr<EventLoop>> create_event_loop() {
    const auto& kits = desktop_module();
    if (!kits) return failure(kits.error());
    return (*kits)->create_event_loop();
}

std::unique_ptr<WebViewKit> create_web_view_kit() {
    const auto& kits = desktop_module();
    return kits ? (*kits)->create_web_view_kit() : nullptr;
}

std::unique_ptr<TrayKit> create_tray_kit() {
    const auto& kits = desktop_module();
    return kits ? (*kits)->create_tray_kit() : nullptr;
}

std::unique_ptr<KeyReader> open_key_reader() {
    const auto& kits = desktop_module();
    if (!kits) return std::make_unique<NoKeyReader>();
    return (*kits)->open_key_reader();
}

std::unique_ptr<ShortcutsPortal> open_shortcuts_portal() {
    const auto& kits = desktop_module();
    return kits ? (*kits)->open_shortcuts_portal() : nullptr;
}

}  // namespace tavi::platform
