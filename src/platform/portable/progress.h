// The progress line a long run shows on a terminal: how far the scan and
// then the removal have come, refreshed a few times a second at most, on one
// line that is cleared before any other line is written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace bookcull {

class progress_line {
 public:
  // `write` puts text on the terminal as it is; `now_ms` tells the time in
  // milliseconds from any fixed moment.
  progress_line(std::function<void(std::string_view)> write, std::function<std::uint64_t()> now_ms);

  // Shows `report` unless the run is young or the line was refreshed lately.
  void show(const progress_report& report);
  // Takes the line away, when it is shown.
  void clear();

  // Nothing is shown before the run has taken this long, and the line is
  // refreshed at most once in this long.
  static constexpr std::uint64_t kFirstAfterMs = 500;
  static constexpr std::uint64_t kEveryMs = 200;

 private:
  std::function<void(std::string_view)> write_;
  std::function<std::uint64_t()> now_ms_;
  std::uint64_t next_ms_;
  bool shown_ = false;
};

// The words of the line for `report`.
std::string progress_text(const progress_report& report);

}  // namespace bookcull
