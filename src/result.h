// A call's answer or why it failed, in one value: what a call that can fail
// returns, so that its reason travels with its result.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace bookcull {

// Why a call failed, as far as the system tells.
enum class failure_kind : unsigned char {
  unknown,       // nothing known
  missing,       // it is not there
  not_a_folder,  // a part of the path, or the folder itself, is no folder
  denied,        // no permission
  unsupported,   // this system offers no such thing (no trash it can use)
  other,         // something else: `failure::message` says what
};

struct failure {
  failure_kind kind = failure_kind::unknown;
  std::string message;  // the system's own words, when it has any
};

// A T, or the failure that stood in its way.
template <class T>
class result {
 public:
  result(T value) : held_(std::in_place_index<0>, std::move(value)) {}    // an answer converts to its result
  result(failure why) : held_(std::in_place_index<1>, std::move(why)) {}  // and so does a failure

  bool has_value() const { return held_.index() == 0; }
  explicit operator bool() const { return has_value(); }

  // The answer; only when there is one.
  T& operator*() { return std::get<0>(held_); }
  const T& operator*() const { return std::get<0>(held_); }
  T* operator->() { return &std::get<0>(held_); }
  const T* operator->() const { return &std::get<0>(held_); }

  // The answer, or `otherwise` when it failed.
  T value_or(T otherwise) const { return has_value() ? std::get<0>(held_) : otherwise; }

  // Why it failed; only when it did.
  const failure& error() const { return std::get<1>(held_); }

 private:
  std::variant<T, failure> held_;
};

// Success, or the failure that stood in its way, for calls with no answer
// beyond having done it.
template <>
class result<void> {
 public:
  result() = default;
  result(failure why) : failed_(true), why_(std::move(why)) {}  // a failure converts to its result

  bool has_value() const { return !failed_; }
  explicit operator bool() const { return has_value(); }

  // Why it failed; only when it did.
  const failure& error() const { return why_; }

 private:
  bool failed_ = false;
  failure why_;
};

}  // namespace bookcull
