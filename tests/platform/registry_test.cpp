/*
 * Tests Registry, a key and value store kept in a database file per hive under a TempRoot, by
 * driving it as callers do and reading results back through a second Registry or the raw file.
 * Keys are backslash paths made current by OpenKey, OpenKeyReadOnly or CreateKey, and later reads,
 * writes and listings act on that current key. Further tests check that a damaged or foreign file
 * is reported as Damaged and left byte for byte, that a full disk is reported as DiskFull, that
 * writers in four processes lose nothing, and that only root may write the machine hive.
 */
#include "platform/registry.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <gtest/gtest.h>

#include "platform/root.h"
#include "platform/sqlite_db.h"
#include "tests/support/temp_root.h"

namespace tavo::platform {
namespace {

template <typename Fn>
pid_t Spawn(Fn fn) {
    // Returns at once, without waiting, so several children can run together before ExitCodeOf
    // collects each one.
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(fn());
    return pid;
}

int ExitCodeOf(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by a signal yields -1, which matches no expected code.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Registry, KeysAndNamesCompareWithoutCaseAndKeepTheirFirstSpelling) {
    const test::TempRoot root;
    Registry reg(RegHive::LocalMachine);
    // existed starts true, so the false after the first CreateKey shows that the call set it.
    bool existed = true;
    ASSERT_TRUE(reg.CreateKey("\\Software\\Tavo", &existed));
    EXPECT_FALSE(existed);
    // Parts that differ only in case reuse the existing keys, so only Änderung is new, and the
    // lookup that follows shows case folding also covers Ä.
    ASSERT_TRUE(reg.CreateKey("\\SOFTWARE\\tavo\\Änderung", &existed));
    EXPECT_TRUE(reg.KeyExists("\\software\\TAVO\\ÄNDERUNG"));
    ASSERT_TRUE(reg.OpenKey("software\\TAVO", false));  // without the leading backslash too
    // The reported path keeps the first spelling and has no leading backslash, whatever spelling
    // OpenKey was given.
    EXPECT_EQ(reg.CurrentPath(), "Software\\Tavo");
    EXPECT_TRUE(reg.WriteString("InstallPfad", "/opt/tavo/"));
    // Writing under another case replaces the data but keeps the name's first spelling.
    EXPECT_TRUE(reg.WriteString("INSTALLPFAD", "/opt/Tavo/"));
    EXPECT_EQ(reg.GetValueNames(), std::vector<std::string>{"InstallPfad"});
    EXPECT_EQ(reg.ReadString("installpfad"), "/opt/Tavo/");
    EXPECT_EQ(reg.GetKeyNames(), std::vector<std::string>{"Änderung"});

    Registry other(RegHive::LocalMachine);
    // A second object on the same hive sees the keys the first one made.
    ASSERT_TRUE(other.CreateKey("\\software\\TAVO", &existed));
    EXPECT_TRUE(existed);
    ASSERT_TRUE(other.OpenKeyReadOnly("\\Software"));
    EXPECT_EQ(other.GetKeyNames(), std::vector<std::string>{"Tavo"});
}

TEST(Registry, KeepsStringsAndIntegersApart) {
    const test::TempRoot root;
    Registry reg(RegHive::CurrentUser);
    ASSERT_TRUE(reg.OpenKey("\\Control Panel\\Desktop", true));
    EXPECT_TRUE(reg.WriteInteger("CursorBlinkRate", -530));
    // The empty name is the key's default value.
    EXPECT_TRUE(reg.WriteString("", "default value"));
    EXPECT_EQ(reg.ReadInteger("cursorblinkrate"), -530);
    // A value read as the wrong type yields nothing rather than a converted value: -530 is no
    // string, and the default string is no integer.
    EXPECT_FALSE(reg.ReadString("CursorBlinkRate"));
    EXPECT_FALSE(reg.ReadInteger(""));
    EXPECT_EQ(reg.ReadString(""), "default value");
    EXPECT_EQ(reg.GetDataType("CursorBlinkRate"), RegValueType::Integer);
    EXPECT_TRUE(reg.DeleteValue("CURSORBLINKRATE"));
    EXPECT_FALSE(reg.ValueExists("CursorBlinkRate"));
    // Deleting a value that is already gone is reported as a failure.
    EXPECT_FALSE(reg.DeleteValue("CursorBlinkRate"));
    EXPECT_FALSE(reg.ReadString("missing"));
    // The user hive sits under the test user's home inside the root.
    EXPECT_EQ(RegistryFileFor(RegHive::CurrentUser),
              root.At("home/tester/.local/share/tavo/registry/user.db"));
}

TEST(Registry, DeletesAKeyWithItsSubtree) {
    const test::TempRoot root;
    Registry reg(RegHive::LocalMachine);
    ASSERT_TRUE(reg.OpenKey("\\A\\B\\C", true));
    ASSERT_TRUE(reg.WriteString("deep", "1"));
    ASSERT_TRUE(reg.OpenKey("\\A", false));
    ASSERT_TRUE(reg.WriteString("top", "1"));
    ASSERT_TRUE(reg.OpenKey("\\Keep", true));
    // Lowercase \a still names A, and deleting it removes B, C and their values too, while Keep
    // stays.
    EXPECT_TRUE(reg.DeleteKey("\\a"));
    EXPECT_FALSE(reg.KeyExists("\\A\\B\\C"));
    EXPECT_FALSE(reg.KeyExists("\\A"));
    EXPECT_TRUE(reg.KeyExists("\\Keep"));
    ASSERT_TRUE(reg.OpenKey("\\A\\B\\C", true));  // made anew: nothing of the old one is left
    EXPECT_TRUE(reg.GetValueNames().empty());
    EXPECT_FALSE(reg.DeleteKey("\\Nothing"));
    // The hive's top key cannot be deleted.
    EXPECT_FALSE(reg.DeleteKey("\\"));
}

TEST(Registry, DeletingAKeyNeedsItsName) {
    const test::TempRoot root;
    Registry reg(RegHive::LocalMachine);
    ASSERT_TRUE(reg.OpenKey("\\Software\\Tavo\\Sub", true));
    ASSERT_TRUE(reg.OpenKey("\\Software\\Tavo", false));
    // Paths that name no key (empty, only the top, or only separators) all fail with an error text
    // and leave both the subtree and the current key untouched.
    for (const char* path : {"", "\\", "\\\\"}) {
        EXPECT_FALSE(reg.DeleteKey(path)) << path;
        EXPECT_FALSE(reg.LastError().empty()) << path;
    }
    EXPECT_TRUE(reg.KeyExists("\\Software\\Tavo\\Sub"));
    EXPECT_EQ(reg.CurrentPath(), "Software\\Tavo");
    EXPECT_TRUE(reg.DeleteKey("Sub"));  // relative, by name
    EXPECT_FALSE(reg.KeyExists("\\Software\\Tavo\\Sub"));
}

// A damaged hive file is told apart, never read as empty and never changed.
TEST(Registry, ADamagedHiveIsReportedAndLeftAsItIs) {
    const struct {
        const char* what;
        // Each case writes the hive file in its own way and returns the bytes it left there, which
        // must be unchanged at the end.
        std::string (*make)(const std::string& file);
    } cases[] = {
        {"random bytes",
         [](const std::string& file) {
             std::string bytes;
             // A fixed pattern, the same on every run, so a failure repeats.
             for (int i = 0; i < 8192; ++i) bytes += static_cast<char>((i * 7919 + 13) % 251);
             test::WriteFile(file, bytes);
             return bytes;
         }},
        {"truncated",
         [](const std::string& file) {
             {
                 // A real hive is written and closed when this Registry leaves the scope, then cut
                 // to half its size.
                 Registry reg(RegHive::LocalMachine);
                 reg.OpenKey("\\Software\\Tavo", true);
                 for (int i = 0; i < 200; ++i)
                     reg.WriteString("v" + std::to_string(i), std::string(100, 'x'));
             }
             const std::string whole = test::ReadFile(file);
             test::WriteFile(file, whole.substr(0, whole.size() / 2));
             return whole.substr(0, whole.size() / 2);
         }},
        {"foreign table",
         [](const std::string& file) {
             // A valid database that holds none of the registry's tables.
             auto db = SqliteDb::Open(file, true, true);
             db->Exec(
                 "CREATE TABLE kunden(nr INTEGER, name TEXT); INSERT INTO kunden VALUES(1,'x')");
             db.reset();
             return test::ReadFile(file);
         }},
        {"own names, other columns",
         [](const std::string& file) {
             auto db = SqliteDb::Open(file, true, true);
             // Tables with the registry's names but other columns must not pass as a hive either.
             db->Exec("CREATE TABLE keys(a); CREATE TABLE vals(b)");
             db.reset();
             return test::ReadFile(file);
         }},
    };
    for (const auto& c : cases) {
        const test::TempRoot root;
        const std::string file = RegistryFileFor(RegHive::LocalMachine);
        // The hive's folder is created so that each case can write its file there.
        ASSERT_TRUE(MakeFolders(file.substr(0, file.rfind('/') + 1)));
        const std::string before = c.make(file);
        Registry reg(RegHive::LocalMachine);
        EXPECT_FALSE(reg.KeyExists("\\Software")) << c.what;
        EXPECT_EQ(reg.LastFailure(), RegFailure::Damaged) << c.what << ": " << reg.LastError();
        // Writes, reads and read-only opens all fail with Damaged, and the message names the file;
        // none of them may rewrite it, as the byte comparison below checks.
        EXPECT_FALSE(reg.OpenKey("\\Software\\Probe", true)) << c.what;
        EXPECT_EQ(reg.LastFailure(), RegFailure::Damaged) << c.what << ": " << reg.LastError();
        EXPECT_NE(reg.LastError().find(file), std::string::npos) << c.what;
        EXPECT_FALSE(reg.OpenKeyReadOnly("\\Software")) << c.what;
        EXPECT_EQ(test::ReadFile(file), before) << c.what;
    }
}

// A full disk: the write fails as such, and the hive keeps what it had.
TEST(Registry, AFullDiskIsToldApart) {
    const test::TempRoot root;
    const std::string folder = root.At("var/lib/tavo/registry");
    ASSERT_TRUE(MakeFolders(folder + "/"));
    // A 256k tmpfs gives a disk that fills quickly; mounting needs privileges, so without them the
    // test is skipped.
    if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=256k") != 0)
        GTEST_SKIP() << "cannot mount a small file system here";
    {
        Registry reg(RegHive::LocalMachine);
        ASSERT_TRUE(reg.OpenKey("\\Software\\Tavo", true));
        // This first write succeeds while space remains.
        ASSERT_TRUE(reg.WriteString("Pfad", "/opt/tavo/"));
    }
    const std::string file = RegistryFileFor(RegHive::LocalMachine);
    const std::string before = test::ReadFile(file);
    {
        // Fill what is left of the disk.
        FILE* filler = std::fopen((folder + "/filler").c_str(), "wb");
        ASSERT_NE(filler, nullptr);
        const std::string block(4096, 'f');
        // Blocks are written until one comes out short, at which point the file system is full.
        while (std::fwrite(block.data(), 1, block.size(), filler) == block.size()) {
        }
        std::fclose(filler);
    }
    Registry reg(RegHive::LocalMachine);
    ASSERT_TRUE(reg.OpenKey("\\Software\\Tavo", false));
    // 200000 bytes cannot fit on the full disk, so the write fails.
    EXPECT_FALSE(reg.WriteString("Gross", std::string(200000, 'x')));
    // The failure is reported as DiskFull, not Damaged, and both the file and the earlier value
    // stay as they were.
    EXPECT_EQ(reg.LastFailure(), RegFailure::DiskFull) << reg.LastError();
    EXPECT_EQ(test::ReadFile(file), before);
    EXPECT_EQ(reg.ReadString("Pfad"), "/opt/tavo/");
    ::umount2(folder.c_str(), MNT_DETACH);
}

TEST(Registry, WriteToAKeyDeletedMeanwhileFails) {
    const test::TempRoot root;
    Registry writer(RegHive::LocalMachine);
    ASSERT_TRUE(writer.OpenKey("\\Software\\Gone", true));
    Registry other(RegHive::LocalMachine);
    // other deletes the key that writer still has open.
    ASSERT_TRUE(other.DeleteKey("\\Software\\Gone"));
    // The write to the deleted key fails with an error text, and the key is not made again.
    EXPECT_FALSE(writer.WriteString("x", "y"));
    EXPECT_FALSE(writer.LastError().empty());
    EXPECT_FALSE(other.KeyExists("\\Software\\Gone"));
}

TEST(Registry, ClassesRootIsABranchOfTheMachineHive) {
    const test::TempRoot root;
    Registry classes(RegHive::ClassesRoot);
    ASSERT_TRUE(classes.OpenKey("\\http\\shell\\open\\command", true));
    ASSERT_TRUE(classes.WriteString("", "browser %1"));
    Registry machine(RegHive::LocalMachine);
    // The key made under ClassesRoot appears in the machine hive below Software\Classes, reached
    // here with another case.
    ASSERT_TRUE(machine.OpenKeyReadOnly("\\Software\\Classes\\HTTP\\Shell\\Open\\Command"));
    EXPECT_EQ(machine.ReadString(""), "browser %1");
    ASSERT_TRUE(classes.OpenKey("\\http", false));
    ASSERT_TRUE(classes.OpenKey("shell", false));  // relative to the open key
    // The listing shows the spelling the key was created with: open in lowercase.
    EXPECT_EQ(classes.GetKeyNames(), std::vector<std::string>{"open"});
}

TEST(Registry, FourProcessesWritingAtOnceLoseNothing) {
    const test::TempRoot root;
    constexpr int kEach = 1000;
    // Each writer returns a code: 1 to 3 name the step that failed, and 0 means all were done.
    const auto writer = [](const char* prefix) {
        return [prefix] {
            Registry reg(RegHive::LocalMachine);
            if (!reg.OpenKey("\\Software\\Shared", true)) return 1;
            for (int i = 0; i < kEach; ++i)
                if (!reg.WriteInteger(prefix + std::to_string(i), i)) return 2;
            if (!reg.CreateKey("\\Software\\Shared\\" + std::string(prefix) + "key")) return 3;
            return 0;
        };
    };
    const char* const prefixes[] = {"a", "b", "c", "d"};
    std::vector<pid_t> writers;
    // All four start before any is waited on, so their writes overlap.
    for (const char* prefix : prefixes) writers.push_back(Spawn(writer(prefix)));
    for (const pid_t pid : writers) EXPECT_EQ(ExitCodeOf(pid), 0);
    Registry reg(RegHive::LocalMachine);
    ASSERT_TRUE(reg.OpenKeyReadOnly("\\Software\\Shared"));
    // 4 times 1000 makes 4000 values, so none may be lost to a concurrent write.
    EXPECT_EQ(reg.GetValueNames().size(), 4u * kEach);
    for (const char* prefix : prefixes)
        for (int i = 0; i < kEach; ++i)
            ASSERT_EQ(reg.ReadInteger(prefix + std::to_string(i)), i) << prefix << i;
    // The four writers finish in any order, yet the listing is expected in name order.
    EXPECT_EQ(reg.GetKeyNames(), (std::vector<std::string>{"akey", "bkey", "ckey", "dkey"}));
}

TEST(Registry, MachineHiveIsWritableOnlyForRoot) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to take another user's identity";
    const test::TempRoot root;
    ::chmod(root.path().c_str(), 0755);
    {
        Registry reg(RegHive::LocalMachine);
        ASSERT_TRUE(reg.OpenKey("\\Software\\Tavo", true));
        ASSERT_TRUE(reg.WriteString("Pfad", "/opt/tavo/"));
    }
    const pid_t child = Spawn([] {
        // The child drops to another account, and 10 marks a failed switch.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) return 10;
        Registry reg(RegHive::LocalMachine);
        if (!reg.OpenKeyReadOnly("\\Software\\Tavo")) return 1;  // reading works
        if (reg.ReadString("Pfad") != "/opt/tavo/") return 2;
        if (reg.OpenKey("\\Software\\Tavo", false)) return 3;  // write access is refused
        if (reg.CreateKey("\\Software\\Other")) return 4;
        if (reg.WriteString("Pfad", "changed")) return 5;
        return 0;
    });
    EXPECT_EQ(ExitCodeOf(child), 0);
    // Back as root, the value is still the one root wrote.
    Registry reg(RegHive::LocalMachine);
    ASSERT_TRUE(reg.OpenKeyReadOnly("\\Software\\Tavo"));
    EXPECT_EQ(reg.ReadString("Pfad"), "/opt/tavo/");
}

}  // namespace
}  // namespace tavo::platform
