#include "common/text.h"
#include "common/url_scheme.h"
#include "platform/url_scheme_handler.h"

namespace tavi::platform {
namespace {

constexpr std::string_view REG = "reg.exe";

std::string scheme_key() { return "HKCU\\Software\\Classes\\" + std::string(URL_SCHEME); }
std::string icon_key() { return scheme_key() + "\\DefaultIcon"; }
std::string command_key() { return scheme_key() + "\\shell\\open\\command"; }

// "\"<exe>\" -- \"%1\"": the command value, which the shell runs with the link in place of %1.
std::string registry_command_text(std::string_view executable) {
    return "\"" + std::string(executable) + "\" -- \"%1\"";
}

}  // namespace

// A query of the command value, and the four values written only when that value does not hold
// this executable's command.
void register_url_scheme_handler(const std::string& executable, const ProcessRunner& run) {
    const std::string command = registry_command_text(executable);
    const std::string icon = executable + ",0";
    const std::string reg(REG);
    const auto query = run(reg, {"query", command_key(), "/ve"});
    if (query && text::utf8_lossy(query->out).find(command) != std::string::npos) return;
    // Registration is best effort: without it, links go to whatever handler the system has.
    (void)run(reg, {"add", scheme_key(), "/ve", "/d", "URL:Tavi Protocol", "/f"});
    (void)run(reg, {"add", scheme_key(), "/v", "URL Protocol", "/d", "", "/f"});
    (void)run(reg, {"add", icon_key(), "/ve", "/d", icon, "/f"});
    (void)run(reg, {"add", command_key(), "/ve", "/d", command, "/f"});
}

// The whole key goes, but only while its command value holds this executable's command.
void remove_url_scheme_handler(const std::string& executable, const ProcessRunner& run) {
    const std::string reg(REG);
    const auto query = run(reg, {"query", command_key(), "/ve"});
    if (!query || text::utf8_lossy(query->out).find(registry_command_text(executable)) == std::string::npos) return;
    (void)run(reg, {"delete", scheme_key(), "/f"});
}

}  // namespace tavi::platform
