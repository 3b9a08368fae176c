#include "setup/setup_version.h"

#include "foundation/app_info.h"
#include "foundation/log.h"
#include "foundation/version_text.h"
#include "payload/payload_frames.h"
#include "setup/setup_state.h"

namespace tavo {

std::string ReadSetupVersion() {
    // The carried program's record is read where it lies in memory: writing 19 MB to the
    // temporary folder only to read them back would hold up every start.
    const TFrame_Data_prog frame;
    return frame.Loaded() ? ImageVersionText(frame.data.TheData(), true) : "?";
}

void ProbeVersion() {
    SetupState.setupVersion = ReadSetupVersion();
    AppInfo.ProgramVersionText = SetupState.setupVersion;
    SetupState.displayName = SetupState.longName + " " + SetupState.setupVersion;
    WriteLog("Version: " + SetupState.displayName);
}

}  // namespace tavo
