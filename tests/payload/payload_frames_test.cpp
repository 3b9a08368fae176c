// The payloads of the built setup, reached through their frames.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "foundation/stream.h"
#include "foundation/stream_checksum.h"
#include "payload/block_head.h"
#include "payload/payload_container.h"
#include "payload/payload_frames.h"
#include "tests/support/temp_root.h"

namespace tavo {
namespace {

namespace fs = std::filesystem;

// Fixture: each test starts from reset foundation state, with payloads read from the built setup
// file. TearDown clears the payload source, so no later test inherits a path that a test set here.
class PayloadFrames : public ::testing::Test {
  protected:
    void SetUp() override {
        test::ResetFoundationState();
        // Tests that switch the source to a damaged copy, a held descriptor or a setup without
        // payloads rely on this reset before each test.
        SetPayloadSourceFile(TAVO_SETUP_FILE);
    }
    void TearDown() override { SetPayloadSourceFile(""); }

    // Each test gets its own temporary folder, and every target is built under it with At().
    test::TempRoot root_;
};

// The target already holds a longer file, so each save must replace it rather than patch or
// append. After two saves the bytes must equal the product binary, and the owner's execute bit
// must be set.
TEST_F(PayloadFrames, MainProgramSavedTwiceReplacesTheFileAndEqualsTheProduct) {
    const std::string target = root_.At("Tavo");
    test::WriteFile(target, "an older program that is longer than nothing");
    ASSERT_TRUE(SaveMainProgram(target));
    ASSERT_TRUE(SaveMainProgram(target));
    EXPECT_EQ(test::ReadFile(target), test::ReadFile(TAVO_PRODUCT_BINARY));
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_NE(st.st_mode & S_IXUSR, 0u) << "the saved program must run";
}

TEST_F(PayloadFrames, MainProgramIsNotWrittenWhereTheOldFileCannotGo) {
    // A non-empty folder in its place cannot be deleted, even by root.
    const std::string blocked = root_.At("blocked");
    // Its child keeps the folder from being removed, so the save must fail and the child must
    // still be there afterwards.
    fs::create_directories(blocked + "/inside");
    EXPECT_FALSE(SaveMainProgram(blocked));
    EXPECT_TRUE(fs::is_directory(blocked + "/inside"));
    // The target's parent folders are missing, and the next check shows that the failed save
    // creates none of them.
    EXPECT_FALSE(SaveMainProgram(root_.At("missing/folder/Tavo")));
    EXPECT_FALSE(fs::exists(root_.At("missing")));
}

TEST_F(PayloadFrames, ADamagedMainProgramNeverReplacesTheOldFile) {
    std::string setup = test::ReadFile(TAVO_SETUP_FILE);
    const auto container = PayloadContainer::Open(TAVO_SETUP_FILE);
    ASSERT_TRUE(container);
    // The flipped bit lies 4096 bytes into the "data" payload, whose place in the file is the
    // program size plus its directory offset. The save must notice the damage before it touches
    // the target.
    setup[container->ProgramSize() + container->Find("data")->offset + 4096] ^= 0x10;
    test::WriteFile(root_.At("damaged-setup"), setup);
    // From here every payload is read from the damaged copy until the source is set back below.
    SetPayloadSourceFile(root_.At("damaged-setup"));
    const std::string target = root_.At("Tavo");
    test::WriteFile(target, "the user's only copy");
    EXPECT_FALSE(SaveMainProgram(target));
    EXPECT_EQ(test::ReadFile(target), "the user's only copy");
    // An empty folder at the target is no file to replace either.
    SetPayloadSourceFile(TAVO_SETUP_FILE);
    fs::create_directories(root_.At("empty-folder"));
    EXPECT_FALSE(SaveMainProgram(root_.At("empty-folder")));
    EXPECT_TRUE(fs::is_directory(root_.At("empty-folder")));
    // Any leftover name beginning with ".tavo" in the temporary folder fails this check.
    for (const auto& item : fs::directory_iterator(root_.path()))  // no temporary file left
        EXPECT_EQ(item.path().filename().string().rfind(".tavo", 0), std::string::npos);
}

// Payloads are read through the /proc/self/fd path of a descriptor held open. Removing the path
// and writing a new file there leaves the open file's old bytes readable until the descriptor is
// closed.
TEST_F(PayloadFrames, PayloadsStayReadableThroughTheHeldFileWhenItIsReplaced) {
    const std::string copy = root_.At("tavosetup");
    fs::copy_file(TAVO_SETUP_FILE, copy);
    const int fd = ::open(copy.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    SetPayloadSourceFile("/proc/self/fd/" + std::to_string(fd));
    fs::remove(copy);
    test::WriteFile(copy, "a newer setup, still being downloaded");
    EXPECT_TRUE(SaveMainProgram(root_.At("Tavo")));
    EXPECT_EQ(test::ReadFile(root_.At("Tavo")), test::ReadFile(TAVO_PRODUCT_BINARY));
    ::close(fd);
}

// The stored block starts with a head holding the unpacked length and checksum. The file that
// SaveToFile writes must match both and equal the library built alongside.
TEST_F(PayloadFrames, ClientLibraryUnpacksToTheSizeAndChecksumOfItsHeader) {
    Tframe_data_libmysql frame;
    ASSERT_TRUE(frame.Loaded());
    EXPECT_TRUE(frame.libmySQL.Compressed());
    EXPECT_EQ(frame.libmySQL.Extension(), "DLL");
    TMemoryStream stored(
        std::string_view(reinterpret_cast<const char*>(frame.libmySQL.TheData().data()),
                         frame.libmySQL.TheData().size()));
    tmyHeadintern head;
    // The head is parsed from the front of the stored bytes in memory, independently of
    // SaveToFile.
    ASSERT_TRUE(ReadHead(stored, head));

    const std::string target = root_.At("libmysql.so");
    ASSERT_TRUE(frame.libmySQL.SaveToFile(target));
    const std::string bytes = test::ReadFile(target);
    EXPECT_EQ(static_cast<std::int64_t>(bytes.size()), head.unpackedLength);
    // The checksum is run from seed 0 over the whole unpacked file. Requiring a nonzero head value
    // means a zero-checksum head cannot pass this test.
    EXPECT_EQ(ChecksumUpdate(0, bytes.data(), bytes.size()), head.checksum);
    EXPECT_NE(head.checksum, 0u);
    EXPECT_EQ(bytes, test::ReadFile(TAVO_LIBMYSQL));
}

// What `tavopack archive list` says of the archive: native path -> unpacked size.
std::map<std::string, std::uintmax_t> ListedEntries(const std::string& archive) {
    // Expects one line per entry in the form unpacked size, stored size, path. If popen fails, the
    // map comes back empty, which the caller's size check then refuses.
    std::map<std::string, std::uintmax_t> entries;
    const std::string command = std::string(TAVOPACK_PATH) + " archive list '" + archive + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return entries;
    std::string text;
    char buffer[4096];
    // The whole output is collected until fread returns 0, and only then parsed line by line.
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        text.append(buffer, got);
    ::pclose(pipe);
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::uintmax_t unpacked = 0, stored = 0;
        std::string path;
        fields >> unpacked >> stored;
        // std::ws drops the separator, so the path starts at its first character, and getline
        // keeps any spaces inside the path.
        std::getline(fields >> std::ws, path);
        entries[path] = unpacked;
    }
    return entries;
}

TEST_F(PayloadFrames, ServerArchiveExtractsEveryListedFileIntoAnEmptyFolder) {
    const std::string archive = root_.At("mysql.archive");
    {
        TFrame_Data_MySQL frame;
        ASSERT_TRUE(frame.Loaded());
        // The whole mysql payload is copied out by its size, so that the external tool can list it
        // from a file.
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(frame.mysql.Size()));
        ASSERT_TRUE(frame.mysql.Data().Seek(0));
        ASSERT_TRUE(frame.mysql.Data().ReadExact(bytes.data(), bytes.size()));
        test::WriteFile(archive, std::string(bytes.begin(), bytes.end()));
    }
    const auto listed = ListedEntries(archive);
    // More than 50 entries keeps an empty map from a failed listing from passing the later
    // comparisons.
    ASSERT_GT(listed.size(), 50u);

    const std::string dir = root_.At("server") + "/";
    TFrame_Data_MySQL frame;
    int saved = 0;
    // Every saved file counts once, and the count must equal the listing. The error texts are
    // joined, and together they must stay empty.
    frame.mysql.SetOnFileSaved([&](TBinaryDatas&, const std::string&) { ++saved; });
    std::string errors;
    frame.mysql.SetOnError([&](TBinaryDatas&, const std::string& text) { errors += text; });
    ASSERT_TRUE(frame.mysql.ExtractAll(dir));
    EXPECT_EQ(errors, "");
    EXPECT_EQ(saved, static_cast<int>(listed.size()));

    // Only regular files are counted, keyed by their path relative to the target, so the folders
    // that were created do not count. The result is compared with the listing as path to size.
    std::map<std::string, std::uintmax_t> written;
    for (const auto& item : fs::recursive_directory_iterator(dir))
        if (item.is_regular_file())
            written[fs::relative(item.path(), dir).string()] = item.file_size();
    EXPECT_EQ(written, listed);
    for (const char* file : {"my.ini", "COPYING", "bin/mysqld", "share/english/errmsg.sys",
                             "share/german/errmsg.sys", "data/mysql/global_priv.frm"})
        EXPECT_EQ(written.count(file), 1u) << file;
    // The server binary must carry an execute bit, and the settings file must not.
    EXPECT_EQ(::access((dir + "bin/mysqld").c_str(), X_OK), 0) << "the server must run";
    EXPECT_NE(::access((dir + "my.ini").c_str(), X_OK), 0) << "settings are no program";
}

// One expected small block: its component name, its stored extension in the case it is stored in,
// and a text it must contain.
struct SmallBlockCase {
    const char* component;
    const char* extension;
    const char* contains;
};

TEST_F(PayloadFrames, SmallBlocksCarryTheirKindAndContent) {
    const SmallBlockCase cases[] = {
        {"LizenzDaten", "TXT", "$ende$"},
        {"DataGPL", "txt", "GNU GENERAL PUBLIC LICENSE"},
        {"DataGPLde", "txt", "inoffizielle"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.component);
        TBinaryData block;
        ASSERT_TRUE(LoadSmallBlock(c.component, block));
        EXPECT_TRUE(block.Compressed());
        EXPECT_EQ(block.Extension(), c.extension);
        EXPECT_NE(block.GetAllText().find(c.contains), std::string::npos);
    }
    // The licence agreement is stored in Windows-1252: "ä" is one byte.
    TBinaryData licence;
    ASSERT_TRUE(LoadSmallBlock("LizenzDaten", licence));
    const std::string text = licence.GetAllText();
    EXPECT_NE(text.find("body>"), std::string::npos);
    // The single byte E4 is present and its two-byte UTF-8 form is absent, so the text comes back
    // without re-encoding.
    EXPECT_NE(text.find('\xE4'), std::string::npos);
    EXPECT_EQ(text.find("\xC3\xA4"), std::string::npos);

    TBinaryData logo;
    ASSERT_TRUE(LoadSmallBlock("logo_quer", logo));
    EXPECT_EQ(logo.Extension(), "BMP");
    // The logo stream must have this exact size in bytes.
    EXPECT_EQ(logo.GetStream().Size(), 19166);
}

TEST_F(PayloadFrames, ASetupWithoutPayloadsGivesNothingAndWritesNothing) {
    // The bare setup program has no payloads appended. Every loader must fail, and the save must
    // create no file.
    SetPayloadSourceFile(TAVOSETUP_PROGRAM);
    EXPECT_FALSE(TFrame_Data_prog().Loaded());
    EXPECT_FALSE(TFrame_Data_MySQL().Loaded());
    TBinaryData block;
    EXPECT_FALSE(LoadSmallBlock("DataGPL", block));
    // A failed load leaves the block without data.
    EXPECT_EQ(block.DataSize(), 0);
    EXPECT_FALSE(LoadSmallBlock("unknown", block));
    EXPECT_FALSE(SaveMainProgram(root_.At("Tavo")));
    EXPECT_FALSE(fs::exists(root_.At("Tavo")));
}

}  // namespace
}  // namespace tavo
