#include "foundation/machine_description.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/machine_info.h"
#include "tests/support/temp_root.h"

namespace tavo {
namespace {

class MachineDescription : public ::testing::Test {
  protected:
    void SetUp() override {
        test::ResetFoundationState();
        ForgetMachineDescription();
        std::filesystem::create_directories(root_.At("etc"));
    }
    void TearDown() override { ForgetMachineDescription(); }

    static std::string Kernel() {
        utsname info{};
        return ::uname(&info) == 0 ? info.release : "";
    }

    test::TempRoot root_;
};

TEST(OsReleaseValue, ReadsKeysWithAndWithoutQuotes) {
    const std::string content =
        "NAME=\"Debian GNU/Linux\"\nVERSION='12 (bookworm)'\nID=debian\n"
        "PRETTY_NAME_EXTRA=x\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nEMPTY=\n";
    const struct {
        const char* key;
        const char* value;
    } cases[] = {
        {"NAME", "Debian GNU/Linux"},
        {"VERSION", "12 (bookworm)"},
        {"ID", "debian"},
        {"PRETTY_NAME", "Debian GNU/Linux 12 (bookworm)"},  // not taken for PRETTY_NAME_EXTRA
        {"EMPTY", ""},
        {"MISSING", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::OsReleaseValue(content, c.key), c.value) << c.key;
}

TEST(CpuInfoValue, ReadsTheFirstFieldOfThatName) {
    const std::string content =
        "processor\t: 0\nmodel name\t: Intel(R) Xeon(R) CPU  @ 2.20GHz\ncpu MHz\t\t: 2199.998\n"
        "\nprocessor\t: 1\nmodel name\t: other\n";
    EXPECT_EQ(platform::CpuInfoValue(content, "model name"), "Intel(R) Xeon(R) CPU  @ 2.20GHz");
    EXPECT_EQ(platform::CpuInfoValue(content, "cpu MHz"), "2199.998");
    EXPECT_EQ(platform::CpuInfoValue(content, "processor"), "0");
    EXPECT_EQ(platform::CpuInfoValue(content, "model"), "");
}

TEST_F(MachineDescription, OsNameIsComputedOnceAndCached) {
    test::WriteFile(root_.At("etc/os-release"), "NAME=Testix\nPRETTY_NAME=\"Testix 7 (Probe)\"\n");
    const std::string first = OsName();
    EXPECT_EQ(first, "Testix 7 (Probe) Kernel " + Kernel());
    test::WriteFile(root_.At("etc/os-release"), "PRETTY_NAME=\"Anderes 8\"\n");
    EXPECT_EQ(OsName(), first);  // the platform is not asked again
    ForgetMachineDescription();
    EXPECT_EQ(OsName(), "Anderes 8 Kernel " + Kernel());
}

TEST_F(MachineDescription, OsNameFallsBackToNameAndVersionAndToLinux) {
    test::WriteFile(root_.At("etc/os-release"), "NAME=Testix\nVERSION=\"9 (Neu)\"\n");
    EXPECT_EQ(OsName(), "Testix 9 (Neu) Kernel " + Kernel());
    ForgetMachineDescription();
    std::filesystem::remove(root_.At("etc/os-release"));
    EXPECT_EQ(OsName(), "Linux Kernel " + Kernel());
}

TEST_F(MachineDescription, Is64BitWindowsFollowsTheVariable) {
    const char* given = std::getenv("ProgramW6432");
    const std::optional<std::string> old = given ? std::optional<std::string>(given) : std::nullopt;
    ::unsetenv("ProgramW6432");
    EXPECT_FALSE(Is64BitWindows());
    ::setenv("ProgramW6432", "C:\\Program Files", 1);
    EXPECT_TRUE(Is64BitWindows());
    ::setenv("ProgramW6432", "", 1);
    EXPECT_TRUE(Is64BitWindows());  // it exists, even empty
    ::unsetenv("ProgramW6432");
    EXPECT_FALSE(Is64BitWindows());
    if (old) ::setenv("ProgramW6432", old->c_str(), 1);
}

TEST_F(MachineDescription, ProcessorNameIsCleanedUp) {
    const std::string name = ProcessorName();
    ASSERT_FALSE(name.empty());
    EXPECT_EQ(name.find("Processor"), std::string::npos) << name;
    EXPECT_EQ(name.find("  "), std::string::npos) << name;
    EXPECT_NE(name.front(), ' ');
    EXPECT_NE(name.back(), ' ');
}

// The processors the kernel lists as online ("0-3,6"), counted from the list itself.
int OnlineFromSysfs() {
    std::string list = test::ReadFile("/sys/devices/system/cpu/online");
    int count = 0;
    for (size_t at = 0; at < list.size() && list[at] != '\n';) {
        const size_t end = list.find_first_of(",\n", at);
        const std::string part = list.substr(at, end - at);
        const size_t dash = part.find('-');
        count += dash == std::string::npos
                     ? 1
                     : std::stoi(part.substr(dash + 1)) - std::stoi(part.substr(0, dash)) + 1;
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return count;
}

TEST_F(MachineDescription, ProcessorCountAndClockRate) {
    const int online = OnlineFromSysfs();
    ASSERT_GT(online, 0);
    EXPECT_EQ(ProcessorCount(), online);
    const int mhz = ProcessorMHz(std::chrono::milliseconds(50));
    if (platform::HasTimeStampCounter() || platform::KernelCpuMHz() > 0) {
        EXPECT_GT(mhz, 100);
        EXPECT_LT(mhz, 20000);
    }
    const int measured = MeasuredProcessorMHz(std::chrono::milliseconds(20));
    EXPECT_GT(measured, 0);
    EXPECT_EQ(MeasuredProcessorMHz(std::chrono::milliseconds(20)), measured);
    // Where the kernel knows the clock, the reports take its figure instead of measuring.
    if (const auto kernel = platform::KernelCpuMHz(); kernel > 0) EXPECT_EQ(measured, kernel);
}

TEST_F(MachineDescription, MemoryFigures) {
    const std::uint64_t total = PhysicalMemory(true);
    const std::uint64_t available = PhysicalMemory(false);
    EXPECT_GT(total, 64u << 20);
    EXPECT_GT(available, 0u);
    EXPECT_LE(available, total);
}

TEST_F(MachineDescription, WorkingSetGrowsWithTouchedMemory) {
    const std::uint64_t before = WorkingSetSize();
    ASSERT_GT(before, 0u);
    std::vector<char> block(64u << 20, 1);
    const std::uint64_t after = WorkingSetSize();
    EXPECT_GE(after, before + (48u << 20)) << "block at " << static_cast<void*>(block.data());
}

TEST(SessionIdOfText, ReadsTheLoginSessionOrZero) {
    const struct {
        const char* text;
        std::uint32_t id;
    } cases[] = {
        {"3\n", 3},         {"4294967294", 4294967294u},
        {"4294967295", 0},  // the audit system's "no session"
        {"99999999999", 0}, {"", 0},
        {"12abc", 0},       {"-5", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::SessionIdOfText(c.text), c.id) << c.text;
}

}  // namespace
}  // namespace tavo
