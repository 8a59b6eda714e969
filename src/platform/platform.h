// Everything bookcull asks of the operating system, in four roles: the file
// system, the console, the desktop and the interrupts. A run takes the whole
// bundle; each stage takes only the roles it uses, so tests can drive it with
// an in-memory fake or a stand-in of that role alone.
#pragma once

#include "platform/console.h"
#include "platform/desktop.h"
#include "platform/file_system.h"
#include "platform/interrupts.h"

namespace bookcull {

// The operating system as one run sees it: each real platform (and the
// tests' fake) implements all four roles.
class platform : public file_system, public console, public desktop, public interrupts {};

}  // namespace bookcull
