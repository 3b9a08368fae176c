#pragma once

#include <string>

#include "platform/registry.h"

namespace tavo {

// The step line for a registry write that failed: a full disk or missing rights named with
// the hive's file, else the store's own reason. A failed write is never reported as done.
std::string RegistryFailureText(const platform::Registry& reg);

}  // namespace tavo
