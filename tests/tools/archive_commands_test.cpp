// tavopack's archive commands, run as the separate program the build uses.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "tests/payload/lzh_samples.h"
#include "tests/support/temp_root.h"
#include "tests/tools/tavopack_run.h"

namespace tavo {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh TempRoot, and tavopack runs against that root. Every path is built with
// At, so nothing a test writes lands outside its own folder.
class ArchiveCommandsTest : public testing::Test {
  protected:
    test::TavopackResult Run(const std::vector<std::string>& args) {
        return test::RunTavopack(root_, args);
    }
    std::string At(const std::string& relative) const { return root_.At(relative); }
    // Parent folders are created first because the ofstream in WriteFile does not create them.
    void Put(const std::string& relative, const std::string& content) {
        fs::create_directories(fs::path(At(relative)).parent_path());
        test::WriteFile(At(relative), content);
    }

    // Every file below folder with its content, by relative path.
    std::map<std::string, std::string> Tree(const std::string& folder) const {
        // Keys are paths relative to folder, so two trees at different places compare equal when
        // names and contents match. Directories, including empty ones, are not represented.
        std::map<std::string, std::string> files;
        for (const auto& e : fs::recursive_directory_iterator(At(folder)))
            if (e.is_regular_file())
                files[fs::relative(e.path(), At(folder)).string()] =
                    test::ReadFile(e.path().string());
        return files;
    }

    test::TempRoot root_;
};

// Covers an empty file (func.MYD), a non-ASCII name, nested subfolders, and inputs of different
// sizes and kinds of content.
TEST_F(ArchiveCommandsTest, CreatesListsAndExtractsATree) {
    Put("tree/my.ini", "[mysqld]\n");
    Put("tree/COPYING", test::SampleText(30'000));
    Put("tree/bin/mysqld", test::SampleMixed(400'000));
    Put("tree/data/mysql/func.MYD", "");
    Put("tree/share/errmsg.txt", "Fehler");
    Put("tree/share/german/Größe.sys", test::SampleNoise(5'000));
    // This snapshot is the expected result for both the sizes in the listing and the extracted
    // tree.
    const auto files = Tree("tree");

    const auto create = Run({"archive", "create", At("tree"), At("server.arc")});
    ASSERT_EQ(create.exitCode, 0) << create.err;
    // A successful create prints nothing on either stream.
    EXPECT_EQ(create.out + create.err, "");

    const auto list = Run({"archive", "list", At("server.arc")});
    ASSERT_EQ(list.exitCode, 0) << list.err;
    // A folder's files in name order, then its subfolders.
    std::vector<std::string> names;
    std::size_t storedTotal = 0;
    std::istringstream lines(list.out);
    for (std::string line; std::getline(lines, line);) {
        // Each listing line is "original size TAB stored size TAB name". files.at throws for a
        // name the tree does not hold, so an unknown name fails the test.
        const auto tab1 = line.find('\t'), tab2 = line.find('\t', tab1 + 1);
        ASSERT_NE(tab2, std::string::npos) << line;
        const std::string name = line.substr(tab2 + 1);
        names.push_back(name);
        EXPECT_EQ(line.substr(0, tab1), std::to_string(files.at(name).size())) << line;
        storedTotal += std::stoul(line.substr(tab1 + 1, tab2 - tab1 - 1));
    }
    // Byte order puts COPYING before my.ini. The subfolders bin, data and share follow
    // depth-first.
    EXPECT_EQ(names,
              (std::vector<std::string>{"COPYING", "my.ini", "bin/mysqld", "data/mysql/func.MYD",
                                        "share/errmsg.txt", "share/german/Größe.sys"}));
    // The stored sizes add up to the archive's size on disk.
    EXPECT_EQ(storedTotal, fs::file_size(At("server.arc")));

    const auto extract = Run({"archive", "extract", At("server.arc"), At("out")});
    ASSERT_EQ(extract.exitCode, 0) << extract.err;
    EXPECT_EQ(Tree("out"), files);
}

// b already exists in out. a is extracted before the conflict and stays, while b keeps its old
// content and the run exits with 1.
TEST_F(ArchiveCommandsTest, ExtractNeverReplacesAnExistingFile) {
    Put("tree/a", "neu");
    Put("tree/b", "neu");
    ASSERT_EQ(Run({"archive", "create", At("tree"), At("a.arc")}).exitCode, 0);
    Put("out/b", "alt");
    const auto r = Run({"archive", "extract", At("a.arc"), At("out")});
    EXPECT_EQ(r.exitCode, 1);
    // The whole stderr line is fixed: the prefix, the full path and the text of the message.
    EXPECT_EQ(r.err, "tavopack: archive extract: Die Datei " + At("out/b") +
                         " existiert bereits. Benutzer hat abgebrochen.\n");
    EXPECT_EQ(test::ReadFile(At("out/a")), "neu");
    EXPECT_EQ(test::ReadFile(At("out/b")), "alt");
}

// Each case must exit with 1 and write exactly one stderr line that starts with "tavopack: archive
// <command>: " and contains the reason.
TEST_F(ArchiveCommandsTest, FailsWithAReasonAndLeavesNoArchive) {
    // A backslash is legal in a Linux file name but is refused as an archive entry name.
    Put("backslash/a\\b", "x");
    Put("codepage/Łódź", "x");
    Put("fine/a", "x");
    fs::create_directories(At("special"));
    // A FIFO is neither a regular file nor a folder, which triggers the no-regular-file case.
    ASSERT_EQ(::mkfifo(At("special/fifo").c_str(), 0600), 0);
    const struct {
        const char* label;
        std::vector<std::string> args;
        const char* reason;  // part of the one line on stderr
    } cases[] = {
        {"missing folder", {"archive", "create", At("missing"), At("o1.arc")}, "Verzeichnis fehlt"},
        {"backslash in a name",
         {"archive", "create", At("backslash"), At("o2.arc")},
         "Ungültiger Dateiname im Archiv: a\\b"},
        {"name outside the code page", {"archive", "create", At("codepage"), At("o3.arc")}, "Łódź"},
        {"no regular file",
         {"archive", "create", At("special"), At("o4.arc")},
         "Keine Datei und kein Verzeichnis"},
        {"unwritable output",
         {"archive", "create", At("fine"), At("no/dir/o5.arc")},
         "kann nicht geschrieben werden"},
        {"list of no archive", {"archive", "list", At("fine/a")}, "Fehler beim Entpacken (Kopf)"},
        {"list of a missing file", {"archive", "list", At("o6.arc")}, "kann nicht gelesen werden"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto r = Run(c.args);
        EXPECT_EQ(r.exitCode, 1);
        // rfind at position 0 returns 0 only when the stderr text starts with the prefix.
        EXPECT_EQ(r.err.rfind("tavopack: archive " + c.args[1] + ": ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    // The four failed creates leave no archive, not even a partial one. The o5 case is left out
    // because its parent folder does not exist.
    for (const char* out : {"o1.arc", "o2.arc", "o3.arc", "o4.arc"})
        EXPECT_FALSE(fs::exists(At(out))) << out;
    // No temporary file carrying the ".tavopack~" mark may remain directly in the root after the
    // failures.
    for (const auto& e : fs::directory_iterator(root_.path()))
        EXPECT_EQ(e.path().string().find(".tavopack~"), std::string::npos) << e.path();
}

TEST_F(ArchiveCommandsTest, ExtractRefusesAnEntryThatLeavesTheTarget) {
    Put("x", "boese");
    // block pack with --name writes an entry name containing "..\" that create itself would
    // refuse, so extract's check of entry names can be tested.
    ASSERT_EQ(Run({"block", "pack", At("x"), At("evil.arc"), "--name", "..\\x2"}).exitCode, 0);
    const auto r = Run({"archive", "extract", At("evil.arc"), At("out")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "tavopack: archive extract: Ungültiger Dateiname im Archiv: ..\\x2\n");
    // If the name were resolved as ../x2 relative to out, x2 would appear in the root.
    EXPECT_FALSE(fs::exists(At("x2")));
    // list refuses the same entry as well.
    EXPECT_EQ(Run({"archive", "list", At("evil.arc")}).exitCode, 1);
}

}  // namespace
}  // namespace tavo
