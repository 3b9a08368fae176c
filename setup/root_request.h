#pragma once

#include <string>
#include <vector>

#include "platform/elevation.h"

namespace tavo {

// What came of asking for root at the start, before the run's lock and log exist.
struct RootRequest {
    bool handedOver = false;  // root's run took over; status is its exit status
    int status = 0;
    bool refused = false;  // root was asked for and not given: this run stops
    std::string reason;    // why, for the log
};

// An ordinary user's start on the real system starts the setup again as root through pkexec
// and waits for it; any other start goes on as it is.
RootRequest AskForRoot(const std::vector<std::string>& args);

// Once the log exists: writes how the run came to its rights. A refused request ends here
// with the stop for missing rights (false), status 1.
bool ReportRights(const platform::HandedDisplay& handed, const RootRequest& request);

}  // namespace tavo
