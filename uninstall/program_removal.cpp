/*
 * Removes the installed program and its traces. It waits until the product has stopped running or
 * the user gives up, then works through the program folder's install.log. After that it removes
 * the links and menu files and deletes the software's uninstall registry entry, recording each
 * result in the step list. Links are looked for by the name in SetupState.longName, in the
 * startup, programs and desktop folders and in their WEXA/ subfolder.
 */
#include "uninstall/program_removal.h"

#include "foundation/dialogs.h"
#include "foundation/file_ops.h"
#include "foundation/folder_ops.h"
#include "foundation/links.h"
#include "foundation/translate.h"
#include "platform/names.h"
#include "platform/registry.h"
#include "shell/installed_product.h"
#include "shell/setup_state.h"
#include "shell/startup_checks.h"
#include "shell/step_list.h"
#include "uninstall/install_log.h"
#include "uninstall/menu_removal.h"

namespace tavo {
namespace {

constexpr int kCommonStartup = 24;
constexpr int kPrograms = 2;
constexpr int kDesktop = 16;
constexpr int kCommonPrograms = 23;
constexpr char kProductLineFolder[] = "WEXA/";

// The links carry the product's name without its version, as the installation named them.
std::string LinkBaseName() {
    return SetupState.longName;
}

}  // namespace

bool RemoveProgram() {
    // The question repeats as long as the product still runs. Answer 1 ends the removal with false
    // before anything has been deleted.
    while (IsProductRunning()) {
        const int answer =
            AskUser("Beenden Sie das Programm %a um die Deinstallation fortzusetzen.|" +
                        SetupState.displayName,
                    kKindConfirmation, "wiederholen|A", bi_none);
        if (answer == 1) return false;
    }
    // The list's result is not checked. Anything left undeleted shows up only as that call's step
    // lines, and RemoveProgram still returns true.
    ProcessInstallLog(SetupState.softwarePath + "install.log");
    RemoveLinks();
    RemoveMenuFiles();
    platform::Registry reg(platform::RegHive::LocalMachine);
    const std::string key = UninstallKey(SetupState.shortName);
    if (reg.KeyExists(key)) {
        if (reg.DeleteKey(key))
            AddStep("Uninstalleintrag der Software aus Registry gelöscht", kStepOk);
        else
            AddStep("Konnte Uninstalleintrag der Software nicht aus der Registry löschen.",
                    kStepError);
    } else {
        AddStep("Uninstalleintrag der Software existiert nicht", kStepOk);
    }
    return true;
}

void RemoveLinks() {
    RemoveLink("Autostart", SpecialFolder(kCommonStartup));
    RemoveLink("Startmenü", SpecialFolder(kPrograms));
    const std::string programs = SpecialFolder(kPrograms);
    if (!programs.empty()) deletedir(programs + kProductLineFolder, true);
    RemoveLink("Desktop", SpecialFolder(kDesktop));
    // Both the common and the personal programs folders are searched. In each one's WEXA/
    // subfolder, the links named after the product and after the four translated captions are
    // deleted.
    for (const int number : {kCommonPrograms, kPrograms}) {
        const std::string base = SpecialFolder(number);
        if (base.empty()) continue;
        const std::string folder = base + kProductLineFolder;
        RemoveFolderLink(LinkBaseName(), folder);
        for (const char* name : {"Homepage besuchen", "Hilfe anzeigen", "Fernwartung aufrufen",
                                 "Datenbank reparieren"})
            RemoveFolderLink(TranslateText(name), folder);
    }
}

// An empty folder name means SpecialFolder returned nothing, so there is nothing to remove. A
// missing link adds no step line, and a failed delete is marked open.
void RemoveLink(const std::string& caption, const std::string& folder) {
    if (folder.empty()) return;
    const std::string file = folder + platform::LinkName(LinkBaseName());
    if (!FileExistsW(file)) return;
    if (myDeleteFileW(file))
        AddStep(caption + "-Link entfernt", kStepOk);
    else
        AddStep(caption + "-Link nicht entfernt", kStepOpen);
}

void RemoveFolderLink(const std::string& name, const std::string& folder) {
    const std::string file = folder + platform::LinkName(name);
    // Unlike RemoveLink, this adds no step line when the link is missing or cannot be deleted.
    if (FileExistsW(file) && myDeleteFileW(file)) AddStep(name + "-Link entfernt", kStepOk);
}

}  // namespace tavo
