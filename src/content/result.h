#pragma once
// Content reads never throw to their callers: each gives a value or an error that
// says whether the asset was missing (some callers fall back then) or broken.
#include <optional>
#include <string>
#include <utility>

namespace content {

enum class ErrorKind {
  missing,    // the asset does not exist
  refused,    // a path from content data that leaves the asset folder
  io,         // the asset exists but cannot be read
  malformed,  // not JSON, or a value of the wrong type, or a required key missing
};

struct Error {
  ErrorKind kind = ErrorKind::malformed;
  std::string message;  // for logs and the headless tool; screens show no message
};

template <class T>
class Result {
 public:
  Result(T value) : value_(std::move(value)) {}
  Result(Error error) : error_(std::move(error)) {}

  bool ok() const { return value_.has_value(); }
  explicit operator bool() const { return ok(); }
  T &value() { return *value_; }
  const T &value() const { return *value_; }
  T &operator*() { return *value_; }
  const T &operator*() const { return *value_; }
  T *operator->() { return &*value_; }
  const T *operator->() const { return &*value_; }
  const Error &error() const { return error_; }

 private:
  std::optional<T> value_;
  Error error_;
};

// Success or an error, for operations without a value.
struct Done {};
using Status = Result<Done>;
inline Status okStatus() { return Status(Done{}); }

}  // namespace content
