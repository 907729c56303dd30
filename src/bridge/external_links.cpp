/*
 * Decides which addresses may leave the client and hands those to the system's opener.
 * open_external acts only on what external_address returns.
 */
#include "bridge/external_links.h"

#include <algorithm>

#include "common/text.h"
#include "platform/external_opener.h"
#include "platform/process.h"

namespace tavi {

namespace {

bool has_control_byte(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        // Where char is signed, bytes from 0x80 up would be negative and count as control
        // characters; the cast lets UTF-8 text through.
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
}

}  // namespace

std::optional<std::string> external_address(std::string_view text) {
    // Trimming comes first, so a line break at the end is dropped while one inside the address
    // refuses it.
    const std::string_view address = text::trim(text);
    if (!address.starts_with("https://") && !address.starts_with("http://")) return std::nullopt;
    if (has_control_byte(address)) return std::nullopt;
    return std::string(address);
}

void open_external(std::string_view text) {
    const auto address = external_address(text);
    if (!address) return;
    const auto command = platform::external_open_command(*address);
    // Whether a browser opened is not the client's business; a failed start is dropped too.
    (void)platform::start_detached(command.program, command.arguments, std::nullopt, command.console);
}

}  // namespace tavi
