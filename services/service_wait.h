#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace tavo {

// Waits until reached() answers true, asking it every few tens of milliseconds while
// pending window messages run, at most maxMs (scaled by the service time scale). The log
// names the wait, its bound and how long it took. True when the state was reached.
bool WaitForServiceState(const std::string& what, std::int64_t maxMs,
                         const std::function<bool()>& reached);

}  // namespace tavo
