// Whether the program's console window would vanish with its lines: the one
// decision about the console that needs no Windows to test.
#pragma once

namespace bookcull {

// True when the run should end by waiting for Enter: the console has no
// other program attached (`console_processes` is 1, as GetConsoleProcessList
// reports it when the program was double-clicked and the window is its own)
// and both standard input and standard output are that console. Started
// from cmd, PowerShell or a script, the shell shares the console (2 or more)
// and keeps the window; with a redirected handle the lines are not on the
// screen or no one is there to press Enter; with no console (0) there is no
// window. In all those cases the program never waits.
bool wait_for_enter_at_end(unsigned long console_processes, bool input_is_console, bool output_is_console);

}  // namespace bookcull
