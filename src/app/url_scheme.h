#pragma once
// Registration of the tavi:// URL scheme for the current user, so that a link opened anywhere
// starts this executable with the link as its argument. Run once per start on a thread of its
// own; nothing reads its outcome, and the process waits for it before it ends, so that a quick
// exit (a view that cannot be built, a quit from the tray) never leaves half a registration.
//
// The handler's command line puts "--" between the executable and the link, so that a crafted
// link cannot pass itself off as an option: the command line ends its options at "--".

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "platform/process.h"

namespace tavi {

// Runs a program with arguments and waits for it, output captured. The real one is
// platform::run_and_capture without a console window.
using ProcessRunner =
    std::function<Result<platform::ProcessOutput>(const std::string& program, const std::vector<std::string>& arguments)>;

ProcessRunner system_process_runner();

inline constexpr std::string_view URL_HANDLER_DESKTOP_ENTRY = "tavi-url-handler.desktop";

// The thread body: this executable, this platform's store, the system's programs.
void register_url_scheme();

// Starts register_url_scheme on a thread of its own.
void start_url_scheme_registration();

// Waits until the registration started above has finished; at once when none is running.
void finish_url_scheme_registration();

// The same with the programs run through `run`.
void register_url_scheme(const ProcessRunner& run);

// With reg.exe under HKCU\Software\Classes\tavi: a query of the command value, and the four
// values written only when that value does not hold this executable's command.
void register_url_scheme_in_registry(const std::string& executable, const ProcessRunner& run);

// With a desktop entry in `applications_folder` made the default with xdg-mime; nothing is
// written when xdg-mime already names the entry and the entry's Exec line is this executable's.
void register_url_scheme_with_xdg(const std::string& executable, const std::string& applications_folder,
                                  const ProcessRunner& run);

// "\"<exe>\" -- \"%1\"": the registry's command value.
std::string registry_command_text(std::string_view executable);

// The desktop entry's Exec line: the executable quoted by the desktop-entry rules, "--", "%u".
std::string desktop_entry_exec_line(std::string_view executable);

// The whole desktop entry.
std::string desktop_entry_text(std::string_view executable);

}  // namespace tavi
