/*
 * Starts the installed product's own configuration run ("/setup") from the program folder in one
 * of two ways. StartSecondPart launches it detached for the wizard and reports problems in a
 * notice. RunSecondPart waits for it with "/silent" for the unattended run and reports through
 * step lines. Both first open the program with OpenTrustedProgram and start only that opened
 * program, never one that was refused. RefusalText words a refusal the same way for both, breaking
 * the line for the notice and using a space for the step line.
 */
#include "install/program/second_part.h"

#include <cstring>

#include "foundation/log.h"
#include "foundation/translate.h"
#include "platform/trusted_program.h"
#include "setup/installed_product.h"
#include "setup/step_list.h"
#include "setup/stop_with_message.h"

namespace tavo {
namespace {

// A notice breaks its lines; a step line stays one line.
std::string RefusalText(const platform::TrustedProgram& program, const char* separator) {
    return program.refusal + "." + separator + "Teil 2 wird nicht gestartet.|" +
           MessageValue(program.refusedPath);
}

}  // namespace

bool StartSecondPart(const std::string& programDir) {
    const std::string program = programDir + ProductProgramName();
    const std::string parameters(kProductSwitchSetup);
    WriteLog("StarteDateiExeCode:" + program + " Parameter:" + parameters + " Pfad:" + programDir);
    const platform::TrustedProgram opened = platform::OpenTrustedProgram(program);
    if (!opened.ok()) {
        StopWithMessage(RefusalText(opened, "\r\n"), false);
        return false;
    }
    const platform::SpawnResult started =
        platform::SpawnTrustedProgram(opened, program, {parameters}, programDir, true);
    // A positive pid only means the program was launched; its outcome is not waited for.
    if (started.pid > 0) return true;
    // started.error is an errno value, turned into readable text by std::strerror for the notice.
    WriteLog("Exitcode:" + std::to_string(started.error));
    StopWithMessage("Fehler beim Starten von: %a\r\nGrund: %b|" + MessageValue(program) + "|" +
                        MessageValue(std::strerror(started.error)),
                    false);
    return false;
}

bool RunSecondPart(const std::string& programDir) {
    const std::string program = programDir + ProductProgramName();
    AddStep("Teil 2: " + program + " /setup", kStepOpen);
    const platform::TrustedProgram opened = platform::OpenTrustedProgram(program);
    if (!opened.ok()) {
        // The open step line is closed as failed first, then the refusal follows as its own error
        // line.
        AddStepResult(false);
        AddStep(RefusalText(opened, " "), kStepError);
        return false;
    }
    const int code =
        platform::RunTrustedProgram(opened, program, {std::string(kProductSwitchSetup), "/silent"});
    WriteLog("Teil 2 beendet mit " + std::to_string(code));
    // Only exit code 0 counts as success; every other code fails both the step line and the
    // result.
    AddStepResult(code == 0);
    return code == 0;
}

}  // namespace tavo
