/*
 * Checks result<T> and result<void>. A result holds either an answer or a failure that carries a
 * failure_kind and a message. has_value and the bool conversion must agree, the answer is reached
 * through *, -> and value_or, and error() is read only when no answer is held.
 */
#include "result.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace bookcull {
namespace {

// A one-field answer type, so the tests can tell which value each accessor handed back.
struct named {
  std::string name;
};

// An empty answer still counts as answered. A default failure{} has kind unknown and an empty
// message.
TEST(Result, HoldsTheAnswerOrTheFailure) {
  struct row {
    const char* what;
    result<named> got;
    bool answered;
    failure_kind kind;
    const char* text;  // the answer's name, or the failure's message
  };
  const std::vector<row> rows = {
      {"an answer", named{"书.epub"}, true, failure_kind::unknown, "书.epub"},
      {"an empty answer", named{}, true, failure_kind::unknown, ""},
      {"a failure with words", failure{failure_kind::denied, "Permission denied"}, false, failure_kind::denied,
       "Permission denied"},
      {"a failure without words", failure{}, false, failure_kind::unknown, ""},
  };
  for (const row& r : rows) {
    EXPECT_EQ(r.got.has_value(), r.answered) << r.what;
    EXPECT_EQ(static_cast<bool>(r.got), r.answered) << r.what;
    if (r.answered) {
      EXPECT_EQ((*r.got).name, r.text) << r.what;
      EXPECT_EQ(r.got->name, r.text) << r.what;
      // value_or gives back the held answer and never the fallback "其他".
      EXPECT_EQ(r.got.value_or(named{"其他"}).name, r.text) << r.what;
    } else {
      // With no answer, value_or yields the fallback instead.
      EXPECT_EQ(r.got.value_or(named{"其他"}).name, "其他") << r.what;
      EXPECT_EQ(r.got.error().kind, r.kind) << r.what;
      EXPECT_EQ(r.got.error().message, r.text) << r.what;
    }
  }
}

// * and -> give mutable access to the answer held in place: "a" gains "b" through one and "c"
// through the other.
TEST(Result, AnswerCanBeChangedInPlace) {
  result<named> got = named{"a"};
  got->name += "b";
  (*got).name += "c";
  EXPECT_EQ(got->name, "abc");
}

// result<void>{} means success. A failure still counts as a failure when its message is empty, and
// also when it is a default failure{}.
TEST(Result, VoidSaysSuccessOrWhy) {
  struct row {
    const char* what;
    result<void> got;
    bool done;
    failure_kind kind;
    const char* message;
  };
  const std::vector<row> rows = {
      {"done", result<void>{}, true, failure_kind::unknown, ""},
      {"missing", failure{failure_kind::missing, "No such file or directory"}, false, failure_kind::missing,
       "No such file or directory"},
      {"no trash", failure{failure_kind::unsupported, ""}, false, failure_kind::unsupported, ""},
      {"failed, nothing known", failure{}, false, failure_kind::unknown, ""},
  };
  for (const row& r : rows) {
    EXPECT_EQ(r.got.has_value(), r.done) << r.what;
    EXPECT_EQ(static_cast<bool>(r.got), r.done) << r.what;
    if (!r.done) {
      EXPECT_EQ(r.got.error().kind, r.kind) << r.what;
      EXPECT_EQ(r.got.error().message, r.message) << r.what;
    }
  }
}

}  // namespace
}  // namespace bookcull
