// The built setup's start-up checks, run as a process under a private root with an answer
// file standing in for the user.
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "payload/payload_container.h"
#include "platform/named_lock.h"
#include "tests/support/child_process.h"
#include "tests/support/log_files.h"
#include "tests/support/process_alive.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_root.h"

namespace tavo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

class SetupChecks : public testing::Test {
  protected:
    void SetUp() override {
        folder_ = root_.At("opt/setup/");
        fs::create_directories(folder_);
        program_ = folder_ + "tavosetup";
        fs::copy_file(TAVOSETUP_BINARY, program_);
        fs::create_directories(root_.At("tmp"));
    }
    // Runs the setup with the answers given and waits for its end.
    int Run(const std::vector<std::string>& args, const std::string& answers) {
        test::WriteFile(root_.At("answers"), answers);
        const test::ScopedEnv env("TAVO_ANSWERS", root_.At("answers"));
        const pid_t pid = test::StartProgram(program_, args);
        const int code = test::WaitForExit(pid, 20s);
        if (code < 0) {
            ::kill(pid, SIGKILL);
            test::WaitForExit(pid, 5s);
        }
        return code;
    }

    // The setup's private temporary folder under the root.
    std::string TempDir() const {
        return root_.At("tmp/tavosetup-" + std::to_string(::geteuid()) + "/");
    }

    test::TempRoot root_;
    std::string folder_;
    std::string program_;
};

TEST_F(SetupChecks, AMachineHiveThatCannotBeWrittenEndsTheSetup) {
    // A file where the hive's folder belongs: the machine hive cannot be opened for writing.
    fs::create_directories(root_.At("var/lib/tavo"));
    test::WriteFile(root_.At("var/lib/tavo/registry"), "");
    EXPECT_EQ(Run({}, "0\n"), 1);
    const std::string log = test::LogOf(folder_);
    EXPECT_NE(log.find("Registry-Prüfung fehlgeschlagen: Registry-Ordner nicht angelegt: " +
                       root_.At("var/lib/tavo/registry/")),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Die Registry kann nicht geschrieben werden."), std::string::npos) << log;
    EXPECT_NE(log.find("Der Name ist bereits vergeben Ende."), std::string::npos) << log;
    EXPECT_EQ(log.find("wirklich abbrechen"), std::string::npos) << log;
    EXPECT_EQ(log.find("Version: "), std::string::npos) << log;
}

// A damaged machine hive, a foreign database in its place and a full disk: each stop says
// what failed, logs the store's reason, ends in order at once and leaves the file as it was.
TEST_F(SetupChecks, EachRegistryFaultHasItsOwnMessage) {
    const std::string folder = root_.At("var/lib/tavo/registry/");
    const std::string hive = folder + "machine.db";
    const struct {
        const char* what;
        std::string content;
        const char* message;
        const char* reason;
    } cases[] = {
        {"random bytes", std::string(4096, '\x5a') + "kein SQLite",
         "ist beschädigt oder gehört nicht zu diesem System", "Registry-Datei nicht lesbar"},
        {"truncated", "SQLite format 3" + std::string(1, '\0') + std::string(100, '\x01'),
         "ist beschädigt oder gehört nicht zu diesem System", "Registry-Datei"},
        {"foreign table", "", "ist beschädigt oder gehört nicht zu diesem System",
         "Registry-Datei enthält fremde Tabellen"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(root_.At("var"));
        for (const auto& entry : fs::directory_iterator(folder_))
            if (entry.path().extension() == ".log") fs::remove(entry.path());
        fs::create_directories(folder);
        if (c.content.empty()) {
            const std::string sql = "sqlite3 '" + hive + "' 'CREATE TABLE kunden(nr, name)'";
            ASSERT_EQ(std::system(sql.c_str()), 0);
        } else {
            test::WriteFile(hive, c.content);
        }
        const std::string before = test::ReadFile(hive);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(Run({}, "0\n"), 1);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
        const std::string log = test::LogOf(folder_);
        EXPECT_NE(log.find("Die Registry-Datei %a " + std::string(c.message)), std::string::npos)
            << log;
        EXPECT_NE(log.find("Registry-Prüfung fehlgeschlagen: " + std::string(c.reason)),
                  std::string::npos)
            << log;
        EXPECT_EQ(test::ReadFile(hive), before);
    }
}

TEST_F(SetupChecks, AFullDiskSaysSo) {
    const std::string folder = root_.At("var/lib/tavo/registry");
    fs::create_directories(folder);
    if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a small file system here";
    {
        FILE* filler = std::fopen((folder + "/filler").c_str(), "wb");
        ASSERT_NE(filler, nullptr);
        const std::string block(4096, 'f');
        while (std::fwrite(block.data(), 1, block.size(), filler) == block.size()) {
        }
        std::fclose(filler);
    }
    EXPECT_EQ(Run({}, "0\n"), 1);
    ::umount2(folder.c_str(), MNT_DETACH);
    const std::string log = test::LogOf(folder_);
    EXPECT_NE(log.find("Der Datenträger mit der Datei %a ist voll."), std::string::npos) << log;
    EXPECT_NE(log.find("Registry-Prüfung fehlgeschlagen: "), std::string::npos) << log;
}

// Whatever umask the setup is started under, what it creates has the mode it means.
TEST_F(SetupChecks, CreatedFoldersHaveTheirModesUnderAnyUmask) {
    test::WriteFile(root_.At("answers"), "");
    const test::ScopedEnv env("TAVO_ANSWERS", root_.At("answers"));
    const mode_t old = ::umask(0);
    const pid_t pid = test::StartProgram(program_);
    ::umask(old);
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (test::LogOf(folder_).find("< checkinstalliert") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    const auto modeOf = [](const std::string& path) {
        struct stat st {};
        return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0u;
    };
    EXPECT_EQ(modeOf(root_.At("run")), 0755u);
    EXPECT_EQ(modeOf(root_.At("run/tavo")), 0755u);
    EXPECT_EQ(modeOf(root_.At("run/tavo/tavo-tavosetup.lock")), 0644u);
    EXPECT_EQ(modeOf(root_.At("var/lib/tavo/registry")), 0755u);
    EXPECT_EQ(modeOf(root_.At("var/lib/tavo/registry/machine.db")), 0644u);
    for (const auto& entry : fs::directory_iterator(folder_))
        if (entry.path().extension() == ".log") EXPECT_EQ(modeOf(entry.path()), 0644u);
    ::kill(pid, SIGTERM);
    EXPECT_EQ(test::WaitForExit(pid, 10s), 0);
}

// The single-instance lock cannot be taken: a fatal stop with a German message on screen and
// on standard error, never a silent end as a "second start".
TEST_F(SetupChecks, ALockThatCannotBeTakenIsAFatalStop) {
    test::WriteFile(root_.At("run"), "no folder");  // the lock's folder cannot be made
    test::WriteFile(root_.At("answers"), "");
    const test::ScopedEnv answers("TAVO_ANSWERS", root_.At("answers"));
    const test::ScopedEnv debug("TAVO_DEBUG", "1");
    const std::string err = root_.At("stderr.txt");
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 2);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::execl(program_.c_str(), program_.c_str(), nullptr);
        ::_exit(127);
    }
    EXPECT_EQ(test::WaitForExit(pid, 20s), 1);
    const std::string text = test::ReadFile(err);
    EXPECT_NE(text.find("tavosetup: Die Sperre gegen einen zweiten Start des Programms kann "
                        "nicht angelegt werden."),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("MessageDLG: "), std::string::npos) << text;  // shown as a notice
    EXPECT_NE(text.find("Ende."), std::string::npos) << text;
}

TEST_F(SetupChecks, AnUnusableTemporaryFolderEndsTheSetup) {
    const test::ScopedEnv tmp("TMPDIR", root_.At("no-such-folder"));
    EXPECT_EQ(Run({}, "0\n"), 1);
    const std::string log = test::LogOf(folder_);
    EXPECT_NE(log.find("Fehler im temporären Verzeichnis " + root_.At("no-such-folder/") +
                       "tavosetup-" + std::to_string(::geteuid()) + "/: Schreibfehler Ende."),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("wirklich abbrechen"), std::string::npos) << log;
}

TEST_F(SetupChecks, ARunningProductIsAskedForUntilTheUserEnds) {
    const auto product = platform::NamedLock::TryAcquire("Tavo", platform::LockPlace::Shared);
    ASSERT_TRUE(product);
    EXPECT_EQ(Run({}, "0\n1\n"), 0);  // "wiederholen", then "beenden"
    const std::string log = test::LogOf(folder_);
    EXPECT_EQ(Count(log,
                    "Programme beenden:Bitte schliessen Sie das Programm %a, bevor Sie "
                    "das Setup fortführen."),
              2u)
        << log;
    EXPECT_EQ(log.find("Version: "), std::string::npos) << log;
    EXPECT_EQ(log.find("wirklich abbrechen"), std::string::npos) << log;
}

TEST_F(SetupChecks, WithoutObstaclesTheVersionIsProbedAndTheDetectionRuns) {
    const pid_t pid = [&] {
        test::WriteFile(root_.At("answers"), "");
        const test::ScopedEnv env("TAVO_ANSWERS", root_.At("answers"));
        return test::StartProgram(program_);
    }();
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (test::LogOf(folder_).find("< checkinstalliert") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    ::kill(pid, SIGTERM);
    EXPECT_EQ(test::WaitForExit(pid, 10s), 0);
    const std::string log = test::LogOf(folder_);
    // The signed setup runs, and says who signed it.
    const auto container = PayloadContainer::Open(program_);
    ASSERT_TRUE(container && container->Signature());
    EXPECT_NE(
        log.find("Signatur: " + FingerprintText(container->Signature()->fingerprint) + " gültig"),
        std::string::npos)
        << log;
    EXPECT_NE(log.find("Version: Zelvo Verbindomat 2"), std::string::npos) << log;
    EXPECT_NE(log.find("WexaTavo/WexaSarn:Nein/Nein"), std::string::npos) << log;
    EXPECT_FALSE(fs::exists(TempDir() + "Tavo"));  // the probe's file is gone again
    EXPECT_TRUE(fs::is_directory(TempDir()));
    EXPECT_EQ(fs::status(TempDir()).permissions(), fs::perms::owner_all);
}

TEST_F(SetupChecks, TheUninstallerRestartsFromATemporaryCopy) {
    // Links planted under the names the setup writes in its temporary folder are never
    // written through.
    fs::create_directories(TempDir());
    fs::permissions(TempDir(), fs::perms::owner_all, fs::perm_options::replace);
    test::WriteFile(root_.At("victim-probe"), "probe victim");
    test::WriteFile(root_.At("victim-copy"), "copy victim");
    fs::create_symlink(root_.At("victim-probe"), TempDir() + "test.txt");
    fs::create_symlink(root_.At("victim-copy"), TempDir() + "tavosetup");
    EXPECT_EQ(Run({"/uninstall", "/secondrun"}, ""), 0);
    EXPECT_EQ(test::ReadFile(root_.At("victim-probe")), "probe victim");
    EXPECT_EQ(test::ReadFile(root_.At("victim-copy")), "copy victim");
    const std::string copy = TempDir() + "tavosetup";
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(copy)));
    EXPECT_EQ(test::ReadFile(copy), test::ReadFile(TAVOSETUP_BINARY));
    // The copy runs with the same parameters plus " /secondrun", refuses to copy itself and
    // carries on as the uninstaller.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (test::LogOf(TempDir()).find("< checkinstalliert") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    const std::string copyLog = test::LogOf(TempDir());
    EXPECT_NE(copyLog.find("< checkinstalliert"), std::string::npos) << copyLog;
    // A removal logs into the temporary folder, the run that started the copy too: nothing
    // of it stays in the folder it may remove.
    EXPECT_EQ(test::LogOf(folder_), "");
    const std::string log = copyLog;
    const size_t start = log.find("StarteDateiP:" + copy);
    ASSERT_NE(start, std::string::npos) << log;
    EXPECT_NE(
        log.substr(start, log.find('\n', start) - start).find("/uninstall /secondrun /secondrun"),
        std::string::npos)
        << log;
    // End the copy in order, and wait for its end before the root goes.
    std::vector<pid_t> copies;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::error_code ec;
        if (fs::read_symlink(entry.path() / "exe", ec) == fs::path(copy)) {
            const pid_t pid = std::stoi(entry.path().filename().string());
            ::kill(pid, SIGTERM);
            copies.push_back(pid);
        }
    }
    // Nothing is installed here, so the copy says so and ends by itself, or it ends on SIGTERM.
    EXPECT_TRUE(!copies.empty() || copyLog.find("sind nicht installiert") != std::string::npos)
        << copyLog;
    const auto until = std::chrono::steady_clock::now() + 10s;
    for (const pid_t pid : copies) {
        while (test::ProcessLives(pid) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(20ms);
        EXPECT_FALSE(test::ProcessLives(pid)) << pid;
    }
}

// The tool's verdict on a file: its exit status and what it printed.
std::pair<int, std::string> ToolVerdict(const std::vector<std::string>& args) {
    std::string command = TAVOPACK_PATH;
    for (const std::string& arg : args) command += " '" + arg + "'";
    FILE* tool = ::popen((command + " 2>&1").c_str(), "r");
    if (!tool) return {-1, ""};
    std::string output;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, tool)) > 0;)
        output.append(buffer, n);
    const int status = ::pclose(tool);
    return {WEXITSTATUS(status), output};
}

std::string Damaged(const std::string& part) {
    return "Die Setup-Datei ist beschädigt (%a) und kann nicht verwendet werden.\r\nBitte laden "
           "Sie das Setup erneut herunter.|" +
           part + " Ende.";
}

// One flipped bit in any region of the signed setup: the start refuses it before the first
// page and before anything is written, and the tool names what is wrong.
TEST_F(SetupChecks, OneFlippedBitAnywhereStopsBeforeAnythingIsWritten) {
    const std::string good = test::ReadFile(TAVOSETUP_BINARY);
    const auto container = PayloadContainer::Open(TAVOSETUP_BINARY);
    ASSERT_TRUE(container);
    ASSERT_TRUE(container->Signature());
    const std::uint64_t start = container->ProgramSize();
    const std::uint64_t signature = good.size() - 32 - 104;
    const std::string signer = FingerprintText(container->Signature()->fingerprint);
    struct Case {
        std::string region;
        std::uint64_t at;
        std::string logged;  // the fatal message as the log keeps it
        std::string tool;    // what the tool says of it
    };
    // In the program, a byte the loader never reads (the section headers at the end of the
    // file), so that the damaged program still starts and finds the damage itself.
    std::vector<Case> cases{
        {"program", start - 1, Damaged("Programm"), "program\tdamaged\n"},
        {"digest record", start + 14, Damaged("Verzeichnis"), "payload directory or trailer"},
        {"signature block", signature + 3, Damaged("Verzeichnis"), "payload directory or trailer"},
        {"signer's fingerprint", signature + 8 + 31,
         "mit einem unbekannten Schlüssel (%a) signiert", "\tunknown key\n"},
        {"signature", signature + 40, "Die Signatur der Setup-Datei ist ungültig",
         "signature\t" + signer + "\tinvalid\n"},
        {"trailer's length", good.size() - 16, Damaged("Verzeichnis"),
         "payload directory or trailer"},
        {"trailer's version", good.size() - 4, Damaged("Verzeichnis"),
         "payload directory or trailer"},
    };
    for (const auto& entry : container->Entries())
        cases.push_back({entry.name, start + entry.offset + entry.size / 2, Damaged(entry.name),
                         entry.name + "\tdamaged\n"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.region);
        std::string bytes = good;
        bytes[c.at] ^= 0x01;
        fs::remove(program_);
        test::WriteFile(program_, bytes);
        fs::permissions(program_, fs::perms::owner_all);
        for (const auto& entry : fs::directory_iterator(folder_))
            if (entry.path().extension() == ".log") fs::remove(entry.path());
        EXPECT_EQ(Run({}, "0\n"), 1);
        const std::string log = test::LogOf(folder_);
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        EXPECT_EQ(log.find("Version: "), std::string::npos) << log;
        EXPECT_FALSE(fs::exists(root_.At("var/lib/tavo/registry/machine.db")));
        EXPECT_FALSE(fs::exists(TempDir() + "test.txt"));

        const auto [status, verdict] = ToolVerdict({"setup", "verify", program_});
        EXPECT_EQ(status, 1);
        EXPECT_NE(verdict.find(c.tool), std::string::npos) << verdict;
        EXPECT_LE(Count(verdict, "\tdamaged"), 1u) << verdict;  // that part alone
    }
}

// A setup signed anew with a key of someone else: whole, signed, and still refused.
TEST_F(SetupChecks, ASetupSignedWithAnotherKeyIsRefused) {
    ASSERT_EQ(ToolVerdict({"setup", "keygen", root_.At("other.pem"), root_.At("other.pub")}).first,
              0);
    ASSERT_EQ(ToolVerdict({"setup", "sign", program_, "--key", root_.At("other.pem")}).first, 0);
    const auto [status, verdict] = ToolVerdict({"setup", "verify", program_});
    EXPECT_EQ(status, 1);
    EXPECT_NE(verdict.find("\tunknown key\n"), std::string::npos) << verdict;
    EXPECT_EQ(ToolVerdict({"setup", "verify", program_, "--key", root_.At("other.pub")}).first, 0);

    EXPECT_EQ(Run({}, "0\n"), 1);
    const std::string log = test::LogOf(folder_);
    EXPECT_NE(log.find("Die Setup-Datei ist mit einem unbekannten Schlüssel (%a) signiert und kann "
                       "nicht verwendet werden."),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(" unbekannter Schlüssel"), std::string::npos) << log;  // the report
    EXPECT_EQ(log.find("Version: "), std::string::npos) << log;
    EXPECT_FALSE(fs::exists(root_.At("var/lib/tavo/registry/machine.db")));
}

// A build without a configured key runs an unsigned setup in the wizard and says so; an
// unattended run takes it only when its answer file allows it.
TEST_F(SetupChecks, AnUnsignedSetupRunsInTheWizardAndUnattendedOnlyWhenAllowed) {
    fs::remove(program_);
    ASSERT_EQ(
        ToolVerdict({"setup", "build", TAVOSETUP_PROGRAM_PART, TAVO_PAYLOAD_PARTS, program_}).first,
        0);
    const auto [status, verdict] = ToolVerdict({"setup", "verify", program_});
    EXPECT_EQ(status, 1);
    EXPECT_NE(verdict.find("signature\tnone\n"), std::string::npos) << verdict;

    const pid_t pid = [&] {
        test::WriteFile(root_.At("answers"), "");
        const test::ScopedEnv env("TAVO_ANSWERS", root_.At("answers"));
        return test::StartProgram(program_);
    }();
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (test::LogOf(folder_).find("< checkinstalliert") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    ::kill(pid, SIGTERM);
    EXPECT_EQ(test::WaitForExit(pid, 10s), 0);
    const std::string log = test::LogOf(folder_);
    EXPECT_NE(log.find("Signatur        nicht signiert"), std::string::npos) << log;
    EXPECT_NE(log.find("Signatur: nicht signiert"), std::string::npos) << log;
    EXPECT_NE(log.find("< checkinstalliert"), std::string::npos) << log;

    const std::string answers = root_.At("unattended.ini");
    test::WriteFile(answers, "[Setup]\n");
    ::chmod(answers.c_str(), 0600);
    const std::vector<std::string> removal{"/silent", "/uninstall", "/answers:" + answers};
    const pid_t refused = test::StartProgram(program_, removal);
    EXPECT_EQ(test::WaitForExit(refused, 20s), 1);
    EXPECT_NE(test::LogOf(TempDir()).find("Ein unbeaufsichtigter Lauf verwendet sie nur mit "
                                          "\"Unsigniert=1\" in der Antwortdatei."),
              std::string::npos)
        << test::LogOf(TempDir());

    test::WriteFile(answers, "[Setup]\nUnsigniert=1\n");
    const pid_t allowed = test::StartProgram(program_, removal);
    EXPECT_EQ(test::WaitForExit(allowed, 20s), 4);  // it ran, and found nothing to remove
    EXPECT_NE(test::LogOf(TempDir()).find("sind nicht installiert"), std::string::npos)
        << test::LogOf(TempDir());
}

TEST_F(SetupChecks, TheCarriedProgramIsReadFromTheRunningFileWhenItIsReplaced) {
    // While the setup asks for the running product again and again, its file is deleted
    // and a different one takes its name; the version probe must still find the carried
    // program of the file that was started.
    auto product = platform::NamedLock::TryAcquire("Tavo", platform::LockPlace::Shared);
    ASSERT_TRUE(product);
    std::string answers;
    for (int i = 0; i < 200000; ++i) answers += "0\n";
    test::WriteFile(root_.At("answers"), answers);
    const pid_t pid = [&] {
        const test::ScopedEnv env("TAVO_ANSWERS", root_.At("answers"));
        return test::StartProgram(program_);
    }();
    auto deadline = std::chrono::steady_clock::now() + 20s;
    while (test::LogOf(folder_).find("Programme beenden:") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    fs::remove(program_);
    test::WriteFile(program_, "another file under the setup's name");
    product.reset();
    deadline = std::chrono::steady_clock::now() + 20s;
    while (test::LogOf(folder_).find("< checkinstalliert") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    ::kill(pid, SIGTERM);
    EXPECT_EQ(test::WaitForExit(pid, 10s), 0);
    const std::string log = test::LogOf(folder_);
    EXPECT_NE(log.find("Version: Zelvo Verbindomat 2"), std::string::npos)
        << log.substr(log.size() > 3000 ? log.size() - 3000 : 0);
}

}  // namespace
}  // namespace tavo
