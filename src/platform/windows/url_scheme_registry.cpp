#include "platform/windows/url_scheme_registry.h"

#include "platform/windows/registry_read.h"
#include "platform/url_scheme_handler.h"

namespace tavi::platform {
namespace {

constexpr std::string_view REG = "reg.exe";
constexpr std::string_view SCHEME_KEY = "HKCU\\Software\\Classes\\tavi";
constexpr std::string_view ICON_KEY = "HKCU\\Software\\Classes\\tavi\\DefaultIcon";
constexpr std::string_view COMMAND_KEY = "HKCU\\Software\\Classes\\tavi\\shell\\open\\command";
constexpr const wchar_t* COMMAND_SUBKEY = L"Software\\Classes\\tavi\\shell\\open\\command";

}  // namespace

std::string registry_command_text(std::string_view executable) {
    return "\"" + std::string(executable) + "\" -- \"%1\"";
}

bool url_scheme_handler_is_current(const std::string& executable) {
    const auto command = read_user_registry_string(COMMAND_SUBKEY, nullptr);
    return command && command->find(registry_command_text(executable)) != std::string::npos;
}

// The four values, written only when the command value does not hold this executable's command.
void register_url_scheme_handler(const std::string& executable, const ProcessRunner& run) {
    if (url_scheme_handler_is_current(executable)) return;
    const std::string command = registry_command_text(executable);
    const std::string icon = executable + ",0";
    const std::string reg(REG);
    // Registration is best effort: without it, links go to whatever handler the system has.
    (void)run(reg, {"add", std::string(SCHEME_KEY), "/ve", "/d", "URL:Tavi Protocol", "/f"});
    (void)run(reg, {"add", std::string(SCHEME_KEY), "/v", "URL Protocol", "/d", "", "/f"});
    (void)run(reg, {"add", std::string(ICON_KEY), "/ve", "/d", icon, "/f"});
    (void)run(reg, {"add", std::string(COMMAND_KEY), "/ve", "/d", command, "/f"});
}

// The whole key goes, but only while its command value holds this executable's command.
void remove_url_scheme_handler(const std::string& executable, const ProcessRunner& run) {
    if (!url_scheme_handler_is_current(executable)) return;
    (void)run(std::string(REG), {"delete", std::string(SCHEME_KEY), "/f"});
}

}  // namespace tavi::platform
