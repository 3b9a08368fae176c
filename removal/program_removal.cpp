#include "removal/program_removal.h"

#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "foundation/app_info.h"
#include "foundation/dialogs.h"
#include "foundation/folder_ops.h"
#include "foundation/links.h"
#include "foundation/log.h"
#include "platform/desktop_user.h"
#include "platform/durable_file.h"
#include "platform/names.h"
#include "platform/registry.h"
#include "removal/folder_handle.h"
#include "removal/install_log.h"
#include "removal/menu_removal.h"
#include "removal/product_links.h"
#include "setup/installed_product.h"
#include "setup/setup_state.h"
#include "setup/startup_checks.h"
#include "setup/step_list.h"

namespace tavo {
namespace {

constexpr int kCommonStartup = 24;
constexpr int kPrograms = 2;
constexpr int kDesktop = 16;
constexpr int kCommonDesktop = 25;
constexpr int kCommonPrograms = 23;
constexpr char kProductLineFolder[] = "WEXA/";

// The links carry the product's name without its version, as the installation named them.
std::string LinkBaseName() {
    return SetupState.longName;
}

std::string WithoutSlash(std::string_view folder) {
    return std::string(folder.substr(0, folder.size() - 1));
}

// Deletes one link of a folder, never through a link in the folder's place; nothing when
// there is no such link, else whether it went.
// In a desktop user's folder that user deletes it (see platform::AsOwnerOf).
std::optional<bool> DeleteLinkIn(const std::string& folder, const std::string& file) {
    static constexpr char kMissing[] = "fehlt";
    std::string outcome;
    const bool deleted = platform::AsOwnerOf(
        folder,
        [&](const platform::UserIds&, std::string& why) {
            const FolderHandle handle = FolderHandle::Open(folder, false);
            const EntryKind kind = handle.KindOf(file);
            if (kind == EntryKind::Missing || kind == EntryKind::Folder) {
                why = kMissing;
                return false;
            }
            return handle.RemoveEntry(file);
        },
        &outcome);
    if (!deleted && outcome == kMissing) return std::nullopt;
    WriteLog("myDeleteFileW:" + folder + file + " :" + (deleted ? "yes" : "no"));
    return deleted;
}

// The files of the product folder that are ours whatever the list says; each one that
// stays gets an open line.
bool OwnFilesStay(const std::string& folder) {
    bool stay = false;
    for (const std::string& name : {ProductProgramName(), ProductSettingsFileName(),
                                    platform::ExecutableName(AppInfo.ProgramName)}) {
        struct stat st {};
        if (folder.empty() || name.empty() || ::lstat((folder + name).c_str(), &st) != 0) continue;
        AddStep("%a wurde nicht gelöscht|" + folder + name, kStepOpen);
        stay = true;
    }
    return stay;
}

// Whether folder still holds anything but the database server's own folder.
bool HoldsMoreThanTheServer(const std::string& folder) {
    if (folder.empty() || !FolderExists(folder)) return false;
    const std::string server = SetupState.serverPath;
    std::vector<std::string> names = FolderHandle::Open(folder, false).Names();
    if (server.size() > folder.size() && server.compare(0, folder.size(), folder) == 0) {
        const std::string inside = server.substr(folder.size());
        const std::string first = inside.substr(0, inside.find('/'));
        names.erase(std::remove(names.begin(), names.end(), first), names.end());
    }
    return !names.empty();
}

}  // namespace

bool ProductClosedForRemoval() {
    while (IsProductRunning()) {
        const int answer =
            AskUser("Beenden Sie das Programm %a um die Deinstallation fortzusetzen.|" +
                        SetupState.displayName,
                    kKindConfirmation, "wiederholen|A", bi_none);
        if (answer == 1) return false;
    }
    return true;
}

bool RemoveProgram() {
    if (!ProductClosedForRemoval()) return false;
    const std::string folder = SetupState.softwarePath;
    const ListResult list = RemoveByInstallLog(folder + "install.log");
    // A folder kept for what the list does not name (a user's file, a link) is said; the
    // server's folder inside it, with databases kept, is no reason to say so.
    if (list == ListResult::Done && HoldsMoreThanTheServer(folder))
        AddStep("Verzeichnis %a ist nicht leer|" + folder, kStepOpen);
    RemoveLinks();
    RemoveMenuFiles();
    // Nothing of ours may stay unsaid: what the list missed is an open line, and while files
    // of ours stay (or without a usable list) the entry stays, so the removal can be repeated.
    const bool filesStay = OwnFilesStay(folder);
    if (list == ListResult::Unusable || filesStay) {
        AddStep("Uninstalleintrag der Software bleibt erhalten", kStepError);
        return true;
    }
    // What was deleted is on the disk before the entry that names it goes: after a power cut,
    // files would come back that no entry finds.
    platform::SyncFileSystemOf(folder);
    platform::SyncFileSystemOf(platform::DesktopUserHome());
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
    RemoveLink("Desktop", SpecialFolder(kDesktop));
    // The desktop of the user root worked for, when that is not root's own.
    if (SpecialFolder(kCommonDesktop) != SpecialFolder(kDesktop))
        RemoveLink("Desktop", SpecialFolder(kCommonDesktop));
    for (const int number : {kCommonPrograms, kPrograms}) {
        const std::string base = SpecialFolder(number);
        if (base.empty()) continue;
        const std::string folder = base + kProductLineFolder;
        for (const std::string& name : ProductLinkNames(true))
            RemoveFolderLink(name.substr(0, name.size() - platform::kLinkExtension.size()), folder);
        // Only our own entries go; the folder with them when nothing else is left in it.
        const FolderHandle programs = FolderHandle::Open(base, false);
        if (programs.Below(kProductLineFolder).IsEmpty() &&
            programs.RemoveFolder(WithoutSlash(kProductLineFolder)))
            WriteLog("deletedir " + folder);
    }
}

void RemoveLink(const std::string& caption, const std::string& folder) {
    if (folder.empty()) return;
    const auto deleted = DeleteLinkIn(folder, platform::LinkName(LinkBaseName()));
    if (!deleted) return;
    if (*deleted)
        AddStep(caption + "-Link entfernt", kStepOk);
    else
        AddStep(caption + "-Link nicht entfernt", kStepOpen);
}

void RemoveFolderLink(const std::string& name, const std::string& folder) {
    if (DeleteLinkIn(folder, platform::LinkName(name)).value_or(false))
        AddStep(name + "-Link entfernt", kStepOk);
}

}  // namespace tavo
