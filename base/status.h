// Status and Result: how the low layers report failure. A failure is a
// run-time error number (base/error_code.h) with an optional context text;
// success is free. Low layers return these and never throw.
#ifndef KR_BASE_STATUS_H_
#define KR_BASE_STATUS_H_

#include <string>
#include <utility>
#include <variant>

namespace kr {

class [[nodiscard]] Status {
 public:
  Status() = default;
  static Status Ok() { return Status(); }
  // REQUIRES: code != 0.
  static Status Error(int code, std::string context = {}) {
    return Status(code, std::move(context));
  }

  bool ok() const { return code_ == 0; }
  int code() const { return code_; }
  const std::string& context() const { return context_; }
  // "error 79" or "error 79: CUSTOMER.DBF".
  std::string ToString() const;

 private:
  Status(int code, std::string context) : code_(code), context_(std::move(context)) {}
  int code_ = 0;
  std::string context_;
};

inline std::string Status::ToString() const {
  if (ok()) return "ok";
  std::string s = "error " + std::to_string(code_);
  if (!context_.empty()) s += ": " + context_;
  return s;
}

// A value or the Status that says why there is none.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::move(value)) {}           // NOLINT: implicit by design
  Result(Status status) : v_(std::move(status)) {}    // NOLINT: REQUIRES !status.ok()

  bool ok() const { return std::holds_alternative<T>(v_); }
  const Status& status() const {
    static const Status kOk;
    return ok() ? kOk : std::get<Status>(v_);
  }
  T& value() & { return std::get<T>(v_); }
  const T& value() const& { return std::get<T>(v_); }
  T&& value() && { return std::get<T>(std::move(v_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }

 private:
  std::variant<T, Status> v_;
};

}  // namespace kr

#endif  // KR_BASE_STATUS_H_
