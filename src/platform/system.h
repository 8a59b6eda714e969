// The platform of the machine the program runs on.
#pragma once

#include <memory>

#include "platform/platform.h"

namespace bookcull {

std::unique_ptr<platform> make_system_platform();

}  // namespace bookcull
