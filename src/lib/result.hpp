#pragma once

#include <string>
#include <utility>
#include <variant>

namespace inkforge {

// A failure as the user reads it: the message travels to the page unchanged.
struct Error {
  std::string message;
};

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::move(value)) {}      // NOLINT(google-explicit-constructor)
  Result(Error error) : state_(std::move(error)) {}  // NOLINT(google-explicit-constructor)

  bool ok() const { return std::holds_alternative<T>(state_); }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<T>(state_); }
  const T& value() const& { return std::get<T>(state_); }
  T&& value() && { return std::get<T>(std::move(state_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const std::string& error() const { return std::get<Error>(state_).message; }
  Error take_error() && { return std::get<Error>(std::move(state_)); }

 private:
  std::variant<T, Error> state_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)), failed_(true) {}  // NOLINT

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const std::string& error() const { return error_.message; }
  Error take_error() && { return std::move(error_); }

 private:
  Error error_;
  bool failed_ = false;
};

// Passes a failure up, in the manner of ASSIGN_OR_RETURN: `IKF_ASSIGN_OR_RETURN(auto x, f());`
// declares or assigns the value, or returns the error from the enclosing function.
#define IKF_ASSIGN_OR_RETURN(lhs, expr) \
  IKF_ASSIGN_OR_RETURN_IMPL(IKF_RESULT_CONCAT(ikf_result_, __LINE__), lhs, expr)
#define IKF_ASSIGN_OR_RETURN_IMPL(tmp, lhs, expr) \
  auto tmp = (expr);                              \
  if (!tmp) return std::move(tmp).take_error();   \
  lhs = std::move(tmp).value()
// Returns the error of a failed `Result<void>` (or any Result) from the enclosing function.
#define IKF_RETURN_IF_ERROR(expr)                  \
  do {                                             \
    if (auto ikf_result_ = (expr); !ikf_result_) { \
      return std::move(ikf_result_).take_error();  \
    }                                              \
  } while (0)
#define IKF_RESULT_CONCAT(a, b) IKF_RESULT_CONCAT_INNER(a, b)
#define IKF_RESULT_CONCAT_INNER(a, b) a##b

// "前缀: 细节", the shape of every message that carries an underlying reason.
inline Error fail(std::string_view prefix, std::string_view detail) {
  std::string text(prefix);
  text += ": ";
  text += detail;
  return Error{std::move(text)};
}

}  // namespace inkforge
