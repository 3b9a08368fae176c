// The built setup against the disk failing under it: a power cut (the root on an ext4 image
// whose file is copied while the run is frozen at a step line, then checked with e2fsck and
// used as the disk after the reboot), a disk that fills up during the installation, and a
// disk that turns read-only. Whatever happened, every file of ours that exists is named by a
// list whose entry exists, and the removal ends in a clean machine.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "platform/registry.h"
#include "tests/support/loopback_port.h"
#include "tests/support/root_inspection.h"
#include "tests/support/scratch_mount.h"
#include "tests/support/setup_runner.h"
#include "tests/support/temp_root.h"
#include "tests/support/uninstall_keys.h"

namespace tavo {
namespace {

using test::kProductKey;
using test::kServerKey;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr char kServerFolder[] = "opt/Tavo/MYSQL/";

// A machine whose root is a file system of the test's: the answer files and the disk image
// lie outside it, in a folder of the test alone.
class DiskMachine {
  public:
    DiskMachine() {
        // Not the root's own temporary folder (TMPDIR): the root's file system covers it.
        std::string pattern = "/var/tmp/tavo-disk-XXXXXX";
        outside_ = ::mkdtemp(pattern.data()) ? pattern : std::string();
        port_ = test::FreeLoopbackPort();
        WriteAnswers("install.ini",
                     "[Setup]\nSoftware=1\nMySQL=1\nPasswort=Geheim_2026x\nOptionen=0,1,2\n"
                     "AlleBenutzer=0\nTeil2=0\n");
        WriteAnswers("remove.ini", "[Setup]\nSoftware=1\nMySQL=1\nDaten=1\n");
    }
    ~DiskMachine() {
        StopProcesses();
        disk_.Unmount();
        std::error_code ec;
        // Only the folder made above, and only while it is the one made there.
        if (outside_.find("/tavo-disk-") != std::string::npos) fs::remove_all(outside_, ec);
    }

    // The root on an ext4 image or a tmpfs of the given size, with the folders a root has.
    bool OnImage(const std::string& size) {
        return Prepared(disk_.MountImage(Image(), Root(), size));
    }
    bool OnTmpfs(const std::string& size) { return Prepared(disk_.MountTmpfs(Root(), size)); }

    test::SetupRun Install(const test::StopAt& stopAt = {}) const {
        return Run({"/silent", "/answers:" + outside_ + "/install.ini"}, stopAt);
    }
    test::SetupRun Remove(const test::StopAt& stopAt = {}) const {
        return Run({"/uninstall", "/silent", "/answers:" + outside_ + "/remove.ini"}, stopAt);
    }

    // The disk as it would come back after a power cut at this moment: a copy of the image
    // (what the file system had handed to the device), repaired by e2fsck.
    void CopyDisk() const {
        ASSERT_TRUE(test::ScratchMount::Shell("cp --sparse=always '" + Image() + "' '" + Image() +
                                              ".cut'"));
    }
    // The reboot: every process of the old disk gone, the copy in its place.
    void Reboot() {
        StopProcesses();
        disk_.Unmount();
        // 0: clean, 1: errors repaired; anything else leaves a disk the test cannot use.
        const int checked =
            std::system(("e2fsck -fy '" + Image() + ".cut' >/dev/null 2>&1").c_str());
        ASSERT_TRUE(WIFEXITED(checked) && WEXITSTATUS(checked) <= 1) << checked;
        fs::rename(Image() + ".cut", Image());
        ASSERT_TRUE(disk_.MountImage(Image(), Root(), "0"));
    }

    std::vector<std::string> Files() const { return test::ProductFilesUnder(Root()); }
    const std::string& Root() const { return root_.path(); }
    test::ScratchMount& Disk() { return disk_; }

    void StopProcesses() const {
        for (const pid_t pid : test::ProcessesUnder(Root())) ::kill(pid, SIGKILL);
        for (int i = 0; i < 100 && !test::ProcessesUnder(Root()).empty(); ++i) ::usleep(20000);
    }

  private:
    std::string Image() const { return outside_ + "/disk.img"; }

    bool Prepared(bool mounted) const {
        if (!mounted) return false;
        fs::create_directories(root_.At("tmp"));
        fs::create_directories(root_.At("home/tester"));
        fs::permissions(root_.At("tmp"), fs::perms::all | fs::perms::sticky_bit);
        // The server's account must be able to enter the root to reach its folder.
        fs::permissions(Root(),
                        fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        return true;
    }

    void WriteAnswers(const std::string& name, const std::string& text) const {
        const std::string file = outside_ + "/" + name;
        test::WriteFile(file, text);
        ::chmod(file.c_str(), 0600);
    }

    test::SetupRun Run(const std::vector<std::string>& args, const test::StopAt& stopAt) const {
        return test::RunSetup(TAVOSETUP_BINARY, args,
                              {{"TAVO_SERVER_PORT", std::to_string(port_)},
                               // The waits end when reached; a loaded machine needs more.
                               {"TAVO_SERVICE_TIME_SCALE", "0.5"}},
                              outside_ + "/err.txt", stopAt);
    }

    test::TempRoot root_;
    std::string outside_;
    int port_ = 0;
    test::ScratchMount disk_;
};

// Nothing of ours without an entry that finds it: the server's files are claimed by its
// entry, every other file by the product's.
void ExpectNothingOrphaned(const std::vector<std::string>& files, const std::string& context) {
    const bool server = std::any_of(files.begin(), files.end(), [](const std::string& file) {
        return file.rfind(kServerFolder, 0) == 0;
    });
    const bool product = std::any_of(files.begin(), files.end(), [](const std::string& file) {
        return file.rfind(kServerFolder, 0) != 0;
    });
    if (server) EXPECT_TRUE(test::MachineKeyExists(kServerKey)) << context;
    if (product) EXPECT_TRUE(test::MachineKeyExists(kProductKey)) << context;
}

void ExpectClean(const DiskMachine& machine, const test::SetupRun& removal) {
    EXPECT_EQ(removal.status, 0) << removal.out << removal.err;
    EXPECT_EQ(machine.Files(), std::vector<std::string>{}) << removal.out;
    EXPECT_FALSE(test::MachineKeyExists(kProductKey));
    EXPECT_FALSE(test::MachineKeyExists(kServerKey));
    EXPECT_TRUE(test::ProcessesUnder(machine.Root()).empty());
}

struct Cut {
    const char* name;
    bool duringRemoval;
    const char* line;
    int occurrence;
};

class PowerCut : public testing::TestWithParam<Cut> {};

// The cut, then what a user does after the reboot: the removal, which finds everything and
// leaves a clean machine; then a new installation and its removal, which must both work on
// that disk.
TEST_P(PowerCut, LeavesNothingThatTheRemovalCannotFind) {
    const Cut cut = GetParam();
    DiskMachine machine;
    ASSERT_TRUE(machine.OnImage("700M"));
    if (cut.duringRemoval) {
        const test::SetupRun installed = machine.Install();
        ASSERT_EQ(installed.status, 0) << installed.out << installed.err;
        ::sync();
    }
    const test::StopAt at{cut.line, cut.occurrence, [&machine] { machine.CopyDisk(); }};
    const test::SetupRun cutRun = cut.duringRemoval ? machine.Remove(at) : machine.Install(at);
    ASSERT_TRUE(cutRun.stopped) << cutRun.out << cutRun.err;
    machine.Reboot();
    ExpectNothingOrphaned(machine.Files(), "nach dem Stromausfall");

    ExpectClean(machine, machine.Remove());

    const test::SetupRun again = machine.Install();
    EXPECT_EQ(again.status, 0) << again.out << again.err;
    ExpectClean(machine, machine.Remove());
}

INSTANTIATE_TEST_SUITE_P(
    Steps, PowerCut,
    testing::Values(Cut{"WhileTheServerIsUnpacked", false, "gespeichert: ", 60},
                    Cut{"WhileTheProgramIsWritten", false, "Speichern der Software in", 1},
                    Cut{"WhenTheProgramsListIsSaved", false, "install.log für Deinstallation", 1},
                    Cut{"DuringTheRemoval", true, " löschen", 40}),
    [](const testing::TestParamInfo<Cut>& info) { return std::string(info.param.name); });

// A disk that fills up while the server is unpacked (by someone else: the free space was
// checked at the start): the installation stops naming the full disk, and the removal, on the
// disk still full, takes everything of ours away again.
TEST(FullDisk, TheInstallationNamesItAndTheRemovalStillWorks) {
    DiskMachine machine;
    ASSERT_TRUE(machine.OnTmpfs("400M"));
    std::string filler;
    const test::SetupRun install = machine.Install(test::StopAt{
        "Entpacken der Dateien", 1, [&] { filler = test::FillUp(machine.Root() + "/tmp"); }, true});
    ASSERT_FALSE(filler.empty());
    EXPECT_EQ(install.status, 1) << install.out << install.err;
    EXPECT_NE(install.out.find("ist voll"), std::string::npos) << install.out;
    EXPECT_EQ(install.out.find("Installation erfolgreich"), std::string::npos) << install.out;
    ExpectNothingOrphaned(machine.Files(), install.out);
    const test::SetupRun removal = machine.Remove();
    fs::remove(filler);
    ExpectClean(machine, removal);
}

// A disk that turned read-only: the removal says so once, naming the file system, and
// changes nothing; once it is writable again the removal works.
TEST(ReadOnlyDisk, TheRemovalNamesTheFileSystemAndWaits) {
    DiskMachine machine;
    ASSERT_TRUE(machine.OnTmpfs("400M"));
    const test::SetupRun install = machine.Install();
    ASSERT_EQ(install.status, 0) << install.out << install.err;
    machine.StopProcesses();
    const std::vector<std::string> before = machine.Files();
    // A killed server lets go of its files a moment after it leaves the process list.
    bool readOnly = false;
    for (int i = 0; i < 100 && !(readOnly = machine.Disk().Remount(true)); ++i) ::usleep(50000);
    ASSERT_TRUE(readOnly);
    const test::SetupRun refused = machine.Remove();
    EXPECT_EQ(refused.status, 1) << refused.out << refused.err;
    EXPECT_NE((refused.out + refused.err).find("schreibgeschützt"), std::string::npos)
        << refused.out << refused.err;
    ASSERT_TRUE(machine.Disk().Remount(false));
    EXPECT_EQ(machine.Files(), before);
    ExpectClean(machine, machine.Remove());
}

}  // namespace
}  // namespace tavo
