/*
 * Checks checkinstalliert, which reads uninstall and server entries through the registry layer,
 * looks for program files in the folders they name and records in SetupState what is installed and
 * where. It also checks CompareInstalledVersion, which judges SetupState.setupVersion against an
 * installed version text and logs the verdict. Each case writes its registry values and places its
 * files under a fresh TempRoot, so registry paths are written with "{R}" and filled in by
 * FillRoot. The case table holds the rules: which entry wins, when a separator matters, and what a
 * removal accepts beyond an installation. The log tests check that the findings appear in order.
 */
#include "setup/installation_detection.h"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/app_info.h"
#include "foundation/version_text.h"
#include "platform/registry.h"
#include "setup/installed_product.h"
#include "setup/setup_state.h"
#include "tests/support/temp_root.h"

namespace tavo {
namespace {

namespace fs = std::filesystem;

// Uninstall entries under LocalMachine for the product, its sibling and the own server package,
// each read through its "Pfad" value.
constexpr char kProductKey[] = "\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\tavo";
constexpr char kSiblingKey[] = "\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Sarn";
constexpr char kServerKey[] = "\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\MySQL5";
// Server keys read through their "Location" value. A 5.1 entry that leads to a server overrides a
// 5.0 entry.
constexpr char kMySql50[] = "\\Software\\MySQL AB\\MySQL Server 5.0";
constexpr char kMySql51[] = "\\Software\\MySQL AB\\MySQL Server 5.1";

// One registry value; "{R}" in the value stands for the private root.
struct RegValue {
    std::string key;
    std::string name;
    std::string value;
};

// Replaces every "{R}" with the root's path. If path() were "/tmp/r", "{R}/opt/Tavo/" would become
// "/tmp/r/opt/Tavo/".
std::string FillRoot(const test::TempRoot& root, const std::string& text) {
    std::string out = text;
    for (size_t at; (at = out.find("{R}")) != std::string::npos;) out.replace(at, 3, root.path());
    return out;
}

// Each value gets its own open, write and close of its key. A failed ASSERT returns from this
// helper only, so the case still runs and fails later on its expectations.
void Register(const test::TempRoot& root, const std::vector<RegValue>& values) {
    platform::Registry reg(platform::RegHive::LocalMachine);
    for (const auto& v : values) {
        ASSERT_TRUE(reg.OpenKey(v.key, true)) << v.key << ": " << reg.LastError();
        ASSERT_TRUE(reg.WriteString(v.name, FillRoot(root, v.value)));
        reg.CloseKey();
    }
}

// A program file: the stand-in product (with its version record) or an empty file.
void Place(const test::TempRoot& root, const std::string& relative, bool withVersion = false) {
    // A relative path ending in '/' makes an empty folder, which the removal cases use for a
    // product folder that is left empty. Otherwise the parent folders are made before the file.
    const std::string file = root.At(relative);
    if (relative.ends_with('/')) {  // an empty folder
        fs::create_directories(file);
        return;
    }
    fs::create_directories(fs::path(file).parent_path());
    if (withVersion) {
        // Only a copy of the real product binary carries a version record that FileVersionText can
        // read. An empty file has none.
        fs::copy_file(TAVO_PRODUCT_BINARY, file, fs::copy_options::overwrite_existing);
    } else {
        test::WriteFile(file, "");
    }
}

class Detection : public testing::Test {
  protected:
    // A fixed setup version gives the version comparison inside checkinstalliert something to
    // compare against.
    void SetUp() override {
        test::ResetFoundationState();
        SetupState = {};
        SetupState.setupVersion = "2030.1 (Build 7)";
    }
    static std::string Log() { return AppInfo.LogBuffer.value_or(""); }
};

TEST_F(Detection, FindsProductsAndServersAsRegisteredWithTheirPrograms) {
    // The program names come from the code under detection, so the cases follow its spelling. The
    // "tavo.exe" case shows that another spelling is not taken.
    const std::string tavo = ProductProgramName();
    const std::string sarn = SiblingProgramName();
    const std::string mysqld = ServerProgramPath();
    const struct Case {
        const char* what;
        std::vector<RegValue> registry;
        std::vector<std::string> files;
        bool own, sibling;
        const char* softwarePath;  // relative to the root, "" when none
        const char* serverPath;
        // Only the removal cases set this; it becomes installMode false in the loop.
        bool removal = false;  // detected for a removal, not for an installation
    } cases[] = {
        {"Pfad without the program file is not installed",
         {{kProductKey, "Pfad", "{R}/opt/Tavo/"}},
         {},
         false,
         false,
         "",
         ""},
        {"a program file of another spelling is not the product",
         {{kProductKey, "Pfad", "{R}/opt/Tavo/"}},
         {"opt/Tavo/tavo.exe"},
         false,
         false,
         "",
         ""},
        {"the product alone, Pfad without trailing separator",
         {{kProductKey, "Pfad", " {R}/opt/Tavo "}},
         {"opt/Tavo/" + tavo},
         true,
         false,
         "opt/Tavo/",
         ""},
        {"keys compare without regard to case",
         {{"\\SOFTWARE\\microsoft\\Windows\\CurrentVersion\\UNINSTALL\\TAVO", "pfad",
           "{R}/opt/Tavo/"}},
         {"opt/Tavo/" + tavo},
         true,
         false,
         "opt/Tavo/",
         ""},
        {"product and sibling: the sibling's folder wins",
         {{kProductKey, "Pfad", "{R}/opt/Tavo/"}, {kSiblingKey, "Pfad", "{R}/opt/Sarn/"}},
         {"opt/Tavo/" + tavo, "opt/Sarn/" + sarn},
         true,
         true,
         "opt/Sarn/",
         ""},
        {"the sibling alone",
         {{kSiblingKey, "Pfad", "{R}/opt/Sarn/"}},
         {"opt/Sarn/" + sarn},
         false,
         true,
         "opt/Sarn/",
         ""},
        {"an empty Pfad names no folder",
         {{kProductKey, "Pfad", ""}},
         {tavo},
         false,
         false,
         "",
         ""},
        {"5.0 Location without trailing separator is missed",
         {{kMySql50, "Location", "{R}/srv/my50"}},
         {"srv/my50/" + mysqld},
         false,
         false,
         "",
         ""},
        {"5.0 Location with trailing separator is found",
         {{kMySql50, "Location", "{R}/srv/my50/"}},
         {"srv/my50/" + mysqld},
         false,
         false,
         "",
         "srv/my50/"},
        {"5.1 Location without trailing separator is found",
         {{kMySql51, "Location", "{R}/srv/my51"}},
         {"srv/my51/" + mysqld},
         false,
         false,
         "",
         "srv/my51/"},
        {"5.1 overrides 5.0",
         {{kMySql50, "Location", "{R}/srv/my50/"}, {kMySql51, "Location", "{R}/srv/my51/"}},
         {"srv/my50/" + mysqld, "srv/my51/" + mysqld},
         false,
         false,
         "",
         "srv/my51/"},
        {"a server found through MySQL AB makes MySQL5 irrelevant",
         {{kMySql51, "Location", "{R}/srv/my51/"}, {kServerKey, "Pfad", "{R}/srv/own/"}},
         {"srv/my51/" + mysqld, "srv/own/" + mysqld},
         false,
         false,
         "",
         "srv/my51/"},
        {"MySQL5 is read when 5.0 and 5.1 give nothing",
         {{kMySql51, "Location", "{R}/srv/my51/"}, {kServerKey, "Pfad", "{R}/srv/own"}},
         {"srv/own/" + mysqld},
         false,
         false,
         "",
         "srv/own/"},
        {"MySQL5 alone",
         {{kServerKey, "Pfad", "{R}/srv/own/"}},
         {"srv/own/" + mysqld},
         false,
         false,
         "",
         "srv/own/"},
        {"a server folder without its program is no server",
         {{kServerKey, "Pfad", "{R}/srv/own/"}},
         {"srv/own/bin/mysql"},
         false,
         false,
         "",
         ""},
        // A removal cut off after the program went is finished by the next one.
        {"a removal finds the product by its entry and list alone",
         {{kProductKey, "Pfad", "{R}/opt/Tavo/"}},
         {"opt/Tavo/install.log"},
         true,
         false,
         "opt/Tavo/",
         "",
         true},
        {"an installation takes no list alone for the product",
         {{kProductKey, "Pfad", "{R}/opt/Tavo/"}},
         {"opt/Tavo/install.log"},
         false,
         false,
         "",
         ""},
        {"a removal finds the server by its entry and list alone",
         {{kServerKey, "Pfad", "{R}/srv/own/"}},
         {"srv/own/install.log"},
         false,
         false,
         "",
         "srv/own/",
         true},
        {"an installation takes no list alone for a server",
         {{kServerKey, "Pfad", "{R}/srv/own/"}},
         {"srv/own/install.log"},
         false,
         false,
         "",
         ""},
        // A removal cut off after the list went, before the entry did: the next one finishes.
        {"a removal takes an entry whose folders are gone or empty",
         {{kServerKey, "Pfad", "{R}/srv/own/"}, {kProductKey, "Pfad", "{R}/opt/Tavo/"}},
         {"opt/Tavo/"},
         true,
         false,
         "opt/Tavo/",
         "srv/own/",
         true},
        {"an installation takes no entry whose folders are gone or empty",
         {{kServerKey, "Pfad", "{R}/srv/own/"}, {kProductKey, "Pfad", "{R}/opt/Tavo/"}},
         {"opt/Tavo/"},
         false,
         false,
         "",
         ""},
        {"a removal wants the list, not any folder",
         {{kServerKey, "Pfad", "{R}/srv/own/"}, {kProductKey, "Pfad", "{R}/opt/Tavo/"}},
         {"srv/own/my.ini", "opt/Tavo/Tavo.ini"},
         false,
         false,
         "",
         "",
         true},
    };
    // Case notes: a "Pfad" with spaces around it and no trailing separator is still found and
    // comes back with one. A 5.0 "Location" needs the separator, and 5.1 does not. The MySQL5
    // entry is read only when 5.0 and 5.1 lead to no server program. A removal accepts an
    // install.log, or a folder that is missing or empty, but not a folder holding other files.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const test::TempRoot root;  // a fresh registry and tree for every case
        Register(root, c.registry);
        for (const auto& file : c.files) Place(root, file);
        // Left-overs of an earlier detection are cleared.
        SetupState.productFound = SetupState.serverFound = SetupState.sameVersion = true;
        SetupState.softwarePath = SetupState.serverPath = "/alt/";
        SetupState.installMode = !c.removal;

        checkinstalliert();

        // productFound must hold exactly when the product or its sibling was found.
        const bool any = c.own || c.sibling;
        EXPECT_EQ(SetupState.productFound, any);
        EXPECT_EQ(SetupState.ownProductFound, c.own);
        EXPECT_EQ(SetupState.siblingFound, c.sibling);
        EXPECT_EQ(SetupState.softwarePath, *c.softwarePath ? root.At(c.softwarePath) : "");
        EXPECT_EQ(SetupState.serverFound, *c.serverPath != 0);
        EXPECT_EQ(SetupState.serverPath, *c.serverPath ? root.At(c.serverPath) : "");
        // sameVersion stays false because the placed program files are empty and carry no version.
        EXPECT_FALSE(SetupState.sameVersion);
    }
}

// The expected lines must appear in this order; other log lines may lie between them.
TEST_F(Detection, LogsItsFindingsInOneBlockAndComparesTheInstalledVersion) {
    const test::TempRoot root;
    Register(root, {{kProductKey, "Pfad", "{R}/opt/Tavo/"},
                    {kSiblingKey, "Pfad", "{R}/opt/Sarn/"},
                    {kMySql51, "Location", "{R}/srv/db"}});
    Place(root, "opt/Tavo/" + ProductProgramName(), true);
    Place(root, "opt/Sarn/" + SiblingProgramName());
    Place(root, "srv/db/" + ServerProgramPath());
    // The expected log line begins with the installed version, so it must be readable from the
    // copied binary.
    const std::string installed =
        FileVersionText(root.At("opt/Tavo/" + ProductProgramName()), true);
    ASSERT_FALSE(installed.empty());

    checkinstalliert();

    const std::string log = Log();
    const std::vector<std::string> lines = {
        "> checkinstalliert\r\n",
        installed + " neuer? - älter\r\n",
        " neuer? - älter\r\n",  // the sibling's empty file has no version: older
        "WexaTavo/WexaSarn:Ja/Ja\r\n",
        "Softwarepfad:" + root.At("opt/Sarn/") + "\r\n",
        "MySQL: Ja\r\n",
        "MySQLpfad: " + root.At("srv/db/") + "\r\n",
        "< checkinstalliert\r\n",
    };
    // at moves past each match, so every line is searched for only after the one before it.
    size_t at = 0;
    for (const auto& line : lines) {
        const size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing in order: " << line << "\n" << log;
        at = found + line.size();
    }
}

TEST_F(Detection, NothingInstalledIsLoggedAsSuch) {
    // No registry values or files are placed, so nothing is found and neither path line is logged.
    const test::TempRoot root;
    checkinstalliert();
    const std::string log = Log();
    EXPECT_NE(log.find("WexaTavo/WexaSarn:Nein/Nein\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("MySQL: Nein\r\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("Softwarepfad:"), std::string::npos);
    EXPECT_EQ(log.find("MySQLpfad:"), std::string::npos);
    EXPECT_FALSE(SetupState.productFound || SetupState.serverFound);
}

// Version parts are compared before the build: "2026.12.1 (Build 1)" beats "2026.12 (Build 9)".
// The logged word is "gleich" for equal versions, "älter" when the setup is newer and "ja" when
// the installed one is newer.
TEST(CompareInstalledVersion, JudgesTheSetupAgainstTheInstalledVersion) {
    const struct {
        const char* setup;
        const char* installed;
        bool newer, same;
        const char* word;
    } cases[] = {
        {"2026.12 (Build 1)", "2026.12 (Build 1)", false, true, "gleich"},
        {"2026.12 (Build 2)", "2026.12 (Build 1)", true, false, "älter"},
        {"2026.12.1 (Build 1)", "2026.12 (Build 9)", true, false, "älter"},
        {"2026.11 (Build 9)", "2026.12 (Build 1)", false, false, "ja"},
        {"?", "2026.12 (Build 1)", false, false, "ja"},  // an unreadable setup version is old
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.setup) + " against " + c.installed);
        // Resetting before each case leaves only this call's line in the log buffer.
        test::ResetFoundationState();
        SetupState = {};
        SetupState.setupVersion = c.setup;
        CompareInstalledVersion(c.installed);
        EXPECT_EQ(SetupState.setupNewer, c.newer);
        EXPECT_EQ(SetupState.sameVersion, c.same);
        EXPECT_EQ(AppInfo.LogBuffer.value_or(""),
                  std::string(c.installed) + " neuer? - " + c.word + "\r\n");
    }
}

}  // namespace
}  // namespace tavo
