#include "common/url_scheme.h"
#include "platform/url_scheme_handler.h"
#include "platform/windows/registry_read.h"
#include "platform/windows/wide_text.h"

namespace tavi::platform {
namespace {

constexpr std::string_view REG = "reg.exe";

std::string scheme_key() { return "HKCU\\Software\\Classes\\" + std::string(URL_SCHEME); }
std::string icon_key() { return scheme_key() + "\\DefaultIcon"; }
std::string command_key() { return scheme_key() + "\\shell\\open\\command"; }
// The command key as the registry functions name it, under HKEY_CURRENT_USER.
std::wstring command_subkey() {
    return to_wide("Software\\Classes\\" + std::string(URL_SCHEME) + "\\shell\\open\\command");
}

// "\"<exe>\" -- \"%1\"": the command value, which the shell runs with the link in place of %1.
std::string registry_command_text(std::string_view executable) {
    return "\"" + std::string(executable) + "\" -- \"%1\"";
}

}  // namespace

bool url_scheme_handler_is_current(const std::string& executable) {
    const auto command = read_user_registry_string(command_subkey().c_str(), nullptr);
    return command && command->find(registry_command_text(executable)) != std::string::npos;
}

// The four values, written only when the command value does not hold this executable's command.
void register_url_scheme_handler(const std::string& executable, const ProcessRunner& run) {
    if (url_scheme_handler_is_current(executable)) return;
    const std::string command = registry_command_text(executable);
    const std::string icon = executable + ",0";
    const std::string reg(REG);
    // Registration is best effort: without it, links go to whatever handler the system has.
    (void)run(reg, {"add", scheme_key(), "/ve", "/d", "URL:Tavi Protocol", "/f"});
    (void)run(reg, {"add", scheme_key(), "/v", "URL Protocol", "/d", "", "/f"});
    (void)run(reg, {"add", icon_key(), "/ve", "/d", icon, "/f"});
    (void)run(reg, {"add", command_key(), "/ve", "/d", command, "/f"});
}

// The whole key goes, but only while its command value holds this executable's command.
void remove_url_scheme_handler(const std::string& executable, const ProcessRunner& run) {
    if (!url_scheme_handler_is_current(executable)) return;
    (void)run(std::string(REG), {"delete", scheme_key(), "/f"});
}

}  // namespace tavi::platform
