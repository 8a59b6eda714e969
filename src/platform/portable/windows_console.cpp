/*
 * Waits only when this program alone holds the console and both standard streams are it.
 */
#include "platform/portable/windows_console.h"

namespace bookcull {

bool wait_for_enter_at_end(unsigned long console_processes, bool input_is_console, bool output_is_console) {
  return console_processes == 1 && input_is_console && output_is_console;
}

}  // namespace bookcull
