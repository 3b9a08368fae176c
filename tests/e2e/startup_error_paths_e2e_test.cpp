// The built setup's restart switches where they do not restart: "/secondrun" alone,
// "/uninstall" alone, and a temporary copy that cannot be started.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/child_process.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_root.h"

namespace tavo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class RestartSwitches : public testing::Test {
  protected:
    void SetUp() override {
        folder_ = root_.At("opt/setup/");
        fs::create_directories(folder_);
        program_ = folder_ + "tavosetup";
        fs::copy_file(TAVOSETUP_BINARY, program_);
        fs::create_directories(root_.At("tmp"));
    }

    // The logs of the setup's own folder and, where a removal logs, of its private temporary
    // folder, oldest first (their names carry the start time).
    std::string Log() const {
        std::vector<fs::path> logs;
        for (const std::string& folder :
             {folder_, root_.At("tmp/tavosetup-" + std::to_string(::geteuid()) + "/")}) {
            std::error_code ec;
            for (const auto& entry : fs::directory_iterator(folder, ec))
                if (entry.path().extension() == ".log") logs.push_back(entry.path());
        }
        std::sort(logs.begin(), logs.end(),
                  [](const fs::path& a, const fs::path& b) { return a.filename() < b.filename(); });
        std::string all;
        for (const auto& log : logs) all += test::ReadFile(log.string());
        return all;
    }

    // Runs the setup until its detection is done (or it ends), then ends it in order; the
    // log of this run.
    std::string RunToDetection(const std::vector<std::string>& args) {
        const size_t before = Log().size();
        test::WriteFile(root_.At("answers"), "0\n0\n0\n");
        pid_t pid = -1;
        {
            const test::ScopedEnv answers("TAVO_ANSWERS", root_.At("answers"));
            pid = test::StartProgram(program_, args);
        }
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (Log().find("< checkinstalliert", before) == std::string::npos &&
               test::WaitForExit(pid, 0ms) < 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(20ms);
        ::kill(pid, SIGTERM);
        if (test::WaitForExit(pid, 10s) < 0) {
            ::kill(pid, SIGKILL);
            test::WaitForExit(pid, 5s);
        }
        return Log().substr(before);
    }

    // The temporary folder the run's report names.
    static std::string TempDirOf(const std::string& log) {
        const std::string label = "Temp            ";
        const size_t at = log.find(label);
        if (at == std::string::npos) return {};
        const size_t end = log.find_first_of("\r\n", at);
        return log.substr(at + label.size(), end - at - label.size());
    }

    test::TempRoot root_;
    std::string folder_;
    std::string program_;
};

TEST_F(RestartSwitches, SecondrunAloneOrUninstallAloneRunInPlace) {
    for (const char* args : {"/secondrun", "/uninstall"}) {
        SCOPED_TRACE(args);
        const std::string log = RunToDetection({args});
        EXPECT_NE(log.find("< checkinstalliert"), std::string::npos) << log;
        EXPECT_EQ(log.find("StarteDateiP"), std::string::npos) << log;
        const std::string temp = TempDirOf(log);
        ASSERT_FALSE(temp.empty()) << log;
        EXPECT_FALSE(fs::exists(temp + "tavosetup")) << temp;
    }
}

TEST_F(RestartSwitches, ACopyThatCannotStartLeavesTheUninstallerInPlace) {
    const std::string temp = TempDirOf(RunToDetection({"/uninstall"}));
    ASSERT_FALSE(temp.empty());
    // A file held open for writing cannot be started ("text file busy"); the copy is
    // written into it in place.
    const std::string copy = temp + "tavosetup";
    const int busy = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0700);
    ASSERT_GE(busy, 0);
    const std::string log = RunToDetection({"/uninstall", "/secondrun"});
    ::close(busy);
    EXPECT_NE(log.find("StarteDateiP:" + copy), std::string::npos) << log;
    EXPECT_GT(fs::file_size(copy), 0u);                                   // the copy was written
    EXPECT_NE(log.find("< checkinstalliert"), std::string::npos) << log;  // and we went on
}

}  // namespace
}  // namespace tavo
