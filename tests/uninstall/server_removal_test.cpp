// The server removal's file and registry work, for a server whose service is not registered
// (the running service is tested in tests/e2e/server_removal_test.cpp).
#include "uninstall/server_removal.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/registry.h"
#include "shell/installed_product.h"
#include "shell/step_list.h"
#include "tests/support/temp_root.h"

namespace tavo {
namespace {

namespace fs = std::filesystem;

// Each test starts from an empty active step list and a server folder under a temporary root. The
// folder holds four listed files and an install.log that names them, plus database files that the
// log does not name.
class ServerRemovalUnitTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Clearing here keeps step lines from an earlier test out of Lines().
        ActiveStepList().Clear();
        // dir_ ends in a slash, so appending a relative name such as "bin/mysqld" gives a full
        // path directly.
        dir_ = root_.At("opt/mysql/");
        for (const char* file : {"bin/mysqld", "my.ini", "data/ibdata1", "data/mysql/user.frm"})
            Touch(dir_ + file);
        // The log names four folders with "Pfad" and four files with "Datei", each line ending in
        // CRLF. The log does not list itself.
        test::WriteFile(dir_ + "install.log",
                        "Pfad " + dir_ + "\r\nPfad " + dir_ + "bin/\r\nPfad " + dir_ +
                            "data/\r\nPfad " + dir_ + "data/mysql/\r\nDatei " + dir_ +
                            "bin/mysqld\r\nDatei " + dir_ + "my.ini\r\nDatei " + dir_ +
                            "data/ibdata1\r\nDatei " + dir_ + "data/mysql/user.frm\r\n");
        // These files are made after the log is written and are not named in it, so only the data
        // choice can remove them.
        for (const char* file : {"data/wexa/adressen.frm", "data/wexa/adressen.IBD",
                                 "data/wexa/db.opt", "data/Host.ERR", "data/mysql-bin.000001",
                                 "data/ib_buffer_pool", "data/aria_log.00000001"})
            Touch(dir_ + file);
    }
    // Clearing again keeps this test's lines out of the next test.
    void TearDown() override { ActiveStepList().Clear(); }
    // Missing parent folders are made first, then the file is written with one byte.
    void Touch(const std::string& path) {
        fs::create_directories(fs::path(path).parent_path());
        test::WriteFile(path, "x");
    }
    // Each step line becomes its caption followed by its state number in brackets, so one
    // comparison checks both.
    std::vector<std::string> Lines() const {
        std::vector<std::string> out;
        for (const auto& line : ActiveStepList().Lines())
            out.push_back(line.caption + " [" + std::to_string(line.state) + "]");
        return out;
    }

    test::TempRoot root_;
    std::string dir_;
};

// Without the data choice, only the listed non-data files and the log are deleted. The uninstall
// key, created beforehand, is removed as well.
TEST_F(ServerRemovalUnitTest, AnUnregisteredServerStillLosesItsFilesButKeepsItsData) {
    platform::Registry reg(platform::RegHive::LocalMachine);
    // The ASSERT stops the test if the key cannot be made, so the later KeyExists check cannot
    // pass trivially.
    ASSERT_TRUE(reg.CreateKey(UninstallKey("MySQL5")));
    EXPECT_TRUE(RemoveDatabaseServer(dir_, false));
    EXPECT_EQ(Lines(), (std::vector<std::string>{
                           "MySQL deinstallieren... [0]",
                           "Datenbank ist nicht registriert [147]",
                           "Dateien löschen... [0]",
                           dir_ + "my.ini löschen -> Ok [147]",
                           dir_ + "bin/mysqld löschen -> Ok [147]",
                           dir_ + "install.log löschen -> Ok [147]",
                           "Uninstalleintrag von MySQL aus Registry gelöscht [147]",
                       }));
    // bin goes with its only file; data keeps both listed files and the unlisted database files.
    EXPECT_FALSE(fs::exists(dir_ + "bin"));
    EXPECT_TRUE(fs::exists(dir_ + "data/ibdata1"));
    EXPECT_TRUE(fs::exists(dir_ + "data/mysql/user.frm"));
    EXPECT_TRUE(fs::exists(dir_ + "data/wexa/adressen.frm"));
    EXPECT_FALSE(reg.KeyExists(UninstallKey("MySQL5")));
}

// With the data choice, an extra database folder that was not listed loses its file but is itself
// kept.
TEST_F(ServerRemovalUnitTest, TheDataChoiceDeletesTheDatabasesButNotTheSecondOnesFolder) {
    Touch(dir_ + "data/zarvek/kunden.MYD");
    EXPECT_TRUE(RemoveDatabaseServer(dir_, true));
    const auto lines = Lines();
    // Takes the last five step lines; no uninstall key exists in this test, so the last line
    // reports that.
    const std::vector<std::string> tail(lines.end() - 5, lines.end());
    // The system database's folder went with its last listed file already.
    EXPECT_EQ(tail, (std::vector<std::string>{
                        "Daten löschen... [0]",
                        "Verzeichnis " + dir_ + "data/wexa/ gelöscht. [147]",
                        "Verzeichnis " + dir_ + "data/ ist nicht leer [148]",
                        "Verzeichnis " + dir_ + " ist nicht leer [148]",
                        "Uninstalleintrag von MySQL existiert nicht [147]",
                    }));
    EXPECT_TRUE(fs::exists(dir_ + "data/zarvek"));
    EXPECT_FALSE(fs::exists(dir_ + "data/zarvek/kunden.MYD"));
    // Exactly one entry is left in data: the zarvek folder. wexa, mysql and the loose files are
    // gone.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_ + "data"), fs::directory_iterator()), 1);
}

// Without install.log, the removal still returns true, but its fourth step line reports errors.
TEST_F(ServerRemovalUnitTest, AMissingListIsAnOpenLine) {
    fs::remove(dir_ + "install.log");
    EXPECT_TRUE(RemoveDatabaseServer(dir_, false));
    EXPECT_EQ(Lines()[3], "Es sind Fehler beim Löschen aufgetreten [148]");
}

}  // namespace
}  // namespace tavo
