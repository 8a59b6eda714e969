/*
 * Draws a throttled one-line progress display: progress_line decides when a redraw is due and
 * rewrites the line in place, and progress_text picks the report's stage and builds its words.
 */
#include "platform/portable/progress.h"

#include <utility>

#include "messages.h"

namespace bookcull {

// The first deadline is fixed at construction, so with the clock at 1000 ms nothing shows before
// 1500 ms.
progress_line::progress_line(std::function<void(std::string_view)> write, std::function<std::uint64_t()> now_ms)
    : write_(std::move(write)), now_ms_(std::move(now_ms)), next_ms_(now_ms_() + kFirstAfterMs) {}

void progress_line::show(const progress_report& report) {
  const std::uint64_t now = now_ms_();
  if (now < next_ms_) return;
  // Each drawn line sets the next deadline: drawn at 1500 ms, the next may come at 1700 ms.
  next_ms_ = now + kEveryMs;
  // Back to the start of the line, the new text, and the rest of the old
  // one wiped.
  write_("\r");
  write_(progress_text(report));
  write_("\x1b[K");
  shown_ = true;
}

void progress_line::clear() {
  // Repeated calls write nothing until show() draws again.
  if (!shown_) return;
  write_("\r\x1b[K");
  shown_ = false;
}

std::string progress_text(const progress_report& report) {
  std::string text;
  // Bytes in whole megabytes, rounded up: "0" only when nothing is there.
  const auto megabytes = [](std::uint64_t bytes) { return std::to_string((bytes + 999'999) / 1'000'000); };
  // Checked in this order: with comparing set, only the comparison shows, whatever else the report
  // holds.
  if (report.comparing) {
    text.append(messages::kProgressComparing).append(megabytes(report.bytes_done)).append("/");
    text.append(megabytes(report.bytes_total)).append(messages::kProgressMegabytes);
  } else if (report.reading_books) {
    text.append(messages::kProgressReadingBooks).append(std::to_string(report.done)).append("/");
    text.append(std::to_string(report.total)).append(messages::kProgressBooks);
  } else if (report.removing) {
    text.append(report.preview ? messages::kProgressPreviewing : messages::kProgressRemoving);
    text.append(std::to_string(report.done)).append("/");
    text.append(std::to_string(report.total)).append(messages::kProgressRemovingFiles);
  } else {
    text.append(messages::kProgressScanned).append(std::to_string(report.folders)).append(messages::kProgressFolders);
    text.append(std::to_string(report.files)).append(messages::kProgressFiles);
  }
  return text;
}

}  // namespace bookcull
