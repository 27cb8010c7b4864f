#pragma once

#include <string>
#include <utility>
#include <variant>

namespace sorvik {

// Why a phase failed: one line of text, without line break and without the "[error] " prefix,
// which only the driver adds.
struct Error {
  std::string message;
};

// The product of a phase, or the message saying why there is none. Phases return this instead
// of throwing, so that the driver alone decides what a failure prints and how the program ends.
template <typename T>
class Result {
 public:
  Result(T value) : state_(std::move(value)) {}
  Result(Error error) : state_(std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  T& value() { return std::get<0>(state_); }
  const T& value() const { return std::get<0>(state_); }
  const std::string& error() const { return std::get<1>(state_).message; }

 private:
  std::variant<T, Error> state_;
};

// For phases whose only product is success.
struct Done {};

}  // namespace sorvik
