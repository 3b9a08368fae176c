/*
 * Checks how TIniFile2 edits an INI file on disk. The tests cover where WriteString and
 * WriteInteger place a key, how line breaks, zero bytes and empty files are normalised, how
 * compressed files round-trip through PackStream and UnpackStream, and how failed saves, read-only
 * files and empty keys are reported. Most tests write through a TIniFile2 whose scope ends before
 * the file is read, because its destruction saves pending edits. UpdateFile saves on request, and
 * Modified reads false afterwards, even when the save failed.
 */
#include "services/ini_file2.h"

#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "foundation/app_info.h"
#include "foundation/dialogs.h"
#include "foundation/stream.h"
#include "payload/block_stream.h"
#include "tests/support/scripted_prompts.h"
#include "tests/support/temp_root.h"

namespace tavo {
namespace {

namespace fs = std::filesystem;

// A small file with a commented key, a key written with blanks around '=', a line without '=' and
// a blank line before each following section, all in CR LF.
constexpr const char* kMyIni =
    "[client]\r\n"
    "port=3306\r\n"
    "\r\n"
    "[mysqld]\r\n"
    "#basedir=C:/alt/\r\n"
    "datadir=C:/old/\r\n"
    "Port = 3306\r\n"
    "\r\n"
    "[mysqldump]\r\n"
    "quick\r\n";

class IniFile2 : public testing::Test {
  protected:
    void SetUp() override { test::ResetFoundationState(); }
    std::string Path(const std::string& name = "my.ini") const { return root_.At(name); }
    std::string Log() const { return AppInfo.LogBuffer.value_or(""); }

    // Writes one key into a file of the given text and gives the file back.
    std::string Edit(const std::string& text, const std::string& section, const std::string& key,
                     const std::string& value) {
        test::WriteFile(Path(), text);
        {
            // The inner scope ends the object before the file is read back, so the read sees what
            // its destruction saved.
            TIniFile2 ini(Path());
            ini.WriteString(section, key, value);
        }
        return test::ReadFile(Path());
    }

    // Uses EXPECT rather than ASSERT because gtest's ASSERT can only return from functions that
    // return void.
    static std::string Packed(const std::string& text) {
        TMemoryStream source(text);
        TMemoryStream block;
        EXPECT_TRUE(PackStream(source, block, false, "", 0));
        return std::string(block.View());
    }
    static std::string Unpacked(const std::string& bytes) {
        TMemoryStream source(bytes);
        TMemoryStream text;
        EXPECT_TRUE(UnpackStream(source, text, false));
        return std::string(text.View());
    }

    test::TempRoot root_;
};

// Section names match regardless of case, and keys match regardless of case but only when spelled
// exactly up to '='. A new key goes after the section's last line but before the blank line that
// separates it from the next section. An unknown section is appended after one blank line.
TEST_F(IniFile2, WritesKeysAsItSeesSectionsAndKeys) {
    const struct {
        const char* what;
        const char* section;
        const char* key;
        const char* value;
        std::string expected;
    } cases[] = {
        {"replaced in place, the rest unchanged", "MySQLd", "datadir", "/opt/db/data/",
         "[client]\r\nport=3306\r\n\r\n[mysqld]\r\n#basedir=C:/alt/\r\ndatadir=/opt/db/data/\r\n"
         "Port = 3306\r\n\r\n[mysqldump]\r\nquick\r\n"},
        {"blanks before '=' never match; new keys go before the blank separator", "mysqld", "port",
         "3307",
         "[client]\r\nport=3306\r\n\r\n[mysqld]\r\n#basedir=C:/alt/\r\ndatadir=C:/old/\r\n"
         "Port = 3306\r\nport=3307\r\n\r\n[mysqldump]\r\nquick\r\n"},
        {"comments are no keys", "mysqld", "basedir", "/opt/db/",
         "[client]\r\nport=3306\r\n\r\n[mysqld]\r\n#basedir=C:/alt/\r\ndatadir=C:/old/\r\n"
         "Port = 3306\r\nbasedir=/opt/db/\r\n\r\n[mysqldump]\r\nquick\r\n"},
        {"in the last section at the very end", "MYSQLDUMP", "max_allowed_packet", "16M",
         "[client]\r\nport=3306\r\n\r\n[mysqld]\r\n#basedir=C:/alt/\r\ndatadir=C:/old/\r\n"
         "Port = 3306\r\n\r\n[mysqldump]\r\nquick\r\nmax_allowed_packet=16M\r\n"},
        {"a new section after a blank line", "Info", "Host", "server1",
         std::string(kMyIni) + "\r\n[Info]\r\nHost=server1\r\n"},
        {"the key as the caller spells it, the value as given", "client", "PORT", " a = b ",
         "[client]\r\nPORT= a = b \r\n\r\n[mysqld]\r\n#basedir=C:/alt/\r\ndatadir=C:/old/\r\n"
         "Port = 3306\r\n\r\n[mysqldump]\r\nquick\r\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Edit(kMyIni, c.section, c.key, c.value), c.expected) << c.what;
}

TEST_F(IniFile2, EdgesOfTheLayout) {
    // The explicit length 18 keeps the zero byte and the junk after it in the std::string, which a
    // plain literal would cut off at the zero.
    const struct {
        const char* what;
        std::string text;
        const char* section;
        const char* key;
        std::string expected;
    } cases[] = {
        {"a header with a trailing blank is not found", "[mysqld] \r\nport=1\r\n", "MySQLd", "port",
         "[mysqld] \r\nport=1\r\n\r\n[MySQLd]\r\nport=2\r\n"},
        {"a file ending in a blank line gets no second one", "[a]\r\nx=1\r\n\r\n", "b", "port",
         "[a]\r\nx=1\r\n\r\n[b]\r\nport=2\r\n"},
        {"the last section's key lands after a blank last line", "[a]\r\nx=1\r\n\r\n", "a", "port",
         "[a]\r\nx=1\r\n\r\nport=2\r\n"},
        {"LF and CR lines become CR LF lines, a missing last break is added", "[a]\nx=1\rport=1",
         "a", "port", "[a]\r\nx=1\r\nport=2\r\n"},
        {"a zero byte ends the text", std::string("[a]\r\nport=1\r\n\0junk", 18), "a", "port",
         "[a]\r\nport=2\r\n"},
        {"an empty file", "", "a", "port", "[a]\r\nport=2\r\n"},
        {"only the first of two equal keys", "[a]\r\nport=1\r\nport=1\r\n", "A", "Port",
         "[a]\r\nPort=2\r\nport=1\r\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Edit(c.text, c.section, c.key, "2"), c.expected) << c.what;
}

// Two writes of one new key in one session change the same line, so only 16M remains.
// -12345678901, beyond 32-bit range, is written in full, and UpdateFile saves, clears Modified and
// logs the path.
TEST_F(IniFile2, TheSameKeyTwiceChangesTheSameLine) {
    test::WriteFile(Path(), kMyIni);
    TIniFile2 ini(Path());
    ini.WriteString("mysqld", "key_buffer", "8M");
    ini.WriteString("mysqld", "key_buffer", "16M");
    ini.WriteInteger("mysqld", "port", -12345678901);
    ASSERT_TRUE(ini.UpdateFile());
    EXPECT_FALSE(ini.Modified());
    EXPECT_EQ(test::ReadFile(Path()),
              "[client]\r\nport=3306\r\n\r\n[mysqld]\r\n#basedir=C:/alt/\r\ndatadir=C:/old/\r\n"
              "Port = 3306\r\nkey_buffer=16M\r\nport=-12345678901\r\n\r\n[mysqldump]\r\nquick\r\n");
    EXPECT_NE(Log().find("tinifile2.saved: " + Path()), std::string::npos);
}

// A bare packed block and one preceded by the upper-case ZAR marker both load as compressed. The
// save writes only the bare block, which begins with the lower-case letters, holding the edited
// three lines.
TEST_F(IniFile2, CompressedFilesAreReadAndWrittenAsOneBlock) {
    const std::string text = "[Info]\r\nHost=alt\r\nPort=3306\r\n";
    for (const std::string& stored : {Packed(text), "ZAR" + Packed(text)}) {
        test::WriteFile(Path("Tavo.ini"), stored);
        {
            TIniFile2 ini(Path("Tavo.ini"));
            EXPECT_TRUE(ini.Compressed);
            EXPECT_EQ(ini.Lines().size(), 3u);
            ini.WriteString("Info", "Host", "server1");
        }
        const std::string saved = test::ReadFile(Path("Tavo.ini"));
        ASSERT_EQ(saved.substr(0, 3), "zar");  // the plain block, without the marker
        EXPECT_EQ(Unpacked(saved), "[Info]\r\nHost=server1\r\nPort=3306\r\n");
    }

    // A new file asked to be compressed.
    {
        // Setting Compressed on a file that does not exist yet makes the save at destruction write
        // a packed block.
        TIniFile2 ini(Path("neu.ini"));
        ini.Compressed = true;
        ini.WriteInteger("Info", "Port", 3307);
    }
    EXPECT_EQ(Unpacked(test::ReadFile(Path("neu.ini"))), "[Info]\r\nPort=3307\r\n");
}

TEST_F(IniFile2, ACompressedFileThatDoesNotUnpackIsLoggedAndKept) {
    // The first 40 bytes of a packed block do not unpack, so the edit cannot be saved, UpdateFile
    // returns false and the damaged bytes stay as they were.
    const std::string damaged = Packed("[Info]\r\nHost=alt\r\n").substr(0, 40);
    test::WriteFile(Path("Tavo.ini"), damaged);
    {
        TIniFile2 ini(Path("Tavo.ini"));
        ini.WriteString("Info", "Host", "neu");
        EXPECT_FALSE(ini.UpdateFile());
    }
    EXPECT_EQ(test::ReadFile(Path("Tavo.ini")), damaged);
    EXPECT_NE(Log().find("tinifile2: " + Path("Tavo.ini") + " lässt sich nicht entpacken"),
              std::string::npos)
        << Log();
}

// A folder that does not exist fails the save without any question, Modified still reads false
// afterwards, and the folder is not created.
TEST_F(IniFile2, WriteErrorsAreSilentAndKeepTheOldFile) {
    test::ScriptedPrompts prompts;  // nothing may be asked
    {
        TIniFile2 ini(Path("fehlt/my.ini"));
        ini.WriteString("mysqld", "port", "1");
        EXPECT_FALSE(ini.UpdateFile());
        EXPECT_FALSE(ini.Modified());
    }
    EXPECT_FALSE(fs::exists(Path("fehlt")));

    // A save cut off before the new file replaces the old one.
    test::WriteFile(Path(), kMyIni);
    TIniFile2 ini(Path());
    // ReplaceFile puts the new file in place of the old. When it fails, the original bytes must
    // stay, no leftover name starting with .tavo may remain in the folder, and no saved line may
    // be logged.
    ini.ReplaceFile = [](const std::string&, const std::string&) { return false; };
    ini.WriteString("mysqld", "datadir", "/neu/");
    EXPECT_FALSE(ini.UpdateFile());
    EXPECT_EQ(test::ReadFile(Path()), kMyIni);
    for (const auto& entry : fs::directory_iterator(root_.path()))
        EXPECT_FALSE(entry.path().filename().string().starts_with(".tavo")) << entry.path();
    EXPECT_EQ(Log().find("tinifile2.saved"), std::string::npos);
}

// Mode 0444 makes the file unwritable; the one prompt allowed is a notice of kind 0 with a single
// Ok button, and Pending of 0 shows it was used.
TEST_F(IniFile2, AReadOnlyFileIsNamedAndNotWritten) {
    test::WriteFile(Path(), kMyIni);
    ASSERT_EQ(::chmod(Path().c_str(), 0444), 0);
    test::ScriptedPrompts prompts;
    test::ExpectedPrompt notice("Die Datei " + Path() + " ist schreibgeschützt. Nicht gespeichert.",
                                0);
    notice.kind = 0;
    notice.buttons = std::vector<std::string>{"&Ok"};
    prompts.Expect(notice);
    {
        TIniFile2 ini(Path());
        ini.WriteString("mysqld", "datadir", "/neu/");
        EXPECT_FALSE(ini.UpdateFile());
    }  // freeing does not try again
    EXPECT_EQ(prompts.Pending(), 0u);
    EXPECT_EQ(test::ReadFile(Path()), kMyIni);
}

// An empty key is rejected with a notice before anything changes, so Modified stays false and the
// file keeps its bytes.
TEST_F(IniFile2, AnEmptyKeyIsNamedAndNothingChanges) {
    test::WriteFile(Path(), kMyIni);
    test::ScriptedPrompts prompts;
    prompts.Expect("tinifile2.writestring: mysqld.ident ist leer", 0);
    {
        TIniFile2 ini(Path());
        ini.WriteString("mysqld", "", "x");
        EXPECT_FALSE(ini.Modified());
    }
    EXPECT_EQ(test::ReadFile(Path()), kMyIni);
}

// The save replaces the file, yet the 0600 mode of the old one must carry over to the new one.
TEST_F(IniFile2, AReplacedFileKeepsItsPermissions) {
    test::WriteFile(Path(), kMyIni);
    ASSERT_EQ(::chmod(Path().c_str(), 0600), 0);
    {
        TIniFile2 ini(Path());
        ini.WriteString("mysqld", "port", "3307");
    }
    struct stat st {};
    ASSERT_EQ(::stat(Path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

}  // namespace
}  // namespace tavo
