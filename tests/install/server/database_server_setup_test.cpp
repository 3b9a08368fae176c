// The server setup run from the server folder itself, by a setup without its archive: nothing
// is copied, the copy it runs from is listed as the folder's uninstaller, and the failed
// installation stays on record as one in progress.
#include "install/server/database_server_setup.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/app_info.h"
#include "payload/payload_frames.h"
#include "platform/service_record.h"
#include "setup/installed_product.h"
#include "setup/step_list.h"
#include "setup/unfinished_installation.h"
#include "tests/support/scripted_prompts.h"
#include "tests/support/temp_root.h"

namespace tavo {
namespace {

namespace fs = std::filesystem;

TEST(InstallDatabaseServer, FromTheServerFolderNothingIsCopiedAndAMissingArchiveFails) {
    test::TempRoot root;
    // The server's account must be able to reach the folder, or nothing is even tried.
    fs::permissions(root.path(),
                    fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    test::ResetFoundationState();
    AppInfo.ProgramName = "tavosetup";
    const std::string dir = root.At("opt/Tavo/MYSQL/");
    fs::create_directories(dir);
    fs::copy_file(TAVOSETUP_PROGRAM, dir + "tavosetup");
    SetPayloadSourceFile(dir + "tavosetup");
    ActiveStepList().Clear();
    InstallChoices choices;
    choices.serverDir = dir;
    choices.login.password = "Geheim_12";
    bool installed = true;
    {
        test::ScriptedPrompts prompts;  // nothing to ask
        installed = InstallDatabaseServer(choices);
    }
    SetPayloadSourceFile("");

    EXPECT_FALSE(installed);
    std::vector<std::string> steps;
    for (const auto& line : ActiveStepList().Lines())
        steps.push_back(line.caption + " [" + std::to_string(line.state) + "]");
    EXPECT_EQ(steps, (std::vector<std::string>{
                         "Starte MySQL-Installation [0]", "Speicherpfad: " + dir + " [0]",
                         "Entpacken der Dateien... [0]",
                         "Fehler beim Entpacken der Datenbankdateien [149]"}));
    std::string list;
    for (const std::string& folder : ServerListFolders(dir)) list += "Pfad " + folder + "\r\n";
    list += "Datei " + dir + "tavosetup\r\n";
    EXPECT_EQ(test::ReadFile(dir + "install.log"), list);
    EXPECT_FALSE(platform::ReadServiceRecord("MySQL5").has_value());
    EXPECT_TRUE(InstallationUnfinished(kServerUninstallKey));
    ActiveStepList().Clear();
}

}  // namespace
}  // namespace tavo
