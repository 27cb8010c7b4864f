#pragma once

#include <optional>
#include <string>
#include <utility>

namespace dravon {

// A value or the reason there is none. Failures travel as values so that no unit lets
// an exception escape into its caller, and every caller has to look at the outcome.
template <typename T>
struct Result {
    std::optional<T> value;
    std::string error;

    bool ok() const { return value.has_value(); }
};

template <typename T>
Result<T> success(T value) {
    return Result<T>{std::optional<T>(std::move(value)), {}};
}

template <typename T>
Result<T> failure(std::string message) {
    return Result<T>{std::nullopt, std::move(message)};
}

// For operations that only succeed or fail.
struct Status {
    bool ok = true;
    std::string error;
};

inline Status status_ok() {
    return Status{true, {}};
}

inline Status status_error(std::string message) {
    return Status{false, std::move(message)};
}

}  // namespace dravon
