// The two back ends of the service manager: the supervisor for real, systemd through a
// recording stand-in for systemctl (no systemd runs here).
#include "platform/service_manager.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/process.h"
#include "platform/run_program.h"
#include "platform/service_record.h"
#include "platform/service_supervisor.h"
#include "platform/service_systemd.h"
#include "tests/services/service_tree.h"
#include "tests/support/temp_root.h"

namespace tavo::platform {
namespace {

using namespace std::chrono_literals;

class SupervisorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        tree_ = root_.At("srv/dienst/");
        program_ = test::PlaceServiceProgram(root_.path(), TAVO_SERVICE_DAEMON, tree_);
        report_ = tree_ + "data/report";
        ::chmod((tree_ + "data").c_str(), 0777);
    }
    void TearDown() override {
        if (const pid_t pid = test::ReportedPid(report_); pid > 0) ::kill(pid, SIGKILL);
    }
    ServiceConfig Config(const std::string& name, const std::string& extra = "") const {
        ServiceConfig config;
        config.name = name;
        config.displayName = name;
        config.commandLine = program_ + " --report " + report_ + extra;
        return config;
    }
    pid_t StartedPid(SupervisorServiceManager& manager, const std::string& name) {
        EXPECT_EQ(manager.Start(name, {}), 0);
        EXPECT_TRUE(test::WaitFor([&] { return test::ReportedPid(report_) > 0; }));
        return test::ReportedPid(report_);
    }

    test::TempRoot root_;
    std::string tree_, program_, report_;
};

TEST_F(SupervisorTest, KillsAServiceThatIgnoresTheStopOnlyAfterTheWaitHint) {
    SupervisorServiceManager manager;
    ASSERT_EQ(manager.Install(Config("Stur", " --ignore-term")), 0);
    const pid_t pid = StartedPid(manager, "Stur");
    ServiceStatus status;
    ASSERT_EQ(manager.Stop("Stur", status), 0);
    EXPECT_EQ(status.state, kServiceStopPending);
    EXPECT_EQ(status.waitHint, kStopWaitHintMs);
    // Within the wait hint (scaled to 200 ms here) it keeps running and stays stop-pending.
    ASSERT_EQ(manager.Query("Stur", status), 0);
    EXPECT_EQ(status.state, kServiceStopPending);
    EXPECT_TRUE(test::ProcessLives(pid));
    EXPECT_TRUE(test::WaitFor(
        [&] { return manager.Query("Stur", status) == 0 && status.state == kServiceStopped; }));
    EXPECT_FALSE(test::ProcessLives(pid));
    EXPECT_EQ(manager.Remove("Stur"), 0);
    EXPECT_EQ(manager.Exists("Stur"), kErrorDoesNotExist);
}

TEST_F(SupervisorTest, AServiceThatEndsAtOnceIsReportedStoppedWithoutAWaitHint) {
    SupervisorServiceManager manager;
    ASSERT_EQ(manager.Install(Config("Flink")), 0);
    const pid_t pid = StartedPid(manager, "Flink");
    ServiceStatus status;
    ASSERT_EQ(manager.Stop("Flink", status), 0);
    // Nothing is left to wait for: the caller gets no wait hint to sleep out.
    EXPECT_EQ(status.state, kServiceStopped);
    EXPECT_EQ(status.waitHint, 0u);
    EXPECT_FALSE(test::ProcessLives(pid));
    EXPECT_FALSE(std::filesystem::exists(ServicePidFile("Flink")));
    ASSERT_EQ(manager.Query("Flink", status), 0);
    EXPECT_EQ(status.state, kServiceStopped);
    EXPECT_EQ(manager.Stop("Flink", status), kErrorNotActive);
    EXPECT_EQ(manager.Remove("Flink"), 0);
}

TEST_F(SupervisorTest, NeverTakesAProcessThatReusedTheServicePidForTheService) {
    SupervisorServiceManager manager;
    ASSERT_EQ(manager.Install(Config("Wieder")), 0);
    const pid_t pid = StartedPid(manager, "Wieder");
    std::ifstream in(ServicePidFile("Wieder"));
    std::string servicePid, startTime;
    in >> servicePid >> startTime;
    ASSERT_EQ(servicePid, std::to_string(pid));
    ::kill(pid, SIGKILL);
    ASSERT_TRUE(test::WaitFor([&] { return !test::ProcessLives(pid); }));

    // Another process now holds a pid the file names, as after the pid was handed out again.
    const SpawnResult other = SpawnProgram("sleep", {"30"}, "", false);
    ASSERT_GT(other.pid, 0);
    std::ofstream(ServicePidFile("Wieder")) << other.pid << " " << startTime << " 0\n";
    ServiceStatus status;
    ASSERT_EQ(manager.Query("Wieder", status), 0);
    EXPECT_EQ(status.state, kServiceStopped);
    EXPECT_EQ(manager.Stop("Wieder", status), kErrorNotActive);
    EXPECT_TRUE(test::ProcessLives(other.pid)) << "the stranger must not be signalled";
    ::kill(other.pid, SIGKILL);
    EXPECT_EQ(manager.Remove("Wieder"), 0);
}

TEST_F(SupervisorTest, DeletesARunningServiceOnceItHasStopped) {
    SupervisorServiceManager manager;
    ASSERT_EQ(manager.Install(Config("Spaet")), 0);
    const pid_t pid = StartedPid(manager, "Spaet");
    EXPECT_EQ(manager.Remove("Spaet"), 0);
    EXPECT_EQ(manager.Exists("Spaet"), kErrorMarkedForDelete);
    EXPECT_EQ(manager.Install(Config("Spaet")), kErrorMarkedForDelete);
    EXPECT_EQ(manager.Remove("Spaet"), kErrorMarkedForDelete);
    ServiceStatus status;
    ASSERT_EQ(manager.Stop("Spaet", status), 0);
    ASSERT_TRUE(test::WaitFor([&] { return !test::ProcessLives(pid); }));
    EXPECT_EQ(manager.Exists("Spaet"), kErrorDoesNotExist);
    EXPECT_FALSE(ReadServiceRecord("Spaet").has_value());
}

TEST_F(SupervisorTest, KeepsTheRecordWhereTheDetectionReadsIt) {
    SupervisorServiceManager manager;
    ServiceConfig config = Config("Akte");
    config.autoStart = true;
    config.interactive = true;
    ASSERT_EQ(manager.Install(config), 0);
    EXPECT_EQ(manager.Install(config), kErrorExists);
    const auto record = ReadServiceRecord("Akte");
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->imagePath, config.commandLine);
    EXPECT_TRUE(record->autoStart);
    EXPECT_EQ(record->account, "");
    config.name = "a/b";
    EXPECT_EQ(manager.Install(config), kErrorInvalidName);
    EXPECT_EQ(manager.Start("Fremd", {}), kErrorDoesNotExist);
    EXPECT_EQ(manager.Remove("Fremd"), kErrorDoesNotExist);
}

// A systemctl that records its calls and remembers whether the unit was started.
class SystemdTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string bin = root_.At("bin");
        std::filesystem::create_directories(bin);
        std::filesystem::create_directories(root_.At("units"));
        log_ = root_.At("systemctl.log");
        const std::string state = root_.At("systemctl.state");
        std::ofstream(bin + "/systemctl")
            << "#!/bin/sh\n"
            << "echo \"$*\" >> '" << log_ << "'\n"
            << "case \"$1\" in\n"
            << "  start) echo active > '" << state << "' ;;\n"
            << "  stop) echo inactive > '" << state << "' ;;\n"
            << "  show) cat '" << state << "' 2>/dev/null || echo inactive ;;\n"
            << "esac\n";
        ::chmod((bin + "/systemctl").c_str(), 0755);
        const char* path = std::getenv("PATH");
        oldPath_ = path ? path : "";
        analyze_ = FindProgram("systemd-analyze");
        ::setenv("PATH", (bin + ":" + oldPath_).c_str(), 1);
    }
    void TearDown() override { ::setenv("PATH", oldPath_.c_str(), 1); }

    test::TempRoot root_;
    std::string log_, oldPath_, analyze_;
};

TEST_F(SystemdTest, WritesAUnitSystemdAcceptsAndDrivesItThroughSystemctl) {
    SystemdServiceManager manager(root_.At("units/"));
    ServiceConfig config;
    config.name = "MySQL5";
    config.displayName = "MySQL5";
    config.commandLine = "/bin/sleep 100%";
    config.autoStart = true;
    config.account = "nobody";
    config.notifiesReady = true;
    ASSERT_EQ(manager.Install(config), 0);
    EXPECT_EQ(manager.Install(config), kErrorExists);
    const std::string unitFile = manager.UnitFile("MySQL5");
    const std::string unit = test::ReadFile(unitFile);
    for (const char* line :
         {"Description=MySQL5\n", "Type=notify\n", "ExecStart=/bin/sleep 100%%\n", "User=nobody\n",
          "WantedBy=multi-user.target\n"})
        EXPECT_NE(unit.find(line), std::string::npos) << line << " missing in\n" << unit;
    ASSERT_TRUE(ReadServiceRecord("MySQL5").has_value());

    ServiceStatus status;
    EXPECT_EQ(manager.Start("MySQL5", {}), 0);
    EXPECT_EQ(manager.Query("MySQL5", status), 0);
    EXPECT_EQ(status.state, kServiceRunning);
    EXPECT_EQ(manager.Start("MySQL5", {}), kErrorAlreadyRunning);
    EXPECT_EQ(manager.Stop("MySQL5", status), 0);
    EXPECT_EQ(status.state, kServiceStopPending);
    EXPECT_EQ(manager.Stop("MySQL5", status), kErrorNotActive);

    manager.DescriptionChanged("MySQL5", "MySQL Datenbank für Zelvo Verbindomat - Setup");
    const std::string described = test::ReadFile(unitFile);
    EXPECT_NE(described.find("Description=MySQL Datenbank für Zelvo Verbindomat - Setup\n"),
              std::string::npos)
        << described;
    EXPECT_NE(described.find("Type=notify\n"), std::string::npos);
    if (!analyze_.empty()) {
        std::string output;
        EXPECT_EQ(RunProgram(analyze_, {"verify", unitFile}, &output), 0) << output;
    }

    EXPECT_EQ(manager.Remove("MySQL5"), 0);
    EXPECT_FALSE(std::filesystem::exists(unitFile));
    EXPECT_FALSE(ReadServiceRecord("MySQL5").has_value());
    EXPECT_EQ(manager.Remove("MySQL5"), kErrorDoesNotExist);

    const std::string show = "show --property=ActiveState --value MySQL5.service\n";
    EXPECT_EQ(test::ReadFile(log_), "daemon-reload\nenable MySQL5.service\n" + show +
                                        "start --no-block MySQL5.service\n" + show + show + show +
                                        "stop --no-block MySQL5.service\n" + show +
                                        "daemon-reload\ndisable MySQL5.service\ndaemon-reload\n");
}

}  // namespace
}  // namespace tavo::platform
