#pragma once
// Failures are values: an operation returns its result or an error text already worded for the
// log, the page or the console. Nothing is thrown across subsystems.

#include <expected>
#include <string>
#include <utility>

namespace tavi {

template <class T>
using Result = std::expected<T, std::string>;

// The outcome of an operation that has no value to give back.
using Status = std::expected<void, std::string>;

[[nodiscard]] inline std::unexpected<std::string> failure(std::string text) {
    return std::unexpected<std::string>(std::move(text));
}

}  // namespace tavi
