#include "registration/scheme_registration.h"

#include "package/package_managed.h"
#include "platform/env.h"
#include "platform/url_scheme_handler.h"

namespace tavi {

void register_url_scheme() { register_url_scheme(platform::system_process_runner()); }

void register_url_scheme(const platform::ProcessRunner& run, const std::function<void()>& before_writing) {
    const auto executable = platform::executable_path();
    if (!executable) return;
    if (is_package_managed(*executable)) {
        // The package's own desktop entry handles the scheme; one of the user's would hide it.
        platform::remove_url_scheme_handler(*executable, run);
        return;
    }
    if (platform::url_scheme_handler_is_current(*executable)) return;
    before_writing();
    platform::register_url_scheme_handler(*executable, run);
}

}  // namespace tavi
