// The Windows platform's console: lines on standard output and error, the
// progress line, a question on the console itself, the end of the run, and
// the interrupts (Ctrl-C, a closing console).
#include "platform/windows/windows_platform.h"

#include <windows.h>

#include <atomic>
#include <optional>
#include <string>

#include "messages.h"
#include "platform/portable/windows_console.h"
#include "platform/portable/windows_rules.h"
#include "platform/windows/windows_internal.h"

namespace bookcull {
namespace {

std::atomic<bool> noted_interrupt{false};

// How long a closing console waits for the run to finish the file in hand;
// Windows ends the process itself some five seconds after the close.
constexpr DWORD kCloseWaitMilliseconds = 4000;

BOOL WINAPI note_console_event(DWORD event) {
  const console_event_action action = on_console_event(event);
  if (action == console_event_action::pass_on) return FALSE;
  noted_interrupt = true;
  // The process ends when this returns. The run ends it sooner, through
  // end_for_interrupt() or at its end, which ends this wait as well.
  if (action == console_event_action::note_and_wait) Sleep(kCloseWaitMilliseconds);
  return TRUE;
}

// The console itself, whatever standard input and output are.
handle_owner open_console(const wchar_t* name) {
  return handle_owner(CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr));
}

}  // namespace

bool windows_platform::print_line(const std::string& line) {
  end_progress();
  return write_text(STD_OUTPUT_HANDLE, line + "\r\n");
}

void windows_platform::print_error(const std::string& line) {
  end_progress();
  write_text(STD_ERROR_HANDLE, line + "\r\n");
}

void windows_platform::show_progress(const progress_report& report) {
  if (progress_) progress_->show(report);
}

void windows_platform::end_progress() {
  if (progress_) progress_->clear();
}

void windows_platform::hold_interrupts() { SetConsoleCtrlHandler(note_console_event, TRUE); }

bool windows_platform::interrupted() { return noted_interrupt; }

void windows_platform::end_for_interrupt() {
  // The status a console program ends with on Ctrl-C.
  ExitProcess(STATUS_CONTROL_C_EXIT);
}

void windows_platform::finish() {
  // Double-clicked, the console window is the program's own and closes with
  // it: keep the lines on the screen until they have been read.
  DWORD processes[2];
  const DWORD attached = GetConsoleProcessList(processes, 2);
  DWORD mode;
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  if (!wait_for_enter_at_end(attached, is_console(input, mode), is_console(GetStdHandle(STD_OUTPUT_HANDLE), mode))) {
    return;
  }
  write_text(STD_ERROR_HANDLE, std::string(messages::kPressEnter) + "\r\n");
  wchar_t c;
  DWORD got = 0;
  while (ReadConsoleW(input, &c, 1, &got, nullptr) && got == 1 && c != L'\n') {
  }
}

bool windows_platform::can_ask() {
  DWORD mode;
  const handle_owner input = open_console(L"CONIN$");
  return input && is_console(input.get(), mode);
}

std::optional<std::string> windows_platform::ask(const std::string& question) {
  DWORD mode;
  const handle_owner input = open_console(L"CONIN$");
  const handle_owner output = open_console(L"CONOUT$");
  if (!input || !output || !is_console(input.get(), mode)) return std::nullopt;
  end_progress();
  const std::wstring asked = wide(question);
  DWORD written = 0;
  if (!WriteConsoleW(output.get(), asked.data(), static_cast<DWORD>(asked.size()), &written, nullptr)) {
    return std::nullopt;
  }
  // Ctrl-C ends the read, and is noted by the handler of hold_interrupts():
  // it answers the question.
  std::wstring characters;
  wchar_t c;
  DWORD got = 0;
  for (;;) {
    if (!ReadConsoleW(input.get(), &c, 1, &got, nullptr) || got != 1 || noted_interrupt) {
      WriteConsoleW(output.get(), L"\r\n", 2, &written, nullptr);
      return std::nullopt;
    }
    if (c == L'\n') break;
    if (c != L'\r') characters += c;
  }
  return narrow(characters);
}

}  // namespace bookcull
