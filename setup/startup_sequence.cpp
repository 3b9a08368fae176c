/*
 * Wraps the start-up checks, the version probe and the installation detection as steps that each
 * answer whether the sequence goes on; only the checks can stop it.
 */
#include "setup/startup_sequence.h"

#include "setup/installation_detection.h"
#include "setup/setup_version.h"
#include "setup/startup_checks.h"

namespace tavo {

bool RunStartupChecks() {
    return StartupChecks();
}

bool ProbeSetupVersion() {
    ProbeVersion();
    return true;
}

bool RunInstallationDetection() {
    checkinstalliert();
    return true;
}

}  // namespace tavo
