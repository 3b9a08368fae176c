#include "setup/setup_state.h"

#include "foundation/app_info.h"
#include "foundation/command_line.h"
#include "foundation/startup_report.h"
#include "platform/command_line.h"
#include "setup/setup_signer.h"
#include "setup/temp_copy_restart.h"

namespace tavo {

TSetupState SetupState;

bool InitSetupUnit() {
    AppInfo.ProgramName = "tavosetup";
    SetupState.shortName = "Tavo";
    SetupState.longName = "Zelvo Verbindomat";
    AppInfo.ProgramTitle = SetupState.longName + " - Setup";
    AppInfo.LogAlways = true;
    AppInfo.CollectTexts = true;
    AppInfo.UnicodeMode = false;
    // The uninstaller restarted from its temporary copy starts while its starter still
    // holds the single-instance lock; it waits for that run's end instead of giving way.
    const std::string params = WithoutProgramPath(platform::ProcessCommandLine());
    if (HasSwitch("uninstall", params) && HasSwitch("secondrun", params))
        AwaitStarterEnd(kStarterEndWaitMs);
    // The report at the head of the log names the setup's signer.
    SetSignerQuery([] { return SignerText(RunningSetupSigner()); });
    if (!InitAppInfo(true)) return false;
    SetupState.clientLibraryLoaded = false;
    return true;
}

}  // namespace tavo
