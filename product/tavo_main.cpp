// The stand-in for the product the setup installs: it carries a version record, holds the
// named lock "Tavo" while it runs, shows a small window naming itself, its version and what
// it did, and accepts the switches the setup and its links pass: "/setup" creates its
// database with the login the setup left beside it, "/repair" checks and repairs its tables,
// "/L" writes its log "Tavo.log", "/remote" opens nothing yet. With "/silent" it shows no
// window and prints the result instead. The exit status is 0 on success, 1 on failure.
#include <QApplication>
#include <QWidget>
#include <cstdio>

#include "foundation/app_info.h"
#include "foundation/command_line.h"
#include "foundation/log.h"
#include "platform/named_lock.h"
#include "platform/window_system.h"
#include "product/product_database.h"
#include "product/product_log.h"
#include "product/product_window.h"

namespace {

struct FinishAtExit {
    ~FinishAtExit() { tavo::FinishAppInfo(); }
};

// The mode the switches ask for; the setup relies on these names.
std::string ModeText() {
    if (tavo::HasSwitch("setup", tavo::ParamText)) return "Teil 2 der Installation (/setup)";
    if (tavo::HasSwitch("remote", tavo::ParamText)) return "Fernwartung (/remote)";
    if (tavo::HasSwitch("repair", tavo::ParamText)) return "Datenbank reparieren (/repair)";
    return "normaler Start";
}

// The work of the mode; a mode without database work succeeds with no text.
tavo::ProductResult RunMode() {
    if (tavo::HasSwitch("setup", tavo::ParamText))
        return tavo::SetupDatabase(tavo::AppInfo.ProgramDir);
    if (tavo::HasSwitch("repair", tavo::ParamText))
        return tavo::RepairDatabase(tavo::AppInfo.ProgramDir);
    return {true, ""};
}

int ShowWindow(int argc, char** argv, const std::string& mode, const tavo::ProductResult& result) {
    QApplication app(argc, argv);
    QWidget window;
    std::string text =
        tavo::AppInfo.ProgramTitle + "\nVersion " + tavo::AppInfo.ProgramVersionText + "\n" + mode;
    if (!result.text.empty()) text += "\n\n" + result.text;
    tavo::BuildProductWindow(window, tavo::AppInfo.TitleWithVersion, text);
    window.show();
    // Started by the setup's "Teil 2", the window takes the keyboard from the setup that ends:
    // without a window manager nobody else hands it over.
    window.activateWindow();
    QApplication::exec();
    return result.ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const FinishAtExit finish;
    tavo::AppInfo.ProgramName = "Tavo";
    tavo::AppInfo.ProgramTitle = "Zelvo Verbindomat";
    // "/L" switches the log file on; the lock named "Tavo" shows the setup that we run.
    if (!tavo::InitAppInfo(true)) return tavo::ExitStatus;
    // The setup of any user looks for this lock in the shared place to see that we run.
    const auto running =
        tavo::platform::NamedLock::TryAcquire("Tavo", tavo::platform::LockPlace::Shared);
    tavo::UseProductLogFile();
    const std::string mode = ModeText();
    tavo::WriteLog("Tavo " + tavo::AppInfo.ProgramVersionText + ": " + mode);
    const tavo::ProductResult result = RunMode();
    if (!result.text.empty())
        tavo::WriteLog(std::string(result.ok ? "ok: " : "Fehler: ") + result.text);
    if (tavo::HasSwitch("silent", tavo::ParamText)) {
        if (!result.text.empty()) std::printf("%s\n", result.text.c_str());
        return result.ok ? 0 : 1;
    }
    // Without a display Qt would end the process with an abort; the work is done by now.
    if (!tavo::platform::WindowSystemReachable()) {
        if (!result.text.empty()) std::printf("%s\n", result.text.c_str());
        std::fprintf(stderr,
                     "Tavo: Keine grafische Anzeige erreichbar; ohne Fenster arbeitet "
                     "\"Tavo /silent\".\n");
        return result.ok ? 0 : 1;
    }
    return ShowWindow(argc, argv, mode, result);
}
