// What bookcull asks of the desktop: which folder to tidy (a dialog, or a
// typed answer), a folder named on the command line made absolute, and a
// folder shown in the file manager.
#pragma once

#include <string>

namespace bookcull {

// What the folder question came to.
struct folder_answer_result {
  std::string folder;     // absolute, '/' separators, no trailing one (a root keeps its own); empty: cancelled
  bool unusable = false;  // the answer cannot be made absolute; `folder` then holds it as given
};

class desktop {
 public:
  virtual ~desktop() = default;

  // Asks which folder to tidy.
  virtual folder_answer_result folder_answer() = 0;

  // A folder given on the command line, tidied as folder_answer() tidies a
  // typed answer: made absolute against the current folder, '/' separators,
  // no trailing separator (the root of a file system keeps its own). Reads
  // nothing and asks nothing. Empty stays empty; unusable as folder_answer()
  // says.
  virtual folder_answer_result tidy_folder(const std::string& given) = 0;

  // Shows the folder at `path` in the desktop's file manager, without
  // waiting. Failures are ignored.
  virtual void open_folder_window(const std::string& path) = 0;
};

}  // namespace bookcull
