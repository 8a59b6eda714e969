#include "platform/portable/name_order.h"

#include <cstddef>
#include <utility>

#include "util/text.h"

namespace bookcull {
namespace {

// The UTF-16 code units of a UTF-8 name, one at a time. A byte that starts
// no well-formed sequence stands for itself (no Windows name holds one).
class utf16_units {
 public:
  explicit utf16_units(std::string_view text) : text_(text) {}
  bool done() const { return pending_ == 0 && at_ == text_.size(); }
  char16_t next() {
    if (pending_ != 0) return static_cast<char16_t>(std::exchange(pending_, 0));
    const utf8_sequence sequence = decode_utf8(text_, at_);
    if (sequence.length == 0) return static_cast<unsigned char>(text_[at_++]);
    at_ += sequence.length;
    if (sequence.code < 0x10000) return static_cast<char16_t>(sequence.code);
    const char32_t above = sequence.code - 0x10000;
    pending_ = 0xDC00 + (above & 0x3FF);
    return static_cast<char16_t>(0xD800 + (above >> 10));
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
  char32_t pending_ = 0;  // the low surrogate still to come
};

// -1, 0 or 1 as `a` comes before, with or after `b`, unit by unit, each
// passed through `fold` first.
template <typename Fold>
int compare_units(std::string_view a, std::string_view b, Fold fold) {
  utf16_units left(a), right(b);
  while (!left.done() && !right.done()) {
    const char16_t x = fold(left.next()), y = fold(right.next());
    if (x != y) return x < y ? -1 : 1;
  }
  return left.done() ? (right.done() ? 0 : -1) : 1;
}

}  // namespace

char16_t upper_case_unit(char16_t unit) {
  const auto lower_by = [unit](int distance) { return static_cast<char16_t>(unit - distance); };
  if (unit < 0x80) return unit >= u'a' && unit <= u'z' ? lower_by(0x20) : unit;
  if (unit >= 0xE0 && unit <= 0xFE && unit != 0xF7) return lower_by(0x20);  // à..þ, not ÷
  if (unit == 0xFF) return 0x178;                                           // ÿ
  // Latin Extended-A: pairs of capital and small letter, the capital first,
  // but for the stretches where the small one comes first.
  if ((unit >= 0x100 && unit <= 0x12F) || (unit >= 0x132 && unit <= 0x137) || (unit >= 0x14A && unit <= 0x177)) {
    return unit % 2 == 1 ? lower_by(1) : unit;
  }
  if ((unit >= 0x139 && unit <= 0x148) || (unit >= 0x179 && unit <= 0x17E)) return unit % 2 == 0 ? lower_by(1) : unit;
  if (unit == 0x3C2) return 0x3A3;                              // final sigma
  if (unit >= 0x3B1 && unit <= 0x3CB) return lower_by(0x20);    // α..ϋ
  if (unit >= 0x430 && unit <= 0x44F) return lower_by(0x20);    // а..я
  if (unit >= 0x450 && unit <= 0x45F) return lower_by(0x50);    // ѐ..џ
  if (unit >= 0xFF41 && unit <= 0xFF5A) return lower_by(0x20);  // ａ..ｚ
  return unit;
}

bool ordinal_ignore_case_less(std::string_view a, std::string_view b) {
  if (const int folded = compare_units(a, b, upper_case_unit)) return folded < 0;
  return compare_units(a, b, [](char16_t unit) { return unit; }) < 0;
}

}  // namespace bookcull
