// What bookcull asks of the terminal it runs in: its lines on standard
// output and standard error, the progress line, a question asked on the
// terminal itself, and the end of the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace bookcull {

// How far a run has come.
struct progress_report {
  bool removing = false;                          // false: scanning
  bool preview = false;                           // removing: only looking, for a preview
  std::size_t folders = 0, files = 0;             // scanning: listed so far
  std::size_t done = 0, total = 0;                // removing: files dealt with, of all to delete
  bool comparing = false;                         // comparing contents (then the bytes below count)
  std::uint64_t bytes_done = 0, bytes_total = 0;  // comparing: bytes compared, of all to compare
  bool reading_books = false;                     // reading books' own metadata: `done` of `total` books
};

class console {
 public:
  virtual ~console() = default;

  // Writes one line of text to standard output, at once (one write, nothing
  // held back). Returns false when it could not be written (a closed pipe,
  // a full disk).
  virtual bool print_line(const std::string& line) = 0;

  // Writes one line to standard error.
  virtual void print_error(const std::string& line) = 0;

  // Shows how far the run has come where a person can watch: on standard
  // error when it is a terminal (a console on Windows), refreshed a few
  // times a second at most, on one line that is cleared before any other
  // line is written. Nothing at all otherwise. Cheap enough to be called
  // for every folder and every file.
  virtual void show_progress(const progress_report&) {}

  // Takes the progress line away, when it is shown.
  virtual void end_progress() {}

  // Whether the process has a terminal of its own to ask a question on:
  // the controlling terminal (/dev/tty), on Windows the console (CONIN$),
  // whatever standard input and output are. Asks nothing.
  virtual bool can_ask() { return false; }

  // Writes `question` on that terminal (not on standard output or error)
  // and reads one line typed there, never from standard input. Returns the
  // line without its line end; nothing at the end of input, on an
  // interrupt (Ctrl-C) while waiting, or when there is no terminal. An
  // interrupt here ends nothing: it only answers the question.
  virtual std::optional<std::string> ask(const std::string& question) {
    (void)question;
    return std::nullopt;
  }

  // Called once, last, when the run is over, whatever its outcome. Where the
  // program's window would close with it and take its lines along (a console
  // window of its own on Windows), asks on standard error for Enter and
  // waits for it; everywhere else it returns at once.
  virtual void finish() {}
};

}  // namespace bookcull
