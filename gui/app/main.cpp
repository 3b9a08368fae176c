// The setup program: unit initialisation, the main window, the message loop, the end.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <QApplication>

#include "foundation/app_info.h"
#include "foundation/command_line.h"
#include "foundation/process_messages.h"
#include "foundation/translate.h"
#include "gui/app/mainform.h"
#include "gui/app/termination_signals.h"
#include "gui/ui/dir_dialog.h"
#include "gui/ui/message_dlg.h"
#include "gui/ui/qt_texts.h"
#include "gui/ui/screen_query.h"
#include "gui/ui/ui_style.h"
#include "platform/command_line.h"
#include "platform/elevation.h"
#include "platform/window_system.h"
#include "setup/answer_file.h"
#include "setup/root_request.h"
#include "setup/setup_integrity.h"
#include "setup/setup_signer.h"
#include "setup/setup_state.h"
#include "setup/stop_with_message.h"
#include "unattended/unattended_run.h"

namespace {

// The end routine runs on every way out of main.
struct FinishAtExit {
    ~FinishAtExit() { tavo::FinishAppInfo(); }
};

void PrepareWindows() {
    // No application display name: Qt would append it to every window title, and a
    // question's title is its own alone.
    tavo::LoadGermanQtTexts();
    // From here on questions show as dialogs and long operations keep the window alive.
    tavo::InstallQtPromptHandler();
    tavo::InstallAnswerFileFromEnvironment();
    tavo::SetProcessMessagesHook([] { QApplication::processEvents(); });
}

// A start that failed before any window: the reason on standard error and on screen.
int StopBeforeStart() {
    std::string text = tavo::TranslateText(tavo::StartFailure);
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at))
        text.erase(at, 1);
    std::fprintf(stderr, "%s: %s\n", tavo::AppInfo.ProgramName.c_str(), text.c_str());
    tavo::StopWithMessage(tavo::StartFailure, true);
    return tavo::ExitStatus;
}

// No display to show the wizard on: Qt would end the process with an abort and an English
// text, so the reason and the way without windows are said here.
int StopWithoutDisplay() {
    const char* display = std::getenv("DISPLAY");
    std::fprintf(stderr,
                 "tavosetup: Keine grafische Anzeige erreichbar (DISPLAY=\"%s\"). Der Assistent "
                 "braucht eine grafische Sitzung; ohne Fenster arbeitet "
                 "\"tavosetup /silent /answers:<Datei>\".\n",
                 display ? display : "");
    return tavo::kExitFatal;
}

}  // namespace

int main(int argc, char** argv) {
    // Files and folders get the modes they are made with, whatever umask we were started
    // under (0777 folders become 0755, 0666 files 0644).
    ::umask(022);
    const FinishAtExit finish;
    // "/silent" runs without any window, and so without a display.
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (tavo::IsUnattendedRun(args)) return tavo::RunUnattended(args);
    // A removal logs into the temporary folder: it must leave none of its own files in the
    // folders it removes.
    tavo::AppInfo.LogInTempDir =
        tavo::HasSwitch("uninstall", tavo::platform::JoinCommandLine(args));
    // Root's run started through pkexec shows its windows on the display of the user who asked.
    const tavo::platform::HandedDisplay handed = tavo::platform::TakeHandedDisplay(args);
    if (!tavo::platform::WindowSystemReachable()) return StopWithoutDisplay();
    // An ordinary user's start asks for root first, as the system asks, and waits for that run.
    const tavo::RootRequest root = tavo::AskForRoot(args);
    if (root.handedOver) return root.status;
    // The application comes first, so the startup report can describe the display.
    QApplication app(argc, argv);
    tavo::InstallScreenQuery();
    // A second start ends here, before any window, silently.
    const bool started = tavo::InitSetupUnit();
    if (!started && tavo::StartFailure.empty()) return tavo::kExitOrderly;
    PrepareWindows();
    if (!started) return StopBeforeStart();
    tavo::SwitchUiStyleOn(Qt::white);
    if (!tavo::ReportRights(handed, root)) return tavo::ExitStatus;
    // A damaged setup file, or one the maker's keys do not vouch for, ends here, before the
    // first page and before anything is written.
    if (!tavo::CheckSetupIntegrity() || !tavo::CheckSetupSignature(tavo::UnsignedUse::Wizard))
        return tavo::kExitFatal;
    tavo::TMainform form;
    tavo::CreateDirDialog(&form);
    tavo::EndInOrderOnTerminationSignals(form);
    form.FormCreate();
    form.show();
    const int loop = QApplication::exec();
    return loop != 0 ? loop : tavo::ExitStatus;
}
