// Failures are values: a Result holds either the value or the exact text the
// user will see. Nothing in the engine throws across a module boundary.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace korvu {

struct Failure {
  std::string text;
};

inline Failure fail(std::string text) { return Failure{std::move(text)}; }

template <class T>
class Result {
 public:
  Result(T value) : v_(std::move(value)) {}            // NOLINT: implicit, so a function returns its value
  Result(Failure failure) : v_(std::move(failure)) {}  // NOLINT: implicit, so a function returns fail(...)

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  // The failure text; empty when the result holds a value.
  const std::string& error() const {
    static const std::string none;
    return ok() ? none : std::get<1>(v_).text;
  }

 private:
  std::variant<T, Failure> v_;
};

}  // namespace korvu
