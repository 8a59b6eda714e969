#include "keeper.h"
#include "platform/system.h"
#include "run_flow.h"

int main() {
#if BOOKCULL_MOBI_FIRST
  const auto& formats = bookcull::mobi_first_formats;
#else
  const auto& formats = bookcull::epub_first_formats;
#endif
  const auto os = bookcull::make_system_platform();
  return bookcull::run(*os, formats);
}
