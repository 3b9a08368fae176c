/*
 * Creates the links that the software page's options ask for after the program is installed.
 * ApplyOptions takes the per-user or all-users folders from LinkFoldersFor and installs the
 * product icon once if any link is wanted. It then builds the start-menu group with its program,
 * home page, help, remote-support, repair, log-mode and uninstall links, followed by the desktop
 * and autostart links. Counted links go through CreateOptionLink, which opens a step line, writes
 * the link with CreateWinLink and lists it for uninstall only when it was written. The home page
 * and help links go through CreatePlainLink with no step line. The counter chosen is shared by
 * every CreateOptionLink call and becomes ApplyOptions' result.
 */
#include "install/program/post_install_options.h"

#include "foundation/app_info.h"
#include "foundation/folder_ops.h"
#include "foundation/links.h"
#include "foundation/log.h"
#include "foundation/translate.h"
#include "install/program/install_list.h"
#include "install/program/product_icon.h"
#include "platform/desktop_user.h"
#include "platform/folders.h"
#include "platform/menu_group.h"
#include "platform/names.h"
#include "platform/root.h"
#include "setup/installed_product.h"
#include "setup/setup_state.h"
#include "setup/step_list.h"

namespace tavo {
namespace {

// Folder numbers passed to platform::SpecialFolderPath; the Common pair is used when the links are
// for all users.
constexpr int kStartup = 7;
constexpr int kDesktop = 16;
constexpr int kCommonStartup = 24;
constexpr int kCommonDesktop = 25;

std::string FolderPath(int special) {
    const std::string folder = platform::SpecialFolderPath(special);
    // An empty answer stays empty instead of becoming "/", so an empty LinkFolders member still
    // means the machine has no such folder.
    return folder.empty() ? folder : platform::WithTrailingSlash(folder);
}

// A link folder is made when a link goes into it, level by level without following links,
// the levels in a user's home for that user; one this machine lacks stays empty, and the link
// into it fails. A folder that is a link or another account's is refused: each link's line
// then says so.
void EnsureLinkFolder(const std::string& folder) {
    // An empty folder is skipped because there is nothing to make; a refusal is only logged here
    // and the links into that folder report it themselves.
    std::string refusal;
    if (!folder.empty() && !platform::MakeOwnedFolder(folder, &refusal))
        WriteLog("Linkverzeichnis nicht verwendet: " + TranslateText(refusal));
}

// The group folder of the menu: the folder of its links and the menu files that show it.
void CreateMenuGroupFolder(const std::string& folder, bool allUsers, const std::string& icon) {
    if (folder.empty()) return;
    EnsureLinkFolder(folder);
    // The menu files are saved even when EnsureLinkFolder refused the folder, since that call
    // gives no result.
    if (!platform::SaveMenuGroup(kMenuGroupName, icon, allUsers))
        WriteLog("Menügruppe nicht gespeichert: " + std::string(kMenuGroupName));
}

std::string LinkFile(const std::string& nameWithoutExtension) {
    return platform::LinkName(nameWithoutExtension);
}

// The home page and help links: no step line, not counted, their result not checked.
void CreatePlainLink(const std::string& target, const std::string& name,
                     const std::string& programDir, const LinkAppearance& look,
                     TInstallList& list) {
    const std::string file = LinkFile(name);
    // Listed whether written or not, unless its folder was refused: a link or another
    // account's folder is none of the uninstaller's business.
    std::string refusal;
    // A write that failed with an empty refusal is still listed; only a failure that came with a
    // refusal is left out.
    if (CreateWinLink(target, file, programDir, "", look, &refusal) || refusal.empty())
        list.AddFile(file);
}

}  // namespace

std::string OptionCaption(OptionEntry entry) {
    switch (entry) {
        case OptionEntry::StartMenu:
            return "Links im Startmenü anlegen";
        case OptionEntry::Desktop:
            return "Link auf dem Desktop anlegen";
        case OptionEntry::Autostart:
            return "Link im Autostart anlegen";
        case OptionEntry::AllUsers:
            return "für alle Benutzer";
    }
    // Reached only for a value outside the four enumerators, such as the separator position 3 cast
    // to OptionEntry; the caption is then empty.
    return {};
}

LinkFolders LinkFoldersFor(bool allUsers) {
    LinkFolders folders;
    folders.startMenuGroup = platform::MenuGroupFolder(kMenuGroupName, allUsers);
    // Always the user's group: with allUsers the repair, log-mode and uninstall links stay in the
    // installing user's menu while the other group links go to everyone's.
    folders.serviceGroup = platform::MenuGroupFolder(kMenuGroupName, false);
    folders.desktop = FolderPath(allUsers ? kCommonDesktop : kDesktop);
    folders.autostart = FolderPath(allUsers ? kCommonStartup : kStartup);
    return folders;
}

bool CreateOptionLink(bool checked, const OptionLink& link, const std::string& programDir,
                      const LinkAppearance& look, TInstallList& list, int& chosen) {
    if (!checked) return false;
    // Counted before the attempt, so a failed or refused link still counts toward the result.
    ++chosen;
    // With an empty base the target is the product's own executable; the uninstall link passes
    // AppInfo.ProgramName instead, so it points at the setup copy in programDir.
    const std::string program =
        platform::ExecutableName(link.base.empty() ? std::string(kProductShortName) : link.base);
    AddStep("%a: erstellen|" + OptionCaption(link.entry), kStepOpen);
    const std::string file = LinkFile(link.nameWithoutExtension);
    std::string refusal;
    const bool ok =
        CreateWinLink(programDir + program, file, programDir, link.parameters, look, &refusal);
    // A refusal adds its translated reason as an open line instead of a result, and the link is
    // not listed.
    if (!ok && !refusal.empty()) {
        AddStep("+" + TranslateText(refusal), kStepOpen);  // refused, not failed
        return false;
    }
    AddStepResult(ok);
    if (!ok) return false;
    list.AddFile(file);
    return true;
}

int ApplyOptions(const std::string& programDir, const LinkOptions& options, TInstallList& list) {
    AddStep("Ausgewählte Optionen umsetzen", kStepNone);
    int chosen = 0;
    const bool allUsers = options.allUsers;
    const LinkFolders folders = LinkFoldersFor(allUsers);
    const bool anyLink = options.startMenu || options.desktop || options.autostart;
    // The icon is installed only when some link will use it; an empty name (installation failed)
    // leaves the links with the desktop's default icon.
    const std::string icon = anyLink ? InstallProductIcon(allUsers) : std::string();
    const std::string& longName = SetupState.longName;
    // Group links carry the menu group's category so they appear inside the group; desktop and
    // autostart links get no category.
    const LinkAppearance inGroup{icon, platform::MenuGroupCategory(kMenuGroupName) + ";"};
    const LinkAppearance alone{icon, ""};
    constexpr OptionEntry kMenu = OptionEntry::StartMenu;
    if (options.startMenu) {
        std::string dir = folders.startMenuGroup;
        CreateMenuGroupFolder(dir, allUsers, icon);
        CreateOptionLink(true, {kMenu, dir + longName, "", ""}, programDir, inGroup, list, chosen);
        CreatePlainLink("http://" + AppInfo.MakerWebAddress,
                        dir + TranslateText("Homepage besuchen"), programDir, inGroup, list);
        CreatePlainLink(programDir + std::string(kProductHelpFile),
                        dir + TranslateText("Hilfe anzeigen"), programDir, inGroup, list);
        CreateOptionLink(true,
                         {kMenu, dir + TranslateText("Fernwartung aufrufen"), "",
                          std::string(kProductSwitchRemote)},
                         programDir, inGroup, list, chosen);
        // With allUsers the service links move to the user's own group, whose folder and menu
        // files are made here per user; otherwise dir stays the start-menu group and all links
        // share it.
        if (allUsers) {
            dir = folders.serviceGroup;
            CreateMenuGroupFolder(dir, false, icon);
        }
        const OptionLink serviceLinks[] = {
            {kMenu, dir + TranslateText("Datenbank reparieren"), "",
             std::string(kProductSwitchRepair)},
            {kMenu, dir + TranslateText("%a mit Logmodus|" + longName), "",
             std::string(kProductSwitchLog)},
            {kMenu, dir + TranslateText("%a entfernen|" + longName), AppInfo.ProgramName,
             "/uninstall"},
        };
        for (const OptionLink& link : serviceLinks)
            CreateOptionLink(true, link, programDir, inGroup, list, chosen);
    }
    // The folder is ensured only when the option is checked; the CreateOptionLink call below
    // returns at once when it is not.
    if (options.desktop) EnsureLinkFolder(folders.desktop);
    CreateOptionLink(options.desktop, {OptionEntry::Desktop, folders.desktop + longName, "", ""},
                     programDir, alone, list, chosen);
    if (options.autostart) EnsureLinkFolder(folders.autostart);
    CreateOptionLink(options.autostart,
                     {OptionEntry::Autostart, folders.autostart + longName, "", ""}, programDir,
                     alone, list, chosen);
    // Home page and help are never counted, so the most is 7: program, remote support and three
    // service links in the menu, plus desktop and autostart.
    if (chosen == 0) AddStep("Es wurden keine Optionen gewählt", kStepNone);
    return chosen;
}

}  // namespace tavo
