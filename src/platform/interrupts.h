// How bookcull is interrupted (Ctrl-C, SIGTERM, SIGHUP; a closing console):
// held while files are removed, so that the file in hand is finished first.
#pragma once

namespace bookcull {

class interrupts {
 public:
  virtual ~interrupts() = default;

  // From now on an interrupt (Ctrl-C, SIGTERM, SIGHUP; a closing console) is
  // only noted, so that the file in hand is finished and reported first.
  virtual void hold_interrupts() = 0;

  // Whether an interrupt has been noted since hold_interrupts().
  virtual bool interrupted() = 0;

  // Ends the program the way the noted interrupt would have ended it. Only
  // after interrupted() said true.
  virtual void end_for_interrupt() = 0;
};

}  // namespace bookcull
