// The built setup's start-up checks, run as a process under a private root with an answer
// file standing in for the user.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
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
#include "tests/support/temp_root.h"

namespace tavo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Sets an environment variable for the scope and restores the old value.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

  private:
    const char* name_;
    std::optional<std::string> old_;
};

std::string LogOf(const std::string& folder) {
    std::string all;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.path().extension() == ".log") all += test::ReadFile(entry.path().string());
    return all;
}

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
        const ScopedEnv env("TAVO_ANSWERS", root_.At("answers"));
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
    EXPECT_EQ(Run({}, "0\n"), 0);
    const std::string log = LogOf(folder_);
    EXPECT_NE(log.find("Der Zugriff auf die Windows-Registry ist nicht erlaubt."),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Administratorrechte erforderlich. Ende."), std::string::npos) << log;
    EXPECT_EQ(log.find("wirklich abbrechen"), std::string::npos) << log;
    EXPECT_EQ(log.find("Version: "), std::string::npos) << log;
}

TEST_F(SetupChecks, AnUnusableTemporaryFolderEndsTheSetup) {
    const ScopedEnv tmp("TMPDIR", root_.At("no-such-folder"));
    EXPECT_EQ(Run({}, "0\n"), 0);
    const std::string log = LogOf(folder_);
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
    const std::string log = LogOf(folder_);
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
        const ScopedEnv env("TAVO_ANSWERS", root_.At("answers"));
        return test::StartProgram(program_);
    }();
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (LogOf(folder_).find("< checkinstalliert") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    ::kill(pid, SIGTERM);
    EXPECT_EQ(test::WaitForExit(pid, 10s), 0);
    const std::string log = LogOf(folder_);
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
    while (LogOf(TempDir()).find("< checkinstalliert") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    const std::string copyLog = LogOf(TempDir());
    EXPECT_NE(copyLog.find("< checkinstalliert"), std::string::npos) << copyLog;
    const std::string log = LogOf(folder_);
    const size_t start = log.find("StarteDateiP:" + copy);
    ASSERT_NE(start, std::string::npos) << log;
    EXPECT_NE(
        log.substr(start, log.find('\n', start) - start).find("/uninstall /secondrun /secondrun"),
        std::string::npos)
        << log;
    // End the copy in order, and wait for its end before the root goes.
    std::vector<std::string> copies;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::error_code ec;
        if (fs::read_symlink(entry.path() / "exe", ec) == fs::path(copy)) {
            ::kill(std::stoi(entry.path().filename().string()), SIGTERM);
            copies.push_back(entry.path().string());
        }
    }
    EXPECT_FALSE(copies.empty());
    const auto ended = [](const std::string& proc) {
        // Gone, or a zombie that is no longer running.
        const std::string stat = test::ReadFile(proc + "/stat");
        const size_t close = stat.rfind(')');
        return stat.empty() ||
               (close != std::string::npos && stat.size() > close + 2 && stat[close + 2] == 'Z');
    };
    const auto until = std::chrono::steady_clock::now() + 10s;
    for (const std::string& proc : copies) {
        while (!ended(proc) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(20ms);
        EXPECT_TRUE(ended(proc)) << proc;
    }
}

TEST_F(SetupChecks, ADamagedSetupFileStopsBeforeAnythingIsWritten) {
    const std::string good = test::ReadFile(TAVOSETUP_BINARY);
    const auto container = PayloadContainer::Open(TAVOSETUP_BINARY);
    ASSERT_TRUE(container);
    std::vector<std::pair<std::string, std::uint64_t>> parts{{"Programm", 4096}};
    for (const auto& entry : container->Entries())
        parts.emplace_back(entry.name, container->ProgramSize() + entry.offset + entry.size / 2);
    for (const auto& [part, at] : parts) {
        SCOPED_TRACE(part);
        std::string bytes = good;
        bytes[at] ^= 0x01;
        fs::remove(program_);
        test::WriteFile(program_, bytes);
        fs::permissions(program_, fs::perms::owner_all);
        for (const auto& entry : fs::directory_iterator(folder_))
            if (entry.path().extension() == ".log") fs::remove(entry.path());
        EXPECT_EQ(Run({}, "0\n"), 1);
        const std::string log = LogOf(folder_);
        EXPECT_NE(log.find("Die Setup-Datei ist beschädigt (%a) und kann nicht verwendet werden."
                           "\r\nBitte laden Sie das Setup erneut herunter.|" +
                           part + " Ende."),
                  std::string::npos)
            << log;
        EXPECT_EQ(log.find("Version: "), std::string::npos) << log;
        EXPECT_FALSE(fs::exists(root_.At("var/lib/tavo/registry/machine.db")));
        EXPECT_FALSE(fs::exists(TempDir() + "test.txt"));

        const pid_t verify = test::StartProgram(TAVOPACK_PATH, {"setup", "verify", program_});
        EXPECT_EQ(test::WaitForExit(verify, 20s), 1);
    }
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
        const ScopedEnv env("TAVO_ANSWERS", root_.At("answers"));
        return test::StartProgram(program_);
    }();
    auto deadline = std::chrono::steady_clock::now() + 20s;
    while (LogOf(folder_).find("Programme beenden:") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    fs::remove(program_);
    test::WriteFile(program_, "another file under the setup's name");
    product.reset();
    deadline = std::chrono::steady_clock::now() + 20s;
    while (LogOf(folder_).find("< checkinstalliert") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    ::kill(pid, SIGTERM);
    EXPECT_EQ(test::WaitForExit(pid, 10s), 0);
    const std::string log = LogOf(folder_);
    EXPECT_NE(log.find("Version: Zelvo Verbindomat 2"), std::string::npos)
        << log.substr(log.size() > 3000 ? log.size() - 3000 : 0);
}

}  // namespace
}  // namespace tavo
