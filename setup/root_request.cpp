/*
 * Asks for root at the start through pkexec and, once the log exists, writes how the run came to
 * its rights; a refused request ends in the fatal stop for missing rights.
 */
#include "setup/root_request.h"

#include "foundation/log.h"
#include "setup/startup_checks.h"
#include "setup/stop_with_message.h"

namespace tavo {

RootRequest AskForRoot(const std::vector<std::string>& args) {
    RootRequest request;
    // A start that does not need root keeps the default request: not handed over and not refused.
    if (!platform::NeedsRoot()) return request;
    const platform::RootRun run = platform::RunThroughPkexec(args);
    request.handedOver = run.ran;
    request.status = run.status;
    // Refused means the pkexec run did not happen; when it did run, its exit status is passed on,
    // whatever it was.
    request.refused = !run.ran;
    request.reason = run.reason;
    return request;
}

bool ReportRights(const platform::HandedDisplay& handed, const RootRequest& request) {
    if (handed.taken())
        WriteLog("Rechte: über pkexec gestartet von " + handed.user + ", Anzeige " +
                 handed.display);
    else if (!handed.refusal.empty())
        WriteLog("Rechte: " + handed.refusal);
    if (!request.refused) return true;
    WriteLog("Rechte: ohne root, " + request.reason);
    StopWithMessage(MissingRightsText(), true);
    return false;
}

}  // namespace tavo
