#pragma once
// Failures are values: an operation returns its result or an error text already worded for the
// log, the page or the console. Nothing is thrown across subsystems.
//
// Both types are [[nodiscard]]: a result that is dropped is a compile error (the build turns
// -Wunused-result into an error), so every failure is either handled or discarded on purpose,
// with `(void)` and a comment saying why.

#include <expected>
#include <string>
#include <utility>

namespace tavi {

template <class T>
class [[nodiscard]] Result : public std::expected<T, std::string> {
public:
    using Base = std::expected<T, std::string>;
    using Base::Base;
    // The monadic operations of std::expected give back the base type.
    Result(Base base) : Base(std::move(base)) {}
};

// The outcome of an operation that has no value to give back.
using Status = Result<void>;

[[nodiscard]] inline std::unexpected<std::string> failure(std::string text) {
    return std::unexpected<std::string>(std::move(text));
}

}  // namespace tavi
