// Runs of the built setup killed at their step lines (SIGKILL to the process group, as a
// power cut or a killed session would), each followed by what a user does next: the same
// installation again, which completes it, and the removal, which leaves nothing of the
// product behind. The step printer's lines tell the test when to kill.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "db/client_library.h"
#include "db/mysql_database.h"
#include "platform/registry.h"
#include "tests/support/child_process.h"
#include "tests/support/loopback_port.h"
#include "tests/support/program_version.h"
#include "tests/support/root_inspection.h"
#include "tests/support/setup_runner.h"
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
constexpr auto kRunLimit = 240s;

struct RunResult {
    int status = -1;
    bool killed = false;  // the awaited line came and the run was killed there
    std::string out;
    std::string err;
};

// One machine: a private root with the setup's answer files and a free port for its server.
class Machine {
  public:
    Machine() {
        // The server's account must be able to enter the root to reach its folder.
        fs::permissions(root_.path(),
                        fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        fs::create_directories(root_.At("answers"));
        port_ = test::FreeLoopbackPort();
    }
    ~Machine() {
        // A server a failed case left running goes with the case.
        for (const pid_t pid : ProcessesUnderRoot()) ::kill(pid, SIGKILL);
    }

    std::string Answers(const std::string& name, const std::string& text, mode_t mode) const {
        const std::string file = root_.At("answers/" + name);
        test::WriteFile(file, text);
        ::chmod(file.c_str(), mode);
        return file;
    }

    std::string InstallAnswers(bool secondPart) const {
        return Answers("install.ini",
                       "[Setup]\nSoftware=1\nMySQL=1\nPasswort=" + std::string(kPassword) +
                           "\nOptionen=0,1,2\nAlleBenutzer=0\nTeil2=" + (secondPart ? "1" : "0") +
                           "\n",
                       0600);
    }
    std::string RemovalAnswers() const {
        return Answers("remove.ini", "[Setup]\nSoftware=1\nMySQL=1\nDaten=1\n", 0644);
    }

    // Runs a program in a process group of its own, standard input closed. With a line to
    // wait for, the whole group is killed the moment the step printer writes a line that
    // holds it.
    RunResult Run(const std::string& program, const std::vector<std::string>& args,
                  const std::string& killAt = {}) const {
        const test::SetupRun run = test::RunSetup(
            program, args,
            {{"TAVO_SERVER_PORT", std::to_string(port_)}, {"TAVO_SERVICE_TIME_SCALE", "0.1"}},
            root_.At("answers/err.txt"), test::StopAt{killAt, 1, {}}, kRunLimit);
        return RunResult{run.status, run.stopped, run.out, run.err};
    }

    RunResult Install(const std::string& killAt = {}, bool secondPart = true) const {
        return Run(TAVOSETUP_BINARY, {"/silent", "/answers:" + InstallAnswers(secondPart)}, killAt);
    }

    // The removal by the installed uninstaller, or by the setup itself when the killed
    // removal had already deleted that copy.
    RunResult Remove(const std::string& killAt = {}) const {
        const std::string installed = ProgramDir() + "tavosetup";
        const std::string program = fs::exists(installed) ? installed : TAVOSETUP_BINARY;
        return Run(program, {"/uninstall", "/silent", "/answers:" + RemovalAnswers()}, killAt);
    }

    std::vector<std::string> Listing() const { return test::ProductFilesUnder(root_.path()); }
    std::vector<pid_t> ProcessesUnderRoot() const { return test::ProcessesUnder(root_.path()); }
    static bool MachineKeyExists(const char* key) { return test::MachineKeyExists(key); }

    // Whether root logs in on the installed server with this password.
    bool RootLogsIn(const std::string& password) const {
        tmySql_database session;
        session.Host = "127.0.0.1";
        session.Port = port_;
        session.User = "root";
        session.Password = password;
        session.UseTls = true;  // the server takes nothing else over the network
        session.ShowErrors = false;
        const bool ok = session.Connect();
        session.Disconnect();
        return ok;
    }

    std::string ProgramDir() const { return root_.At("opt/Tavo/"); }

  private:
    test::TempRoot root_;
    int port_ = 0;
};

class InterruptedRuns : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(LoadClientLibrary(TAVO_LIBMYSQL), ClientLibraryStateCode::Ready);
    }

    // What a finished installation must be: complete, and its server open to root only with
    // the password of the answer file.
    static void ExpectInstalled(const Machine& machine, const RunResult& run) {
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_NE(run.out.find("ok      MySQL-Installation erfolgreich"), std::string::npos)
            << run.out;
        EXPECT_NE(run.out.find("Installation des ersten Teils erfolgreich"), std::string::npos)
            << run.out;
        EXPECT_TRUE(machine.RootLogsIn(kPassword));
        EXPECT_FALSE(machine.RootLogsIn(""));
        EXPECT_TRUE(Machine::MachineKeyExists(kProductKey));
        EXPECT_TRUE(Machine::MachineKeyExists(kServerKey));
    }

    // What a finished removal must leave: the root as it was, no process, no key.
    static void ExpectRemoved(const Machine& machine, const RunResult& run,
                              const std::vector<std::string>& before) {
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_EQ(machine.Listing(), before) << run.out;
        EXPECT_TRUE(machine.ProcessesUnderRoot().empty());
        for (const char* key : {kProductKey, kServerKey, kServiceKey})
            EXPECT_FALSE(Machine::MachineKeyExists(key)) << key << run.out;
    }
};

// The installation killed while unpacking the server, once its service was registered and
// before it started, while root's password was being set (root without a password must not
// survive), while the program was written, before the program's list was saved, and during
// the product's second part.
TEST_F(InterruptedRuns, AKilledInstallationIsCompletedByARerunAndThenRemovedWhole) {
    const char* const killAt[] = {
        "gespeichert: ",
        "Es wird versucht die Datenbank zu starten...",
        "Datenbankpasswort eintragen",
        "Speichern der Software in ",
        "install.log für Deinstallation speichern",
        "Teil 2: ",
    };
    for (const char* line : killAt) {
        SCOPED_TRACE(line);
        const Machine machine;
        const std::vector<std::string> before = machine.Listing();
        const RunResult killed = machine.Install(line);
        ASSERT_TRUE(killed.killed) << "the line never came:\n" << killed.out << killed.err;

        ExpectInstalled(machine, machine.Install());
        ExpectRemoved(machine, machine.Remove(), before);
    }
}

// The removal killed while the server's data goes, once the server's folder is gone but its
// entry is not, and right after the program file went: the next removal finishes the job.
TEST_F(InterruptedRuns, AKilledRemovalIsFinishedByTheNextRemoval) {
    const char* const killAt[] = {"Daten löschen...", "/MYSQL/ gelöscht.", "opt/Tavo/Tavo löschen"};
    for (const char* line : killAt) {
        SCOPED_TRACE(line);
        const Machine machine;
        const std::vector<std::string> before = machine.Listing();
        ExpectInstalled(machine, machine.Install({}, false));
        const RunResult killed = machine.Remove(line);
        ASSERT_TRUE(killed.killed) << "the line never came:\n" << killed.out << killed.err;
        ExpectRemoved(machine, machine.Remove(), before);
    }
}

// The update killed while it puts the new uninstaller beside the program: the registered
// uninstaller stays whole, the same update run again completes, and the removal takes
// everything, the backup of the program included.
TEST_F(InterruptedRuns, AnUpdateKilledDuringTheUninstallersCopyLeavesAWorkingUninstaller) {
    const Machine machine;
    const std::vector<std::string> before = machine.Listing();
    ExpectInstalled(machine, machine.Install({}, false));
    const std::string uninstaller = machine.ProgramDir() + "tavosetup";
    const auto size = fs::file_size(uninstaller);
    ASSERT_TRUE(test::MakeProgramOlder(machine.ProgramDir() + "Tavo"));
    const RunResult killed = machine.Install("Deinstallationsprogramm nach ", false);
    ASSERT_TRUE(killed.killed) << killed.out << killed.err;
    EXPECT_NE(killed.out.find("Update gestartet"), std::string::npos) << killed.out;
    EXPECT_EQ(fs::file_size(uninstaller), size);
    EXPECT_TRUE(fs::exists(machine.ProgramDir() + "Tavo_old"));
    const RunResult again = machine.Install({}, false);
    EXPECT_EQ(again.status, 0) << again.out << again.err;
    EXPECT_NE(again.out.find("Update Teil 1 beendet"), std::string::npos) << again.out;
    EXPECT_EQ(fs::file_size(uninstaller), size);
    ExpectRemoved(machine, machine.Remove(), before);
}

}  // namespace
}  // namespace tavo
