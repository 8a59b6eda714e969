#include "keeper.h"
#include "platform/system.h"
#include "run_flow.h"

int main() {
#if BOOKCULL_MOBI_FIRST
  const auto& format_hj = bookcull::format_hj_mobi_first;
#else
  const auto& format_hj = bookcull::format_hj_epub_first;
#endif
  const auto os = bookcull::make_system_platform();
  return bookcull::run(*os, format_hj);
}
