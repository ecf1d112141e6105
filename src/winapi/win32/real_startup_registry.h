#pragma once
// The start-up lists in the current user's registry (windows build only).
#include <memory>

#include "winapi/startup_entry.h"

namespace veilon::winapi {

std::unique_ptr<StartupRegistry> makeRealStartupRegistry();

} // namespace veilon::winapi
