#pragma once

#include "setup/setup_state.h"

namespace tavo::test {

// The shell's record as the setup of this build fills it at start, detection empty.
inline void UseSetupStateOfThisBuild() {
    SetupState = {};
    SetupState.shortName = "Tavo";
    SetupState.longName = "Zelvo Verbindomat";
    SetupState.setupVersion = "2026.12 (Build 1)";
    SetupState.displayName = "Zelvo Verbindomat 2026.12 (Build 1)";
}

}  // namespace tavo::test
