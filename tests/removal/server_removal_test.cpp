// The server removal's file and registry work, for a server whose service is not registered
// (the running service is tested in tests/e2e/server_removal_test.cpp).
#include "removal/server_removal.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/registry.h"
#include "removal/program_removal.h"
#include "removal/uninstall_run.h"
#include "setup/installed_product.h"
#include "setup/setup_state.h"
#include "setup/step_list.h"
#include "tests/support/temp_root.h"

namespace tavo {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh temporary root holding a server tree. The program and data files named in
// install.log come first, followed by data files the list does not name. The step list is cleared
// first, so Lines() shows only what this test's removal reported.
class ServerRemovalUnitTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ActiveStepList().Clear();
        // dir_ ends in a slash, so paths are joined to it by plain concatenation.
        dir_ = root_.At("opt/mysql/");
        for (const char* file : {"bin/mysqld", "my.ini", "data/ibdata1", "data/mysql/user.frm"})
            Touch(dir_ + file);
        // The list uses CRLF line ends. "Pfad" lines name folders (ending in a slash) and "Datei"
        // lines name files; data/ibdata1 and data/mysql/user.frm are listed as well.
        test::WriteFile(dir_ + "install.log",
                        "Pfad " + dir_ + "\r\nPfad " + dir_ + "bin/\r\nPfad " + dir_ +
                            "data/\r\nPfad " + dir_ + "data/mysql/\r\nDatei " + dir_ +
                            "bin/mysqld\r\nDatei " + dir_ + "my.ini\r\nDatei " + dir_ +
                            "data/ibdata1\r\nDatei " + dir_ + "data/mysql/user.frm\r\n");
        // These data files are written after the list and are not named in it, so only the data
        // choice can remove them.
        for (const char* file : {"data/wexa/adressen.frm", "data/wexa/adressen.IBD",
                                 "data/wexa/db.opt", "data/Host.ERR", "data/mysql-bin.000001",
                                 "data/ib_buffer_pool", "data/aria_log.00000001"})
            Touch(dir_ + file);
    }
    // Clearing again keeps this test's steps out of any later test in the same process.
    void TearDown() override { ActiveStepList().Clear(); }
    // The parent folders are created first, so a file can be placed at any depth.
    void Touch(const std::string& path) {
        fs::create_directories(fs::path(path).parent_path());
        test::WriteFile(path, "x");
    }
    // Each step becomes its caption plus its numeric state in brackets, so expectations compare
    // whole texts and a failure shows the full run.
    std::vector<std::string> Lines() const {
        std::vector<std::string> out;
        for (const auto& line : ActiveStepList().Lines())
            out.push_back(line.caption + " [" + std::to_string(line.state) + "]");
        return out;
    }

    test::TempRoot root_;
    std::string dir_;
};

TEST_F(ServerRemovalUnitTest, AnUnregisteredServerStillLosesItsFilesButKeepsItsData) {
    platform::Registry reg(platform::RegHive::LocalMachine);
    // The uninstall entry exists beforehand, so the last line reports it deleted; the next test,
    // which has no entry, gets "existiert nicht".
    ASSERT_TRUE(reg.CreateKey(UninstallKey("MySQL5")));
    EXPECT_TRUE(RemoveDatabaseServer(dir_, false));
    // With data kept, only the listed files outside data/ are deleted, and install.log goes after
    // the files it names. Listed files inside data/ are not deleted.
    EXPECT_EQ(Lines(), (std::vector<std::string>{
                           "MySQL deinstallieren... [0]",
                           "Datenbank ist nicht registriert [147]",
                           "Dateien löschen... [0]",
                           dir_ + "my.ini löschen -> Ok [147]",
                           dir_ + "bin/mysqld löschen -> Ok [147]",
                           dir_ + "install.log löschen -> Ok [147]",
                           "Uninstalleintrag von MySQL aus Registry gelöscht [147]",
                       }));
    // The bin folder is gone once its only listed file was deleted. The listed and unlisted data
    // files stay.
    EXPECT_FALSE(fs::exists(dir_ + "bin"));
    EXPECT_TRUE(fs::exists(dir_ + "data/ibdata1"));
    EXPECT_TRUE(fs::exists(dir_ + "data/mysql/user.frm"));
    EXPECT_TRUE(fs::exists(dir_ + "data/wexa/adressen.frm"));
    EXPECT_FALSE(reg.KeyExists(UninstallKey("MySQL5")));
}

TEST_F(ServerRemovalUnitTest, TheDataChoiceDeletesTheDatabasesButNotTheSecondOnesFolder) {
    // A second database folder with one file; the data choice empties it but keeps the folder.
    Touch(dir_ + "data/zarvek/kunden.MYD");
    EXPECT_TRUE(RemoveDatabaseServer(dir_, true));
    const auto lines = Lines();
    // Only the last five lines are compared; the lines before them are the file removal, as in the
    // first test.
    const std::vector<std::string> tail(lines.end() - 5, lines.end());
    // The system database's folder went with its last listed file already.
    EXPECT_EQ(tail, (std::vector<std::string>{
                        "Daten löschen... [0]",
                        "Verzeichnis " + dir_ + "data/wexa/ gelöscht. [147]",
                        "Verzeichnis " + dir_ + "data/ ist nicht leer [148]",
                        "Verzeichnis " + dir_ + " ist nicht leer [148]",
                        "Uninstalleintrag von MySQL existiert nicht [147]",
                    }));
    // After the data removal, data/ holds exactly one entry, the emptied second database's folder;
    // the product's database, the system database and the loose files are gone.
    EXPECT_TRUE(fs::exists(dir_ + "data/zarvek"));
    EXPECT_FALSE(fs::exists(dir_ + "data/zarvek/kunden.MYD"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_ + "data"), fs::directory_iterator()), 1);
}

TEST_F(ServerRemovalUnitTest, AMissingListIsAnOpenLine) {
    fs::remove(dir_ + "install.log");
    // Without the list the removal still returns true, but the fourth line reports an error.
    EXPECT_TRUE(RemoveDatabaseServer(dir_, false));
    EXPECT_EQ(Lines()[3], "Es sind Fehler beim Löschen aufgetreten [148]");
}

// One file of each kind the data removal knows, named as the server names them; with the
// data choice none of them stays.
TEST_F(ServerRemovalUnitTest, TheDataChoiceDeletesOneFileOfEveryKindTheServerWrites) {
    const std::vector<std::string> files{
        "data/zarvek/a.frm",
        "data/zarvek/a.MYD",
        "data/zarvek/a.MYI",
        "data/zarvek/db.opt",
        "data/zarvek/t.TRN",
        "data/wexa/b.frm",
        "data/wexa/b.MYD",
        "data/wexa/b.MYI",
        "data/wexa/db.opt",
        "data/wexa/t_trigger.TRN",
        "data/wexa/b.TRG",
        "data/host.err",
        "data/mysql-bin.000002",
        "data/mysql-bin.index",
        "data/ibdata1",
        "data/ib_logfile0",
        "data/ibtmp1",
        "data/zarvek/c.ibd",
        "data/zarvek/d.MAD",
        "data/zarvek/d.MAI",
        "data/wexa/c.ibd",
        "data/wexa/d.MAD",
        "data/wexa/d.MAI",
        "data/wexa/e#P#p0.par",
        "data/aria_log.00000001",
        "data/aria_log_control",
        "data/ddl_recovery.log",
        "data/mysqld.pid",
        "data/mysql_upgrade_info",
        "data/multi-master.info",
        "data/tc.log",
        "data/slow.log",
        "data/mysql/db.frm",
        "data/performance_schema/db.opt",
        "data/sys/db.opt",
        // The server's own copies and temporary files of the product's databases.
        "data/wexa/briefe.MYD-20261213091500.BAK",
        "data/zarvek/a.MYD-20261213091500.BAK",
        "data/wexa/briefe.TMD",
        "data/zarvek/a.TMD",
        "data/wexa/#sql-1a2b_3.frm",
        "data/zarvek/#sql-1a2b_4.MAI",
        "data/#sql_5e_0.MAD",
        "tmp/#sql_6f_1.MAI",
    };
    // Every file is created with content "x", so each one is a real file the removal must delete.
    for (const std::string& file : files) Touch(dir_ + file);
    // The socket a killed server left behind, a real one.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // Binding a Unix socket to a path creates a socket node in the file system. Closing the
    // descriptor leaves the node in place.
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = dir_ + "data/mysqld.sock";
    // sun_path must hold the path plus a terminating NUL. The structure was zeroed, so copy, which
    // writes no terminator, still leaves one.
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    socketPath.copy(address.sun_path, socketPath.size());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    ASSERT_TRUE(fs::is_socket(socketPath));

    EXPECT_TRUE(RemoveDatabaseServer(dir_, true));
    // Each file is checked on its own and named in the failure message.
    for (const std::string& file : files) EXPECT_FALSE(fs::exists(dir_ + file)) << file;
    EXPECT_FALSE(fs::exists(socketPath));
    // The second database's folder stays, as ever; nothing else of the data is left.
    std::vector<std::string> left;
    // Paths are made relative by cutting off dir_ and are sorted, since the iteration order is
    // unspecified. Only data and data/zarvek may remain; bin, tmp, my.ini and install.log are gone
    // as well.
    for (const auto& entry : fs::recursive_directory_iterator(dir_))
        left.push_back(entry.path().string().substr(dir_.size()));
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"data", "data/zarvek"}));
}

// The data folder belongs to the server's own account. Whatever that account turns into a
// link, the removal deletes nothing through it: root's folder keeps every file.
TEST_F(ServerRemovalUnitTest, TheServiceAccountCannotSteerTheDataRemovalOutOfTheServerFolder) {
    // This uid owns the data folder and runs the child below. chown needs root, so the test's
    // assertions fail when it is not run as root.
    constexpr uid_t kServiceUid = 65534;
    const struct {
        const char* name;
        const char* replaced;  // relative to the server folder, turned into a link
    } cases[] = {
        {"a system database", "data/performance_schema"},
        {"the product's database", "data/wexa"},
        {"the second database", "data/zarvek"},
    };
    // Each case uses its own root and an empty step list, so one case's links and lines cannot
    // affect the next.
    for (const auto& c : cases) {
        test::TempRoot root;
        ActiveStepList().Clear();
        const std::string dir = root.At("opt/mysql/");
        // This folder is outside the server tree. It holds files with the names and endings the
        // data removal deletes, plus an empty folder "leer", and all of them must survive.
        const std::string rootsFolder = root.At("root/geheim/");
        for (const char* file :
             {"bin/mysqld", "my.ini", "data/ibdata1", "data/mysql/user.frm",
              "data/performance_schema/db.opt", "data/wexa/b.frm", "data/zarvek/a.frm"})
            Touch(dir + file);
        // The list also names files inside the replaced folders, so the pass over the listed files
        // meets the link as well.
        test::WriteFile(dir + "install.log", "Pfad " + dir + "\r\nPfad " + dir + "data/\r\nDatei " +
                                                 dir + "bin/mysqld\r\nDatei " + dir +
                                                 "data/performance_schema/db.opt\r\nDatei " + dir +
                                                 "data/wexa/b.frm\r\n");
        fs::create_directories(rootsFolder + "leer");
        for (const char* file : {"a.frm", "b.MYD", "c.opt", "db.opt", "x.TRG", "key.pem"})
            test::WriteFile(rootsFolder + file, "root's");
        // The service account reaches its data folder as it does on a machine.
        for (fs::path p = fs::path(dir).parent_path(); p.string().size() >= root_.path().size();
             p = p.parent_path())
            ::chmod(p.c_str(), 0755);
        ASSERT_EQ(::chown((dir + "data").c_str(), kServiceUid, kServiceUid), 0);
        // lchown changes the owner of each entry itself and does not follow a link.
        for (const auto& entry : fs::recursive_directory_iterator(dir + "data"))
            ASSERT_EQ(::lchown(entry.path().c_str(), kServiceUid, kServiceUid), 0);

        // The child takes the service account and swaps the chosen folder for a link to root's
        // folder. Exit codes 10, 11 and 12 tell which step failed, and the parent requires 0.
        const pid_t child = ::fork();
        if (child == 0) {
            // The group must be set before the user: once setuid has dropped root, setgid would no
            // longer be allowed.
            if (::setgid(kServiceUid) != 0 || ::setuid(kServiceUid) != 0) ::_exit(10);
            const std::string victim = dir + c.replaced;
            std::error_code ec;
            // Renaming instead of deleting keeps the folder's files as a ".alt" sibling.
            fs::rename(victim, victim + ".alt", ec);
            if (ec) ::_exit(11);
            ::_exit(::symlink(rootsFolder.c_str(), victim.c_str()) == 0 ? 0 : 12);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.name << " " << status;
        ASSERT_TRUE(fs::is_symlink(dir + c.replaced));

        // The removal still reports success, while root's files keep their content and the empty
        // folder stays.
        EXPECT_TRUE(RemoveDatabaseServer(dir, true)) << c.name;
        for (const char* file : {"a.frm", "b.MYD", "c.opt", "db.opt", "x.TRG", "key.pem"})
            EXPECT_EQ(test::ReadFile(rootsFolder + file), "root's") << c.name << ": " << file;
        EXPECT_TRUE(fs::is_directory(rootsFolder + "leer")) << c.name;
        const auto lines = Lines();
        // The link remains inside data/, so the run must report data/ as not empty.
        EXPECT_NE(std::find(lines.begin(), lines.end(),
                            "Verzeichnis " + dir + "data/ ist nicht leer [148]"),
                  lines.end())
            << c.name << ": the link stays, and the run says so";
    }
}

// A server list that cannot be trusted deletes nothing and keeps the entry; the run fails.
// A list that cannot be trusted, or one that names less than there is (cut short by a power
// cut): the entry stays while the server's files do, and the removal is not in order.
TEST_F(ServerRemovalUnitTest, AnUnusableListKeepsTheServerAndItsEntry) {
    // CR-only line ends and a NUL inside a line make the list unreadable, and it stays. An empty
    // list and a folders-only list name no file, and the list does not stay. In all four cases the
    // program file and the entry stay and the run fails.
    const struct {
        const char* name;
        std::string list;
        bool listStays;
    } cases[] = {
        {"CR-only line ends",
         "Pfad " + dir_ + "\rDatei " + dir_ + "bin/mysqld\rDatei " + dir_ + "my.ini\r", true},
        {"a NUL inside a line",
         "Pfad " + dir_ + "bin/" + std::string(1, '\0') + "x\r\nDatei " + dir_ + "bin/mysqld\r\n",
         true},
        {"an empty list", "", false},
        {"folders only", "Pfad " + dir_ + "\r\nPfad " + dir_ + "bin/\r\n", false},
    };
    for (const auto& c : cases) {
        ActiveStepList().Clear();
        // The list is rewritten for each case, and the entry is created again, so every case
        // starts the same way.
        test::WriteFile(dir_ + "install.log", c.list);
        platform::Registry reg(platform::RegHive::LocalMachine);
        ASSERT_TRUE(reg.CreateKey(UninstallKey("MySQL5")));
        // The key is closed once it is made; reg is kept only to check afterwards that the entry
        // still exists.
        reg.CloseKey();
        // The setup state points the uninstall run at dir_ as the only found server, with no
        // product, so removeServer reaches this server.
        SetupState.serverFound = true;
        SetupState.serverPath = dir_;
        SetupState.productFound = false;
        EXPECT_FALSE(RunUninstall({.removeServer = true})) << c.name;
        EXPECT_TRUE(fs::exists(dir_ + "bin/mysqld")) << c.name;
        EXPECT_EQ(fs::exists(dir_ + "install.log"), c.listStays) << c.name;
        EXPECT_TRUE(reg.KeyExists(UninstallKey("MySQL5"))) << c.name;
        const auto lines = Lines();
        EXPECT_NE(std::find(lines.begin(), lines.end(),
                            "Uninstalleintrag von MySQL bleibt erhalten [149]"),
                  lines.end())
            << c.name;
        // Besides failing, the run must not report itself finished.
        EXPECT_EQ(std::find(lines.begin(), lines.end(), "Deinstallation abgeschlossen [147]"),
                  lines.end())
            << c.name;
    }
}

}  // namespace
}  // namespace tavo
