// The built setup as configuration tools drive it: what /status says against what the
// registry and the files say, /check, /result, exit status 4, the answers from standard
// input, the log's place and name, databases kept by a removal and taken over again, and the
// repair at the same version. Under a private root.
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/named_lock.h"
#include "platform/registry.h"
#include "tests/support/child_process.h"
#include "tests/support/loopback_port.h"
#include "tests/support/root_inspection.h"
#include "tests/support/temp_root.h"

namespace tavo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr char kPassword[] = "Geheim_2026x";
constexpr char kProductKey[] = "\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\tavo";
constexpr char kServerKey[] = "\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\MySQL5";

struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
    bool passwordSeenInProcesses = false;
};

// The object or value that follows "name": in a JSON text (the first such field, searched
// from the start of text); empty when there is none. Enough for the setup's own answers,
// whose texts hold no braces of their own where the tests look.
std::string Field(const std::string& json, const std::string& name) {
    const std::string key = "\"" + name + "\":";
    const size_t at = json.find(key);
    if (at == std::string::npos) return {};
    const size_t start = at + key.size();
    if (json[start] == '{' || json[start] == '[') {
        int depth = 0;
        bool inText = false;
        for (size_t i = start; i < json.size(); ++i) {
            const char c = json[i];
            if (inText) {
                if (c == '\\')
                    ++i;
                else if (c == '"')
                    inText = false;
                continue;
            }
            if (c == '"') inText = true;
            if (c == '{' || c == '[') ++depth;
            if ((c == '}' || c == ']') && --depth == 0) return json.substr(start, i - start + 1);
        }
        return {};
    }
    const size_t end = json.find_first_of(",}", start);
    return json.substr(start, end - start);
}

std::string MachineValue(const char* key, const char* name) {
    platform::Registry reg(platform::RegHive::LocalMachine);
    if (!reg.OpenKeyReadOnly(key)) return {};
    return reg.ReadString(name).value_or("");
}

void SetMachineMark(const char* key, const char* mark, bool on) {
    platform::Registry reg(platform::RegHive::LocalMachine);
    ASSERT_TRUE(reg.OpenKey(key, false));
    if (on)
        ASSERT_TRUE(reg.WriteInteger(mark, 1));
    else
        ASSERT_TRUE(reg.DeleteValue(mark));
}

// Whether text occurs in a process's command line or environment.
bool ProcessHolds(const std::string& pid, const std::string& text) {
    for (const char* part : {"cmdline", "environ"})
        if (test::ReadFile("/proc/" + pid + "/" + part).find(text) != std::string::npos)
            return true;
    return false;
}

bool AnyProcessHolds(const std::string& text) {
    bool found = false;
    DIR* proc = ::opendir("/proc");
    if (!proc) return false;
    while (const dirent* entry = ::readdir(proc)) {
        const std::string name = entry->d_name;
        if (name.find_first_not_of("0123456789") == std::string::npos && name != "self" &&
            std::stoi(name) != ::getpid())
            found = ProcessHolds(name, text) || found;
    }
    ::closedir(proc);
    return found;
}

class Automation : public testing::Test {
  protected:
    void SetUp() override {
        fs::permissions(root_.path(),
                        fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        fs::create_directories(root_.At("answers"));
        port_ = test::FreeLoopbackPort();
    }

    void TearDown() override {
        for (const pid_t pid : test::ProcessesUnder(root_.path())) ::kill(pid, SIGKILL);
    }

    std::string Answers(const std::string& name, const std::string& text) {
        const std::string file = root_.At("answers/" + name);
        test::WriteFile(file, text);
        ::chmod(file.c_str(), 0600);
        return file;
    }

    // Runs the setup with input on its standard input; watchPassword scans every process's
    // command line and environment while it runs.
    RunResult Run(const std::vector<std::string>& args, const std::string& input = {},
                  bool watchPassword = false, uid_t asUser = 0) {
        const std::string out = root_.At("answers/out.txt");
        const std::string err = root_.At("answers/err.txt");
        int pipeFds[2];
        if (::pipe(pipeFds) != 0) return {};
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::setenv("TAVO_SERVER_PORT", std::to_string(port_).c_str(), 1);
            ::setenv("TAVO_SERVICE_TIME_SCALE", "1", 1);
            ::unsetenv("DISPLAY");
            ::unsetenv("SUDO_UID");
            ::unsetenv("PKEXEC_UID");
            const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(pipeFds[0], 0);
            ::close(pipeFds[0]);
            ::close(pipeFds[1]);
            ::dup2(o, 1);
            ::dup2(e, 2);
            if (asUser != 0 && (::setgid(asUser) != 0 || ::setuid(asUser) != 0)) ::_exit(126);
            const std::string program = Setup();
            std::vector<char*> argv{const_cast<char*>(program.c_str())};
            for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(pipeFds[0]);
        const bool written = input.empty() || ::write(pipeFds[1], input.data(), input.size()) ==
                                                  static_cast<ssize_t>(input.size());
        ::close(pipeFds[1]);
        EXPECT_TRUE(written);
        RunResult result;
        const auto deadline = std::chrono::steady_clock::now() + 240s;
        do {
            result.status = test::WaitForExit(pid, watchPassword ? 0ms : 240s);
            if (watchPassword && result.status < 0) {
                result.passwordSeenInProcesses =
                    AnyProcessHolds(kPassword) || result.passwordSeenInProcesses;
                std::this_thread::sleep_for(20ms);
            }
        } while (result.status < 0 && std::chrono::steady_clock::now() < deadline);
        if (result.status < 0) {
            ::kill(pid, SIGKILL);
            test::WaitForExit(pid, 5s);
        }
        result.out = test::ReadFile(out);
        result.err = test::ReadFile(err);
        return result;
    }

    std::string Status() {
        const RunResult status = Run({"/status"});
        EXPECT_EQ(status.status, 0) << status.err;
        EXPECT_EQ(status.out.back(), '\n');
        EXPECT_EQ(status.out.find('\n'), status.out.size() - 1) << "one line";
        return status.out;
    }

    std::string InstallAnswers(bool withPassword) const {
        return "[Setup]\nSoftware=1\nMySQL=1\n" +
               (withPassword ? "Passwort=" + std::string(kPassword) + "\n" : std::string()) +
               "Optionen=0,1,2\nAlleBenutzer=0\nTeil2=1\n";
    }

    std::string Setup() const { return TAVOSETUP_BINARY; }
    std::string ProgramDir() const { return root_.At("opt/Tavo/"); }
    std::string ServerDir() const { return root_.At("opt/Tavo/MYSQL/"); }

    test::TempRoot root_;
    int port_ = 0;
};

// Every file below the root that holds text, but the product's login file, which holds the
// password by design, compressed and readable for its user alone, and the test's own answer
// files.
std::vector<std::string> FilesHolding(const std::string& root, const std::string& text,
                                      const std::string& loginFile) {
    std::vector<std::string> found;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file(ec) || it->path() == loginFile || it->path().extension() == ".ini")
            continue;
        if (test::ReadFile(it->path()).find(text) != std::string::npos) found.push_back(it->path());
    }
    return found;
}

TEST_F(Automation, StatusCheckResultAndNothingToDoFollowTheInstallation) {
    // Nothing installed.
    std::string status = Status();
    EXPECT_EQ(Field(status, "format"), "1");
    EXPECT_EQ(Field(Field(status, "product"), "installed"), "false") << status;
    EXPECT_EQ(Field(Field(status, "server"), "installed"), "false");
    EXPECT_EQ(Field(Field(Field(status, "server"), "service"), "registered"), "false");
    EXPECT_EQ(Field(Field(status, "data"), "folder"), "null");
    const std::vector<std::string> before = test::ProductFilesUnder(root_.path());
    {
        // While another setup runs (it holds the lock) the status is given all the same; any
        // other run gives way.
        const platform::LockAttempt running =
            platform::NamedLock::Acquire("tavosetup", platform::LockPlace::Private);
        ASSERT_TRUE(running.lock) << running.error;
        EXPECT_EQ(Run({"/status"}).out, status);
        const RunResult second = Run({"/silent", "/uninstall", "/check"});
        EXPECT_EQ(second.status, 1);
        EXPECT_NE(second.err.find("Das Setup läuft bereits."), std::string::npos) << second.err;
    }

    const std::string answers = Answers("install.ini", InstallAnswers(true));
    const RunResult check = Run({"/silent", "/check", "/answers:" + answers});
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    EXPECT_NE(check.out.find("Würde den Datenbankserver installieren in " + ServerDir()),
              std::string::npos)
        << check.out;
    EXPECT_NE(check.out.find("Würde das Programm installieren in " + ProgramDir()),
              std::string::npos);
    EXPECT_EQ(check.out.find("Protokoll: "), std::string::npos) << "a check writes no log";
    EXPECT_EQ(test::ProductFilesUnder(root_.path()), before);
    EXPECT_FALSE(test::MachineKeyExists(kProductKey));

    const std::string result = root_.At("answers/none.json");
    const RunResult none =
        Run({"/uninstall", "/silent", "/result:" + result, "/answers:" + answers});
    EXPECT_EQ(none.status, 4) << none.out << none.err;
    std::string json = test::ReadFile(result);
    EXPECT_EQ(Field(json, "status"), "4") << json;
    EXPECT_EQ(Field(json, "action"), "\"uninstall\"");
    EXPECT_EQ(Field(json, "changed"), "false");
    EXPECT_NE(Field(json, "messages").find("\"text\":\"Das Programm Zelvo Verbindomat"),
              std::string::npos)
        << json;
    EXPECT_EQ(fs::status(result).permissions(), fs::perms::owner_read | fs::perms::owner_write);

    // The installation, its answers from standard input, its log and its result where asked.
    const std::string log = root_.At("answers/install.log");
    const RunResult install = Run({"/silent", "/answers:-", "/log:" + log, "/result:" + result},
                                  InstallAnswers(true), true);
    ASSERT_EQ(install.status, 0) << install.out << install.err;
    EXPECT_FALSE(install.passwordSeenInProcesses);
    EXPECT_NE(install.out.find("Protokoll: " + log + "\n"), std::string::npos) << install.out;
    EXPECT_NE(test::ReadFile(log).find("Unbeaufsichtigter Lauf beendet mit 0"), std::string::npos);
    EXPECT_EQ(FilesHolding(root_.path(), kPassword, ProgramDir() + "Tavo.ini"),
              std::vector<std::string>());
    json = test::ReadFile(result);
    EXPECT_EQ(Field(json, "status"), "0") << json;
    EXPECT_EQ(Field(json, "changed"), "true");
    EXPECT_EQ(Field(json, "log"), "\"" + log + "\"");
    EXPECT_NE(json.find("{\"state\":\"ok\",\"text\":\"MySQL-Installation erfolgreich\"}"),
              std::string::npos)
        << json;
    EXPECT_EQ(fs::status(result).permissions(), fs::perms::owner_read | fs::perms::owner_write);

    status = Status();
    const std::string product = Field(status, "product");
    EXPECT_EQ(Field(product, "installed"), "true") << status;
    EXPECT_EQ(Field(product, "folder"), "\"" + MachineValue(kProductKey, "Pfad") + "\"");
    EXPECT_EQ(Field(product, "version"), Field(Field(status, "setup"), "version"));
    EXPECT_EQ(Field(product, "installationRunning"), "false");
    const std::string server = Field(status, "server");
    EXPECT_EQ(Field(server, "installed"), "true");
    EXPECT_EQ(Field(server, "folder"), "\"" + MachineValue(kServerKey, "Pfad") + "\"");
    EXPECT_EQ(Field(server, "port"), std::to_string(port_));
    EXPECT_EQ(Field(Field(server, "service"), "state"), "\"running\"") << status;
    const std::string data = Field(status, "data");
    EXPECT_EQ(Field(data, "folder"), "\"" + ServerDir() + "data/\"");
    EXPECT_EQ(Field(data, "holdsDatabases"), "true");
    EXPECT_EQ(Field(data, "kept"), "null");
    EXPECT_EQ(status.find(kPassword), std::string::npos);
    // Any user may ask, and learns the same but what only the data's owner may read.
    if (::geteuid() == 0) {
        const RunResult other = Run({"/status"}, {}, false, 65534);
        EXPECT_EQ(other.status, 0) << other.err;
        EXPECT_EQ(Field(other.out, "product"), product) << other.out;
        EXPECT_EQ(Field(other.out, "server"), server);
    }

    // The same again: nothing to do, with the wizard's text, its id the same in every run.
    std::string firstId;
    for (int round = 0; round < 2; ++round) {
        const RunResult same = Run({"/silent", "/answers:" + answers, "/result:" + result});
        EXPECT_EQ(same.status, 4) << same.out << same.err;
        EXPECT_NE(same.err.find("Diese Version von Zelvo Verbindomat ist bereits aktuell."),
                  std::string::npos);
        json = test::ReadFile(result);
        EXPECT_EQ(Field(json, "changed"), "false") << json;
        const std::string id = Field(Field(json, "messages"), "id");
        EXPECT_EQ(id.size(), 11u) << json;
        if (round == 0) firstId = id;
        EXPECT_EQ(id, firstId);
    }
    EXPECT_EQ(Run({"/silent", "/check", "/answers:" + answers}).status, 4);
    const RunResult running = Run({"/silent", "/startservice"});
    EXPECT_EQ(running.status, 4) << running.out << running.err;
    EXPECT_NE(running.out.find("Der Datenbankdienst läuft bereits"), std::string::npos);

    // An update cut off: the entry says so.
    SetMachineMark(kProductKey, "UpdateLaeuft", true);
    status = Status();
    EXPECT_EQ(Field(Field(status, "product"), "updateRunning"), "true") << status;
    SetMachineMark(kProductKey, "UpdateLaeuft", false);
    // An installation cut off: the entry is marked, the product counts as not installed.
    SetMachineMark(kProductKey, "InstallationLaeuft", true);
    status = Status();
    EXPECT_EQ(Field(Field(status, "product"), "installed"), "false") << status;
    EXPECT_EQ(Field(Field(status, "product"), "installationRunning"), "true");
    SetMachineMark(kProductKey, "InstallationLaeuft", false);

    // /check of the removal says what would go and removes nothing.
    const std::string keep = Answers("keep.ini", "[Setup]\nSoftware=1\nMySQL=1\nDaten=0\n");
    const RunResult checkRemoval = Run({"/uninstall", "/silent", "/check", "/answers:" + keep});
    EXPECT_EQ(checkRemoval.status, 0) << checkRemoval.out << checkRemoval.err;
    EXPECT_NE(checkRemoval.out.find("die Datenbanken blieben: " + ServerDir()), std::string::npos)
        << checkRemoval.out;
    EXPECT_TRUE(test::MachineKeyExists(kProductKey));
    EXPECT_TRUE(fs::exists(ServerDir() + "bin/mysqld"));
}

// A removal keeps the databases; their owner's account is gone (as after an older setup's
// removal), and the next installation with the same password takes them over.
TEST_F(Automation, KeptDatabasesWhoseAccountIsGoneAreTakenOverByTheNextInstallation) {
    if (::geteuid() != 0) GTEST_SKIP() << "only a setup run as root gives the data an account";
    const std::string answers = Answers("install.ini", InstallAnswers(true));
    ASSERT_EQ(Run({"/silent", "/answers:" + answers}).status, 0);
    std::set<std::string> databases;
    for (const auto& entry : fs::directory_iterator(ServerDir() + "data/wexa"))
        databases.insert(entry.path().filename());
    ASSERT_FALSE(databases.empty());

    const std::string keep = Answers("keep.ini", "[Setup]\nSoftware=1\nMySQL=1\nDaten=0\n");
    const RunResult removal = Run({"/uninstall", "/silent", "/answers:" + keep});
    ASSERT_EQ(removal.status, 0) << removal.out << removal.err;
    EXPECT_NE(removal.out.find("Das Dienstkonto nobody bleibt für die Datenbanken erhalten"),
              std::string::npos)
        << removal.out;
    std::string status = Status();
    EXPECT_EQ(Field(Field(status, "server"), "installed"), "false") << status;
    EXPECT_EQ(Field(Field(Field(status, "data"), "kept"), "account"), "\"nobody\"") << status;
    EXPECT_EQ(Field(Field(status, "data"), "holdsDatabases"), "true");

    // The account that owned them is gone, as a removal by an older setup or an administrator
    // left it: its uid, on record, owns the data and has no account any more.
    uid_t orphan = 3999000;
    while (::getpwuid(orphan)) ++orphan;
    {
        platform::Registry reg(platform::RegHive::LocalMachine);
        ASSERT_TRUE(reg.OpenKey("\\Software\\WEXA\\MySQL5\\BehalteneDaten", false));
        ASSERT_TRUE(reg.WriteInteger("Uid", static_cast<std::int32_t>(orphan)));
    }
    const std::string chown = "chown -R -h " + std::to_string(orphan) + ":" +
                              std::to_string(orphan) + " '" + ServerDir() + "data'";
    ASSERT_EQ(std::system(chown.c_str()), 0);
    const RunResult check = Run({"/silent", "/check", "/answers:" + answers});
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    EXPECT_NE(check.out.find("würden an das Dienstkonto nobody übergeben"), std::string::npos)
        << check.out;
    struct stat st {};
    ASSERT_EQ(::stat((ServerDir() + "data").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, orphan) << "a check changes nothing";

    const RunResult again = Run({"/silent", "/answers:" + answers});
    ASSERT_EQ(again.status, 0) << again.out << again.err;
    EXPECT_NE(again.out.find("ok      Vorhandene Datenbanken an das Dienstkonto nobody übergeben"),
              std::string::npos)
        << again.out;
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    for (const auto& entry : fs::recursive_directory_iterator(ServerDir() + "data")) {
        ASSERT_EQ(::lstat(entry.path().c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, nobody->pw_uid) << entry.path();
    }
    for (const std::string& name : databases)
        EXPECT_TRUE(fs::exists(ServerDir() + "data/wexa/" + name)) << name;
    status = Status();
    EXPECT_EQ(Field(Field(status, "data"), "kept"), "null") << status;

    // Another user's data folder is still refused.
    ASSERT_EQ(Run({"/uninstall", "/silent", "/answers:" + keep}).status, 0);
    const passwd* other = ::getpwnam("daemon");
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(std::system(("chown -R -h daemon '" + ServerDir() + "data'").c_str()), 0);
    const RunResult refused = Run({"/silent", "/answers:" + answers});
    EXPECT_EQ(refused.status, 1) << refused.out;
    EXPECT_NE(refused.out.find("gehört einem anderen Benutzer"), std::string::npos) << refused.out;
    ASSERT_EQ(::stat((ServerDir() + "data").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, other->pw_uid);
}

// A run that ended with minor faults is mended at the same version by a repair, which also
// registers and starts a service that was lost.
TEST_F(Automation, ARepairAtTheSameVersionMendsARunThatEndedWithMinorFaults) {
    // The desktop is a file: the desktop link cannot be made.
    const std::string desktop = root_.At("home/tester/Desktop");
    fs::create_directories(root_.At("home/tester"));
    test::WriteFile(desktop, "no folder");
    const std::string answers = Answers("install.ini", InstallAnswers(true));
    const RunResult first = Run({"/silent", "/answers:" + answers});
    ASSERT_EQ(first.status, 3) << first.out << first.err;
    EXPECT_EQ(Run({"/silent", "/answers:" + answers}).status, 4);

    fs::remove(desktop);
    // Meanwhile the server's service was lost: its process and its record are gone.
    for (const pid_t pid : test::ProcessesUnder(root_.path())) ::kill(pid, SIGKILL);
    for (int i = 0; i < 100 && !test::ProcessesUnder(root_.path()).empty(); ++i)
        std::this_thread::sleep_for(50ms);
    {
        platform::Registry reg(platform::RegHive::LocalMachine);
        ASSERT_TRUE(reg.DeleteKey("\\SYSTEM\\CurrentControlSet\\Services\\MySQL5"));
    }
    ASSERT_EQ(Field(Field(Field(Status(), "server"), "service"), "registered"), "false");
    const std::string repair = Answers("repair.ini", InstallAnswers(true) + "Reparieren=1\n");
    const RunResult mended = Run({"/silent", "/answers:" + repair});
    EXPECT_EQ(mended.status, 0) << mended.out << mended.err;
    EXPECT_NE(mended.out.find("Beginn der Reparatur"), std::string::npos) << mended.out;
    EXPECT_TRUE(fs::exists(desktop + "/Zelvo Verbindomat.desktop")) << mended.out;
    EXPECT_NE(test::ReadFile(ProgramDir() + "install.log").find(desktop), std::string::npos);
    const std::string status = Status();
    EXPECT_EQ(Field(Field(status, "product"), "installed"), "true") << status;
    EXPECT_EQ(Field(Field(Field(status, "server"), "service"), "state"), "\"running\"") << status;
}

// Runs started side by side in one folder never share a log; a log the caller names is a new
// file or the run is refused before anything is written.
TEST_F(Automation, LogNamesCarryMillisecondsAndTheProcessAndANamedLogIsNeverReused) {
    const std::string taken = root_.At("answers/taken.log");
    test::WriteFile(taken, "someone's");
    const RunResult refused = Run({"/silent", "/startservice", "/log:" + taken});
    EXPECT_EQ(refused.status, 2) << refused.err;
    EXPECT_NE(refused.err.find("Die Protokolldatei"), std::string::npos) << refused.err;
    EXPECT_EQ(test::ReadFile(taken), "someone's");
    EXPECT_EQ(Run({"/silent", "/check", "/log:relative.log"}).status, 2);
    const RunResult windowless = Run({"/check"});
    EXPECT_EQ(windowless.status, 2) << windowless.err;
    EXPECT_NE(windowless.err.find("/check gilt nur mit /silent"), std::string::npos);

    const RunResult run = Run({"/silent", "/startservice"});
    const size_t at = run.out.find("Protokoll: ");
    ASSERT_NE(at, std::string::npos) << run.out;
    const std::string name =
        fs::path(run.out.substr(at + 11, run.out.find('\n', at) - at - 11)).filename().string();
    // tavosetup_YYYY-MM-DD_HH_MM_SS_mmm_PID.log
    EXPECT_TRUE(std::regex_match(
        name, std::regex(R"(tavosetup_\d{4}-\d\d-\d\d_\d\d_\d\d_\d\d_\d{3}_\d+\.log)")))
        << name;
}

}  // namespace
}  // namespace tavo
