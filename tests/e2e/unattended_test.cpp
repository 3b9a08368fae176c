// The built setup without any window: installation, update and removal from answer files,
// run as an administrator's script would, under a private root.
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "install/program/login_data.h"
#include "payload/payload_container.h"
#include "platform/registry.h"
#include "services/server_certificate.h"
#include "tests/support/child_process.h"
#include "tests/support/db_server.h"
#include "tests/support/loopback_port.h"
#include "tests/support/program_version.h"
#include "tests/support/root_inspection.h"
#include "tests/support/temp_root.h"
#include "tests/support/uninstall_keys.h"

namespace tavo {
namespace {

using test::kProductKey;
using test::kServerKey;
using test::kServiceKey;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr char kPassword[] = "Geheim_2026x";

struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};

class Unattended : public testing::Test {
  protected:
    void SetUp() override {
        // The server's account must be able to enter the root to reach its folder.
        fs::permissions(root_.path(),
                        fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        fs::create_directories(root_.At("answers"));
        port_ = test::FreeLoopbackPort();
    }

    void TearDown() override {
        // A server a failed test left running goes with the test.
        for (const pid_t pid : ProcessesUnderRoot()) ::kill(pid, SIGKILL);
    }

    std::string Answers(const std::string& name, const std::string& text, mode_t mode = 0600) {
        const std::string file = root_.At("answers/" + name);
        test::WriteFile(file, text);
        ::chmod(file.c_str(), mode);
        return file;
    }

    // Runs a program with its output in files of the test, standard input closed.
    RunResult Run(const std::string& program, const std::vector<std::string>& args,
                  const char* timeScale = "1",
                  const std::vector<std::pair<std::string, std::string>>& environment = {}) {
        const std::string out = root_.At("answers/out.txt");
        const std::string err = root_.At("answers/err.txt");
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::setenv("TAVO_SERVER_PORT", std::to_string(port_).c_str(), 1);
            // The service waits end when the state is reached; their whole bounds keep a
            // loaded machine from failing a run.
            ::setenv("TAVO_SERVICE_TIME_SCALE", timeScale, 1);
            ::unsetenv("DISPLAY");
            // The setup works for the user running it, not for one that started a sudo.
            ::unsetenv("SUDO_UID");
            ::unsetenv("PKEXEC_UID");
            for (const auto& [name, value] : environment) ::setenv(name.c_str(), value.c_str(), 1);
            const int in = ::open("/dev/null", O_RDONLY);
            const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(in, 0);
            ::dup2(o, 1);
            ::dup2(e, 2);
            std::vector<char*> argv{const_cast<char*>(program.c_str())};
            for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        RunResult result;
        result.status = test::WaitForExit(pid, 240s);
        if (result.status < 0) {
            ::kill(pid, SIGKILL);
            test::WaitForExit(pid, 5s);
        }
        result.out = test::ReadFile(out);
        result.err = test::ReadFile(err);
        return result;
    }

    std::vector<std::string> Listing() const { return test::ProductFilesUnder(root_.path()); }
    std::vector<pid_t> ProcessesUnderRoot() const { return test::ProcessesUnder(root_.path()); }
    static bool MachineKeyExists(const char* key) { return test::MachineKeyExists(key); }

    std::string Setup() const { return TAVOSETUP_BINARY; }
    std::string ProgramDir() const { return root_.At("opt/Tavo/"); }
    std::string ServerDir() const { return root_.At("opt/Tavo/MYSQL/"); }

    test::TempRoot root_;
    int port_ = 0;
};

TEST_F(Unattended, ACompleteInstallationAndRemovalLeaveTheRootAsItWas) {
    const std::vector<std::string> before = Listing();
    const std::string answers =
        Answers("install.ini",
                "; a whole installation\n[Setup]\nSoftware=1\n"
                "MySQL=1\nPasswort=" +
                    std::string(kPassword) + "\nOptionen=0,1,2\nAlleBenutzer=0\nTeil2=1\n");
    const RunResult install = Run(Setup(), {"/silent", "/answers:" + answers});
    ASSERT_EQ(install.status, 0) << install.out << install.err;
    EXPECT_NE(install.out.find("ok      MySQL-Installation erfolgreich"), std::string::npos);
    EXPECT_NE(install.out.find("        Installation des ersten Teils erfolgreich"),
              std::string::npos);
    EXPECT_NE(install.out.find("ok      Teil 2: " + ProgramDir() + "Tavo /setup -> ok"),
              std::string::npos)
        << install.out;
    EXPECT_EQ(install.out.find("Fehler "), std::string::npos) << install.out;
    EXPECT_NE(install.out.find("Protokoll: "), std::string::npos);
    EXPECT_EQ((install.out + install.err).find(kPassword), std::string::npos);
    // The product's own second part made its database on the installed server, through the
    // product's account that its login file names; root stays on the server's computer.
    EXPECT_TRUE(fs::is_directory(ServerDir() + "data/wexa"));
    const auto login = ReadLoginData(ProgramDir() + "Tavo.ini");
    ASSERT_TRUE(login);
    EXPECT_EQ(login->user, "tavo");
    EXPECT_EQ(login->password, kPassword);
    // Beside it the server's authority, against which the product verified the server.
    EXPECT_EQ(test::ReadFile(ProgramDir() + "Tavo-ca.pem"),
              test::ReadFile(ServerDir() + "ssl/ca.pem"));
    // The product takes no other server for its own: with another authority beside the login
    // file it does not connect, with its own again it does.
    const std::string ca = ProgramDir() + "Tavo-ca.pem";
    const std::string own = test::ReadFile(ca);
    std::string error;
    const auto other = MakeServerCertificates({"localhost", "127.0.0.1"}, error);
    ASSERT_TRUE(other) << error;
    test::WriteFile(ca, other->caCertificate);
    EXPECT_EQ(Run(ProgramDir() + "Tavo", {"/setup", "/silent"}).status, 1);
    test::WriteFile(ca, own);
    EXPECT_EQ(Run(ProgramDir() + "Tavo", {"/setup", "/silent"}).status, 0);
    EXPECT_FALSE(ProcessesUnderRoot().empty());
    EXPECT_TRUE(MachineKeyExists(kProductKey));
    EXPECT_TRUE(MachineKeyExists(kServiceKey));
    // Nothing starts the supervisor's services at boot, and the installation says how.
    EXPECT_NE(install.out.find("        Ohne systemd startet die Datenbank nach einem Neustart "
                               "nicht von selbst.\n        Starten als root mit: " +
                               ServerDir() + "tavosetup /silent /startservice\n"),
              std::string::npos)
        << install.out;

    // As after a reboot: the server is gone, its pid file stays; the command brings it back.
    for (const pid_t pid : ProcessesUnderRoot()) ::kill(pid, SIGKILL);
    for (int i = 0; i < 100 && !ProcessesUnderRoot().empty(); ++i)
        std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(ProcessesUnderRoot().empty());
    const std::string startLine = "ok      Datenbankdienst MySQL5 starten -> ok\n";
    for (int round = 0; round < 2; ++round) {  // the second finds it running: nothing to do
        const RunResult start = Run(ServerDir() + "tavosetup", {"/silent", "/startservice"});
        EXPECT_EQ(start.status, round == 0 ? 0 : 4) << start.out << start.err;
        EXPECT_NE(start.out.find(startLine), std::string::npos) << start.out;
        EXPECT_FALSE(ProcessesUnderRoot().empty());
    }

    const std::string removal =
        Answers("remove.ini", "[Setup]\nSoftware=1\nMySQL=1\nDaten=1\n", 0644);
    const RunResult remove =
        Run(ProgramDir() + "tavosetup", {"/uninstall", "/silent", "/answers:" + removal});
    EXPECT_EQ(remove.status, 0) << remove.out << remove.err;
    EXPECT_NE(remove.out.find("ok      Deinstallation abgeschlossen"), std::string::npos)
        << remove.out;
    EXPECT_EQ(Listing(), before);
    EXPECT_TRUE(ProcessesUnderRoot().empty());
    for (const char* key : {kProductKey, kServerKey, kServiceKey})
        EXPECT_FALSE(MachineKeyExists(key)) << key;

    const RunResult none = Run(Setup(), {"/silent", "/startservice"});
    EXPECT_EQ(none.status, 1) << none.out << none.err;
    EXPECT_NE(none.out.find("Fehler  Datenbankdienst MySQL5 starten -> Fehler: The specified "
                            "service does not exist.\n"),
              std::string::npos)
        << none.out;
    EXPECT_TRUE(ProcessesUnderRoot().empty());
}

// Root started through sudo -E by a desktop user (the environment sudo sets, HOME the user's):
// the desktop link for all users lands on the user's desktop as the user's own file and goes
// with the removal; nothing in root's own home or anywhere else is handed to the user.
TEST_F(Unattended, ThroughSudoTheUsersFilesAreTheUsersAndRootsHomeStaysRoots) {
    if (::geteuid() != 0) GTEST_SKIP() << "sudo makes the setup root";
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    const uid_t user = nobody->pw_uid;
    const std::string rawHome = nobody->pw_dir;
    const std::string userHome = root_.At(rawHome.substr(1)) + "/";
    fs::create_directories(userHome);
    ASSERT_EQ(::chown(userHome.c_str(), user, nobody->pw_gid), 0);
    const std::string rootHome = root_.At(std::string(::getpwuid(0)->pw_dir).substr(1)) + "/";
    fs::create_directories(rootHome);
    fs::permissions(rootHome, fs::perms(0700));
    const std::vector<std::pair<std::string, std::string>> sudo{
        {"SUDO_UID", std::to_string(user)},
        {"SUDO_GID", std::to_string(nobody->pw_gid)},
        {"SUDO_USER", "nobody"},
        {"HOME", rawHome}};
    const auto owners = [](const std::string& folder) {
        std::set<uid_t> found;
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            struct stat st {};
            if (::lstat(entry.path().c_str(), &st) == 0) found.insert(st.st_uid);
        }
        return found;
    };

    const std::string answers =
        Answers("sudo.ini", "[Setup]\nPasswort=" + std::string(kPassword) +
                                "\nOptionen=0,1,2\nAlleBenutzer=1\nTeil2=0\n");
    const RunResult install = Run(Setup(), {"/silent", "/answers:" + answers}, "1", sudo);
    ASSERT_EQ(install.status, 0) << install.out << install.err;
    const std::string link = userHome + "Desktop/Zelvo Verbindomat.desktop";
    ASSERT_TRUE(fs::is_regular_file(link)) << install.out;
    EXPECT_EQ(owners(userHome), std::set<uid_t>{user});
    for (const uid_t owner : owners(rootHome)) EXPECT_EQ(owner, 0u);
    EXPECT_TRUE(
        fs::exists(root_.At("usr/local/share/applications/WEXA/Zelvo Verbindomat.desktop")));

    const std::string removal = Answers("remove.ini", "[Setup]\nDaten=1\n", 0644);
    const RunResult remove = Run(ProgramDir() + "tavosetup",
                                 {"/uninstall", "/silent", "/answers:" + removal}, "1", sudo);
    EXPECT_EQ(remove.status, 0) << remove.out << remove.err;
    EXPECT_FALSE(fs::exists(link)) << remove.out;
    EXPECT_EQ(owners(userHome), std::set<uid_t>{user});
    for (const uid_t owner : owners(rootHome)) EXPECT_EQ(owner, 0u);
    EXPECT_TRUE(ProcessesUnderRoot().empty());
}

// A list cut by a power cut (a zero-filled block) or saved with CR-only line ends: the
// removal deletes nothing by it, keeps the entry and fails; with the list mended, the same
// removal repeated finishes the job.
TEST_F(Unattended, ARemovalWithAnUnusableListFailsAndCanBeRepeated) {
    const std::string dir = ProgramDir();
    const std::string good =
        "Pfad " + dir + "\r\nDatei " + dir + "Tavo\r\nDatei " + dir + "Tavo.ini\r\n";
    const struct {
        const char* name;
        std::string list;
    } cases[] = {
        {"a zero-filled block", good + std::string(512, '\0')},
        {"CR-only line ends",
         "Pfad " + dir + "\rDatei " + dir + "Tavo\rDatei " + dir + "Tavo.ini\r"},
    };
    const std::string removal = Answers("remove.ini", "[Setup]\nSoftware=1\nMySQL=0\n", 0644);
    for (const auto& c : cases) {
        fs::create_directories(dir);
        test::WriteFile(dir + "Tavo", "program");
        test::WriteFile(dir + "Tavo.ini", "[Login]\n");
        test::WriteFile(dir + "install.log", c.list);
        {
            platform::Registry reg(platform::RegHive::LocalMachine);
            ASSERT_TRUE(reg.OpenKey(kProductKey, true));
            ASSERT_TRUE(reg.WriteString("Pfad", dir));
        }
        const RunResult failed = Run(Setup(), {"/uninstall", "/silent", "/answers:" + removal});
        EXPECT_EQ(failed.status, 1) << c.name << "\n" << failed.out << failed.err;
        EXPECT_NE(failed.out.find("Fehler  Die Liste " + dir + "install.log ist beschädigt"),
                  std::string::npos)
            << c.name << "\n"
            << failed.out;
        EXPECT_EQ(failed.out.find("Deinstallation abgeschlossen"), std::string::npos) << c.name;
        EXPECT_EQ(test::ReadFile(dir + "Tavo.ini"), "[Login]\n") << c.name;
        EXPECT_TRUE(MachineKeyExists(kProductKey)) << c.name;

        test::WriteFile(dir + "install.log", good);
        const RunResult repeated = Run(Setup(), {"/uninstall", "/silent", "/answers:" + removal});
        EXPECT_EQ(repeated.status, 0) << c.name << "\n" << repeated.out << repeated.err;
        EXPECT_FALSE(fs::exists(dir)) << c.name;
        EXPECT_FALSE(MachineKeyExists(kProductKey)) << c.name;
    }
}

TEST_F(Unattended, AServerThatAnswersTooLateIsStoppedAndTheInstallationFails) {
    // The waits for the server shrink to almost nothing: it cannot answer in time.
    const std::string answers = Answers(
        "server.ini", "[Setup]\nSoftware=0\nMySQL=1\nPasswort=" + std::string(kPassword) + "\n");
    const RunResult install = Run(Setup(), {"/silent", "/answers:" + answers}, "0.00005");
    EXPECT_EQ(install.status, 1) << install.out << install.err;
    EXPECT_NE(install.out.find("Das Passwort für den Benutzer root konnte nicht gesetzt werden. "
                               "Der Datenbankserver wurde angehalten"),
              std::string::npos)
        << install.out;
    EXPECT_NE(install.out.find("MySQL-Installation nicht erfolgreich"), std::string::npos)
        << install.out;
    EXPECT_EQ(install.out.find("Installation erfolgreich"), std::string::npos) << install.out;
    // No server is left running, none starts at boot, and the port was never opened.
    EXPECT_TRUE(ProcessesUnderRoot().empty());
    EXPECT_FALSE(MachineKeyExists(kServiceKey));
    EXPECT_EQ(test::ReadFile(ServerDir() + "my.ini").find("skip-networking=0"), std::string::npos);
}

TEST_F(Unattended, RefusedSwitchesAndAnswersEndWithStatusTwoBeforeAnythingIsWritten) {
    const struct {
        const char* name;
        std::string text;
        mode_t mode;
        std::vector<std::string> extra;
        const char* message;
    } cases[] = {
        {"short.ini",
         "[Setup]\nPasswort=abcde\n",
         0600,
         {},
         "Bitte denken Sie sich ein Passwort mit mindestens 8 Zeichen aus"},
        {"readable.ini",
         "[Setup]\nPasswort=" + std::string(kPassword) + "\n",
         0644,
         {},
         "enthält ein Passwort und kann von anderen Benutzern gelesen werden"},
        {"writable.ini",
         "[Setup]\nSoftware=1\n",
         0666,
         {},
         "kann von anderen Benutzern geändert werden"},
        {"unknown.ini",
         "[Setup]\nPasswort=" + std::string(kPassword) + "\nFarbe=blau\n",
         0600,
         {},
         "Unbekannter Schlüssel Farbe in der Antwortdatei"},
        {"flag.ini",
         "[Setup]\nPasswort=" + std::string(kPassword) + "\nMySQL=ja\n",
         0600,
         {},
         "Ungültiger Wert für MySQL: \"ja\" (erlaubt: 0 oder 1)"},
        {"nothing.ini",
         "[Setup]\nSoftware=0\nMySQL=0\n",
         0600,
         {},
         "Sie installieren nichts, bitte überprüfen Sie Ihre Angaben"},
        {"switch.ini",
         "[Setup]\nPasswort=" + std::string(kPassword) + "\n",
         0600,
         {"/passwort:" + std::string(kPassword)},
         "Unbekannter Schalter /passwort"},
    };
    const std::vector<std::string> before = Listing();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"/silent", "/answers:" + Answers(c.name, c.text, c.mode)};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const RunResult run = Run(Setup(), args);
        EXPECT_EQ(run.status, 2) << run.out << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find(kPassword), std::string::npos) << run.err;
        EXPECT_EQ(Listing(), before);
        EXPECT_FALSE(fs::exists(root_.At("var")));  // not even the registry was opened
    }
}

TEST_F(Unattended, AnExistingServerIsUsedAndASecondRunOverAnOlderVersionUpdates) {
    const auto server = test::FixtureDbServer();
    ASSERT_TRUE(server) << "needs the database server of the test fixture";
    const std::string answers =
        Answers("existing.ini", "[Setup]\nSoftware=1\nMySQL=0\nServer=" + server->host +
                                    "\nPort=" + std::to_string(server->port) +
                                    "\nBenutzer=root\nOptionen=\nTeil2=0\n");
    const RunResult first = Run(Setup(), {"/silent", "/answers:" + answers});
    ASSERT_EQ(first.status, 0) << first.out << first.err;
    EXPECT_EQ(first.out.find("Starte MySQL-Installation"), std::string::npos) << first.out;
    EXPECT_NE(first.out.find("ok      Software-Installation erfolgreich"), std::string::npos);
    EXPECT_FALSE(fs::exists(ServerDir()));
    EXPECT_TRUE(fs::exists(ProgramDir() + "Tavo.ini"));
    EXPECT_FALSE(MachineKeyExists(kServiceKey));
    // The entry names the setup's signer: the key the next update must carry.
    const auto container = PayloadContainer::Open(Setup());
    ASSERT_TRUE(container && container->Signature());
    {
        platform::Registry reg(platform::RegHive::LocalMachine);
        ASSERT_TRUE(reg.OpenKeyReadOnly(kProductKey));
        EXPECT_EQ(reg.ReadString("Signatur"), FingerprintText(container->Signature()->fingerprint));
    }

    // The same version again: the wizard's text, nothing to do, and nothing changes.
    const RunResult same = Run(Setup(), {"/silent", "/answers:" + answers});
    EXPECT_EQ(same.status, 4) << same.out << same.err;
    EXPECT_NE(same.err.find("Diese Version von Zelvo Verbindomat ist bereits aktuell."),
              std::string::npos)
        << same.err;
    EXPECT_FALSE(fs::exists(ProgramDir() + "Tavo_old"));

    // Over an older version the same answers take the update path.
    ASSERT_TRUE(test::MakeProgramOlder(ProgramDir() + "Tavo"));
    const RunResult update = Run(Setup(), {"/silent", "/answers:" + answers});
    EXPECT_EQ(update.status, 0) << update.out << update.err;
    EXPECT_NE(update.out.find("        Update gestartet"), std::string::npos) << update.out;
    EXPECT_NE(update.out.find("        Update Teil 1 beendet"), std::string::npos);
    EXPECT_TRUE(fs::exists(ProgramDir() + "Tavo_old"));
    EXPECT_TRUE(fs::exists(ProgramDir() + "Tavo"));
}

// The preset options ("für alle Benutzer" among them) never fail: the run ends with status 0
// and its desktop link is one a desktop shows, on the desktop of the user the setup is for.
TEST_F(Unattended, ThePresetOptionsEndWithStatusZeroAndADesktopLinkThatValidates) {
    const auto server = test::FixtureDbServer();
    ASSERT_TRUE(server) << "needs the database server of the test fixture";
    const std::string answers =
        Answers("defaults.ini", "[Setup]\nMySQL=0\nServer=" + server->host + "\nPort=" +
                                    std::to_string(server->port) + "\nBenutzer=root\nTeil2=0\n");
    const RunResult run = Run(Setup(), {"/silent", "/answers:" + answers});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.out.find("Fehler"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("ok      Link auf dem Desktop anlegen: erstellen"), std::string::npos)
        << run.out;
    const std::string link = root_.At("home/tester/Desktop/Zelvo Verbindomat.desktop");
    ASSERT_TRUE(fs::is_regular_file(link)) << run.out;
    EXPECT_NE(fs::status(link).permissions() & fs::perms::owner_exec, fs::perms::none)
        << "desktops start only links marked as programs";
    const std::string text = test::ReadFile(link);
    EXPECT_NE(text.find("Exec=" + ProgramDir() + "Tavo\n"), std::string::npos) << text;
    const std::string check =
        "desktop-file-validate '" + link + "' > '" + root_.At("answers/validate.txt") + "' 2>&1";
    EXPECT_EQ(std::system(check.c_str()), 0) << test::ReadFile(root_.At("answers/validate.txt"));
    const std::string install = test::ReadFile(ProgramDir() + "install.log");
    EXPECT_NE(install.find("Datei " + link), std::string::npos) << install;
}

}  // namespace
}  // namespace tavo
