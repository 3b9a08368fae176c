// The two back ends of the service manager: the supervisor for real, systemd through a
// recording stand-in for systemctl (tests/systemd runs the real one in a container).
#include "platform/service_manager.h"

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/process.h"
#include "platform/run_program.h"
#include "platform/service_account.h"
#include "platform/service_record.h"
#include "platform/service_supervisor.h"
#include "platform/service_systemd.h"
#include "platform/system_program.h"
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

// Field 22 of /proc/<pid>/stat: the start time in clock ticks since boot.
std::uint64_t StartTicks(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(in, text);
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string skip;
    for (int field = 3; field < 22; ++field) fields >> skip;
    std::uint64_t ticks = 0;
    fields >> ticks;
    return ticks;
}

// Waits until a process started now no longer carries the given start time: the boot clock,
// which the start times count in ticks, has left that tick.
void LeaveTick(std::uint64_t ticks) {
    const long perSecond = ::sysconf(_SC_CLK_TCK);
    const auto next = std::chrono::nanoseconds((ticks + 1) * (1'000'000'000 / perSecond));
    for (;;) {
        timespec now{};
        ::clock_gettime(CLOCK_BOOTTIME, &now);
        const auto left =
            next - (std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec));
        if (left <= 0ns) return;
        std::this_thread::sleep_for(left);
    }
}

std::string ThisBoot() {
    std::ifstream in("/proc/sys/kernel/random/boot_id");
    std::string id;
    in >> id;
    return id;
}

// A record whose pid now belongs to another process: handed out again in this boot (it
// started after the service, so later in ticks), or named by a record that outlived a reboot
// (then even its start time may match).
TEST_F(SupervisorTest, NeverTakesAProcessThatReusedTheServicePidForTheService) {
    SupervisorServiceManager manager;
    ASSERT_EQ(manager.Install(Config("Wieder")), 0);
    const pid_t pid = StartedPid(manager, "Wieder");
    std::ifstream in(ServicePidFile("Wieder"));
    pid_t recordedPid = 0;
    std::uint64_t serviceStart = 0;
    std::int64_t deadline = -1;
    std::string boot;
    in >> recordedPid >> serviceStart >> deadline >> boot;
    ASSERT_EQ(recordedPid, pid);
    ASSERT_EQ(serviceStart, StartTicks(pid));
    ASSERT_EQ(boot, ThisBoot());
    ::kill(pid, SIGKILL);
    ASSERT_TRUE(test::WaitFor([&] { return !test::ProcessLives(pid); }));

    // Pids go round before one is handed out again, so a process holding it started in a
    // later tick than the service; one of the same tick is no reuse that can happen.
    LeaveTick(serviceStart);
    const SpawnResult other = SpawnProgram("sleep", {"30"}, "", false);
    ASSERT_GT(other.pid, 0);
    const std::uint64_t otherStart = StartTicks(other.pid);
    ASSERT_GT(otherStart, serviceStart);
    std::string earlierBoot = ThisBoot();
    ASSERT_FALSE(earlierBoot.empty());
    earlierBoot[0] = earlierBoot[0] == '0' ? '1' : '0';
    const struct {
        const char* label;
        std::uint64_t start;
        std::string boot;
    } cases[] = {
        {"reused in this boot", serviceStart, ThisBoot()},
        {"recorded in an earlier boot", otherStart, earlierBoot},
        {"written by an older setup, without a boot id", serviceStart, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::ofstream(ServicePidFile("Wieder"))
            << other.pid << " " << c.start << " 0 " << c.boot << "\n";
        ServiceStatus status;
        ASSERT_EQ(manager.Query("Wieder", status), 0);
        EXPECT_EQ(status.state, kServiceStopped);
        EXPECT_EQ(manager.Stop("Wieder", status), kErrorNotActive);
        EXPECT_TRUE(test::ProcessLives(other.pid)) << "the stranger must not be signalled";
    }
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

// A descriptor the setup's caller handed it (a shell's "9>" pipe, which a script reads to its
// end) never reaches the service: the reader sees the end once the setup has closed its own
// copy, while the service runs on.
TEST_F(SupervisorTest, HandsTheServiceNoDescriptorOfTheCaller) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);  // inheritable, as the caller's is
    SupervisorServiceManager manager;
    ASSERT_EQ(manager.Install(Config("Erbe")), 0);
    const pid_t pid = StartedPid(manager, "Erbe");
    ::close(fds[1]);
    pollfd end{fds[0], POLLIN, 0};
    ASSERT_EQ(::poll(&end, 1, 5000), 1) << "the service still holds the caller's pipe";
    char byte = 0;
    EXPECT_EQ(::read(fds[0], &byte, 1), 0);
    ::close(fds[0]);
    EXPECT_TRUE(test::ProcessLives(pid));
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

// A systemctl that records its calls, remembers whether the unit was started and talks on
// standard error as the real one does.
class SystemdTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string bin = root_.At("bin");
        std::filesystem::create_directories(bin);
        std::filesystem::create_directories(root_.At("units"));
        log_ = root_.At("systemctl.log");
        const std::string state = root_.At("systemctl.state");
        systemctl_ = bin + "/systemctl";
        std::ofstream(systemctl_) << "#!/bin/sh\n"
                                  << "echo \"$*\" >> '" << log_ << "'\n"
                                  << "case \"$1\" in\n"
                                  << "  enable) echo \"Created symlink /x/$2 -> /y/$2.\" >&2 ;;\n"
                                  << "  disable) echo \"Removed /x/$2.\" >&2 ;;\n"
                                  << "  start) echo active > '" << state << "' ;;\n"
                                  << "  stop) echo inactive > '" << state << "' ;;\n"
                                  << "  show) cat '" << state
                                  << "' 2>/dev/null || echo inactive ;;\n"
                                  << "esac\n";
        ::chmod(systemctl_.c_str(), 0755);
        analyze_ = SystemProgram("systemd-analyze");
    }

    ServiceConfig Config() const {
        ServiceConfig config;
        config.name = "MySQL5";
        config.displayName = "MySQL5";
        config.commandLine = "/bin/sleep 100%";
        config.autoStart = true;
        config.account = "nobody";
        config.notifiesReady = true;
        return config;
    }

    test::TempRoot root_;
    std::string log_, systemctl_, analyze_;
};

TEST_F(SystemdTest, WritesAUnitSystemdAcceptsAndDrivesItThroughSystemctl) {
    SystemdServiceManager manager(root_.At("units/"), systemctl_);
    const ServiceConfig config = Config();
    ASSERT_EQ(manager.Install(config), 0);
    EXPECT_EQ(manager.Install(config), kErrorExists);
    const std::string unitFile = manager.UnitFile("MySQL5");
    const std::string unit = test::ReadFile(unitFile);
    for (const char* line :
         {"Description=MySQL5\n", "Type=notify\n", "ExecStart=/bin/sleep 100%%\n", "User=nobody\n",
          "Restart=on-abnormal\n", "WantedBy=multi-user.target\n"})
        EXPECT_NE(unit.find(line), std::string::npos) << line << " missing in\n" << unit;
    ASSERT_TRUE(ReadServiceRecord("MySQL5").has_value());
    // systemctl's words are kept for the log, never passed on to the caller's output.
    EXPECT_EQ(manager.TakeMessages(),
              "systemctl enable MySQL5.service: Created symlink /x/MySQL5.service -> "
              "/y/MySQL5.service.\n");
    EXPECT_EQ(manager.TakeMessages(), "");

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
    EXPECT_EQ(described, WithDescription(unit, "MySQL Datenbank für Zelvo Verbindomat - Setup"));
    EXPECT_NE(described.find("Description=MySQL Datenbank für Zelvo Verbindomat - Setup\n"),
              std::string::npos)
        << described;
    if (!analyze_.empty()) {
        std::string output;
        EXPECT_EQ(RunProgram(analyze_, {"verify", unitFile}, &output, &output), 0) << output;
    }

    EXPECT_EQ(manager.Remove("MySQL5"), 0);
    EXPECT_FALSE(std::filesystem::exists(unitFile));
    EXPECT_FALSE(ReadServiceRecord("MySQL5").has_value());
    EXPECT_EQ(manager.Remove("MySQL5"), kErrorDoesNotExist);
    EXPECT_NE(manager.TakeMessages().find("systemctl disable MySQL5.service: Removed "),
              std::string::npos);

    const std::string show = "show --property=ActiveState --value MySQL5.service\n";
    EXPECT_EQ(test::ReadFile(log_), "daemon-reload\nenable MySQL5.service\n" + show +
                                        "start --no-block MySQL5.service\n" + show + show + show +
                                        "stop --no-block MySQL5.service\n" + show +
                                        "daemon-reload\ndisable MySQL5.service\ndaemon-reload\n");
}

// The server may write its data folder alone; home folders and the temporary folder are
// taken from it unless it lives there.
TEST(ServiceUnitText, LimitsTheServerToItsDataFolder) {
    const struct {
        const char* program;
        std::string data;
        const char* protectHome;
        bool privateTmp;
    } cases[] = {
        {"/opt/Tavo/MYSQL/bin/mysqld", "/opt/Tavo/MYSQL/data/", "ProtectHome=true\n", true},
        {"/home/anna/Tavo/bin/mysqld", "/home/anna/Tavo/data/", "ProtectHome=read-only\n", true},
        {"/root/db/bin/mysqld", "/root/db/data/", "ProtectHome=read-only\n", true},
        {"/tmp/db/bin/mysqld", "/tmp/db/data/", "ProtectHome=true\n", false},
        {"\"/opt/Mein Tavo/bin/mysqld\"", "/opt/Mein Tavo/data/", "ProtectHome=true\n", true},
    };
    for (const auto& c : cases) {
        ServiceConfig config;
        config.name = "MySQL5";
        config.commandLine = std::string(c.program) + " --defaults-file=x";
        config.account = "tavo-db";
        config.ownedFolder = c.data;
        const std::string unit = ServiceUnitText(config, "Datenbank");
        for (const std::string& line :
             {std::string("ReadWritePaths=\"") + c.data + "\" \"-" +
                  c.data.substr(0, c.data.size() - 5) + "tmp/\" \"-" +
                  c.data.substr(0, c.data.size() - 5) + "files/\"\n",
              std::string(c.protectHome), std::string("ProtectSystem=full\n"),
              std::string("NoNewPrivileges=true\n"), std::string("PrivateDevices=true\n"),
              std::string("ProtectControlGroups=true\n"), std::string("TimeoutStopSec=900\n")})
            EXPECT_NE(unit.find(line), std::string::npos) << line << " missing in\n" << unit;
        EXPECT_EQ(unit.find("PrivateTmp=true\n") != std::string::npos, c.privateTmp) << unit;
    }
}

// Programs that root runs come from the system folders; one of the same name planted earlier
// in PATH is never run.
class PlantedOnPath : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string bin = root_.At("planted");
        std::filesystem::create_directories(bin);
        marker_ = root_.At("planted-ran");
        for (const char* name : {"systemctl", "useradd", "userdel"}) {
            const std::string file = bin + "/" + name;
            std::ofstream(file) << "#!/bin/sh\necho " << name << " >> '" << marker_ << "'\n";
            ::chmod(file.c_str(), 0755);
        }
        const char* path = std::getenv("PATH");
        oldPath_ = path ? path : "";
        ::setenv("PATH", (bin + ":" + oldPath_).c_str(), 1);
    }
    void TearDown() override { ::setenv("PATH", oldPath_.c_str(), 1); }

    test::TempRoot root_;
    std::string marker_, oldPath_;
};

TEST_F(PlantedOnPath, IsNeverRunForTheSystemsOwnProgram) {
    for (const char* name : {"systemctl", "useradd", "userdel"}) {
        ASSERT_EQ(FindProgram(name), root_.At("planted/") + name) << "the plant comes first";
        const std::string found = SystemProgram(name);
        EXPECT_TRUE(found.rfind("/usr/sbin/", 0) == 0 || found.rfind("/usr/bin/", 0) == 0 ||
                    found.rfind("/sbin/", 0) == 0 || found.rfind("/bin/", 0) == 0)
            << name << ": " << found;
    }
    EXPECT_EQ(SystemProgram("sh/../systemctl"), "");
    EXPECT_EQ(SystemProgram("kein-solches-programm"), "");

    // The callers. The real tools refuse what they are given here (no systemd runs, a name
    // useradd rejects), so nothing on the machine changes; userdel is run for real in the
    // container test (tests/systemd).
    SystemdServiceManager manager(root_.At("units/"));
    std::filesystem::create_directories(root_.At("units"));
    ServiceConfig config;
    config.name = "Gepflanzt";
    config.displayName = "Gepflanzt";
    config.commandLine = "/bin/true";
    manager.Install(config);
    manager.Remove("Gepflanzt");
    bool created = true;
    EXPECT_EQ(EnsureServiceAccount("kein gültiger Name!", created), kErrorNoSuchAccount);
    EXPECT_FALSE(created);
    EXPECT_FALSE(std::filesystem::exists(marker_)) << test::ReadFile(marker_);
}

}  // namespace
}  // namespace tavo::platform
