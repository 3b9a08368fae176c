#include "services/service_wait.h"

#include <algorithm>
#include <chrono>

#include "foundation/log.h"
#include "foundation/number_text.h"
#include "foundation/wait.h"
#include "platform/service_manager.h"

namespace tavo {
namespace {

// Short: a check costs little (a connect, a netlink question), and every poll that comes
// late is time the user waits.
constexpr std::int64_t kPollMs = 5;

}  // namespace

bool WaitForServiceState(const std::string& what, std::int64_t maxMs,
                         const std::function<bool()>& reached) {
    using Clock = std::chrono::steady_clock;
    const std::int64_t bound = platform::ScaledServiceWait(maxMs);
    const Clock::time_point start = Clock::now();
    const auto elapsed = [&start] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    };
    bool done = reached();
    while (!done && elapsed() < bound) {
        WaitMs(std::min<std::int64_t>(kPollMs, bound - elapsed()));
        done = reached();
    }
    WriteLog("Warten auf " + what + " (höchstens " + IntText(bound) + " ms): " +
             (done ? "erreicht" : "nicht erreicht") + " nach " + IntText(elapsed()) + " ms");
    return done;
}

}  // namespace tavo
