/*
 * Exercises TFileCopy and CopyFileSimple on real files under a temporary root. The tests cover
 * resuming onto a partial or longer target, seeing source and target as one file however the path
 * is spelled, refusing a link at the target, the log block, a missing source, an owner's abort and
 * the speed-limit wait. The fixture resets the shared foundation state before every test. Log
 * reads that state through AppInfo's log buffer and gives empty text when the buffer holds no
 * value.
 */
#include "services/file_copy.h"

#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "foundation/app_info.h"
#include "foundation/file_ops.h"
#include "foundation/process_messages.h"
#include "tests/support/scripted_prompts.h"
#include "tests/support/temp_root.h"

namespace tavo {
namespace {

namespace fs = std::filesystem;

class FileCopy : public testing::Test {
  protected:
    void SetUp() override { test::ResetFoundationState(); }
    std::string Log() const { return AppInfo.LogBuffer.value_or(""); }
    TFileCopy Copier(const std::string& source, const std::string& target) {
        TFileCopy copy;
        copy.FilenameSource = root_.At(source);
        copy.FilenameDest = root_.At(target);
        return copy;
    }
    // Produces n bytes that cycle through the 26 lowercase letters, so content copied to a wrong
    // offset reads differently; for example, position 27 holds 'b'.
    static std::string Bytes(size_t n) {
        std::string data(n, '\0');
        for (size_t i = 0; i < n; ++i) data[i] = static_cast<char>('a' + i % 26);
        return data;
    }
    test::TempRoot root_;
};

// 30000 of the 100000 bytes already sit at the target, so resuming must write only the remaining
// 100000 - 30000 = 70000, while the total still counts the whole source.
TEST_F(FileCopy, ResumeAppendsOnlyTheMissingBytes) {
    const std::string data = Bytes(100000);
    test::WriteFile(root_.At("src"), data);
    test::WriteFile(root_.At("dst"), data.substr(0, 30000));
    TFileCopy copy = Copier("src", "dst");
    EXPECT_EQ(copy.DoCopy(true), TFileCopy::kCopied);
    EXPECT_EQ(test::ReadFile(root_.At("dst")), data);
    EXPECT_EQ(copy.BytesProcessed(), 70000);
    EXPECT_EQ(copy.BytesTotal(), 100000);

    test::WriteFile(root_.At("dst"), "");  // a 0-byte target receives the whole file
    EXPECT_EQ(copy.DoCopy(true), TFileCopy::kCopied);
    EXPECT_EQ(copy.BytesProcessed(), 100000);
    EXPECT_EQ(test::ReadFile(root_.At("dst")), data);
}

// A target longer than the source cannot be a prefix of it, so resuming falls back to a full copy:
// the 9000-byte file becomes the 5000 source bytes, and all 5000 count as processed.
TEST_F(FileCopy, ResumeOverALongerTargetCopiesInFull) {
    const std::string data = Bytes(5000);
    test::WriteFile(root_.At("src"), data);
    test::WriteFile(root_.At("dst"), Bytes(9000));
    TFileCopy copy = Copier("src", "dst");
    EXPECT_EQ(copy.DoCopy(true), TFileCopy::kCopied);
    EXPECT_EQ(test::ReadFile(root_.At("dst")), data);
    EXPECT_EQ(copy.BytesProcessed(), 5000);
}

// Each path reaches d/Setup.bin through a '.' segment, a doubled slash or a directory link, and
// DoCopy must see the source itself in both modes rather than overwrite the file it reads from.
TEST_F(FileCopy, TheSameFileIsKnownByIdentityNotBySpelling) {
    fs::create_directories(root_.At("d"));
    fs::create_directory_symlink(root_.At("d"), root_.At("link"));
    const struct {
        const char* target;
        bool same;
    } cases[] = {
        {"d/./Setup.bin", true},
        {"d//Setup.bin", true},
        {"link/Setup.bin", true},
        {"d/SETUP.BIN", false},  // another file on this file system
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        // Rewritten for every case, so an earlier copy cannot hide a truncated file.
        test::WriteFile(root_.At("d/Setup.bin"), "keep me");
        for (const bool resume : {false, true}) {
            TFileCopy copy = Copier("d/Setup.bin", c.target);
            EXPECT_EQ(copy.DoCopy(resume), c.same ? TFileCopy::kNotCopied : TFileCopy::kCopied);
            EXPECT_EQ(test::ReadFile(root_.At("d/Setup.bin")), "keep me");
            EXPECT_EQ(test::ReadFile(root_.At(c.target)), "keep me");
        }
    }
}

// The target name is a link to an unrelated file, and DoCopy refuses instead of writing through
// it.
TEST_F(FileCopy, ALinkAtTheTargetsNameIsNeverFollowed) {
    test::WriteFile(root_.At("src"), "neu");
    test::WriteFile(root_.At("fremd"), "fremder Inhalt");
    fs::create_symlink(root_.At("fremd"), root_.At("dst"));
    TFileCopy copy = Copier("src", "dst");
    EXPECT_EQ(copy.DoCopy(false), TFileCopy::kNotCopied);
    EXPECT_EQ(test::ReadFile(root_.At("fremd")), "fremder Inhalt");
}

// Mode 0444 makes the source read-only, so the copy must carry the attribute over as well as the
// file time.
TEST_F(FileCopy, AnEmptySourceGivesAnEmptyTargetWithAttributesAndTime) {
    test::WriteFile(root_.At("empty"), "");
    ::chmod(root_.At("empty").c_str(), 0444);
    EXPECT_TRUE(CopyFileSimple(root_.At("empty"), root_.At("copy"), 0, true));
    EXPECT_EQ(fs::file_size(root_.At("copy")), 0u);
    EXPECT_EQ(GetFileAttr(root_.At("copy")) & 0x01u, 0x01u);  // read-only came along
    // 1.0 / 86400 is one second counted as a fraction of a day.
    EXPECT_NEAR(FileTimeOf(root_.At("copy"), true), FileTimeOf(root_.At("empty"), true),
                1.0 / 86400);
}

// The header names the resume mode and both paths, and the size groups thousands with dots, so
// 1234567 becomes 1.234.567; every line ends in CR LF.
TEST_F(FileCopy, TheSimpleCopyLogsItsBlock) {
    test::WriteFile(root_.At("a"), Bytes(1234567));
    EXPECT_TRUE(CopyFileSimple(root_.At("a"), root_.At("b"), 0, true));
    EXPECT_EQ(Log(), "> TFileCopy(resume=false) " + root_.At("a") + " -> " + root_.At("b") +
                         "\r\n"
                         "\tfileexists: 1.234.567 Byte\r\n"
                         "\tcopied\r\n"
                         "\tattributes:Ja\r\n"
                         "\ttime:Ja\r\n"
                         "< TFileCopy\r\n");
}

// The same question is answered twice: button 1 leaves kNotCopied and button 2 gives kAborted, and
// the target is never touched either way.
TEST_F(FileCopy, AMissingSourceAsksAndLeavesTheTarget) {
    test::WriteFile(root_.At("dst"), "untouched");
    const std::string question = "Die Datei \"" + root_.At("gone") + "\" existiert nicht.";
    test::ScriptedPrompts prompts;
    prompts.Expect(question, 1);  // ignorieren
    TFileCopy copy = Copier("gone", "dst");
    EXPECT_EQ(copy.DoCopy(false), TFileCopy::kNotCopied);
    prompts.Expect(question, 2);  // abbrechen
    EXPECT_EQ(copy.DoCopy(false), TFileCopy::kAborted);
    EXPECT_EQ(test::ReadFile(root_.At("dst")), "untouched");
    EXPECT_EQ(prompts.Asked().at(0).buttons.size(), 3u);
    EXPECT_NE(Log().find("source does not exist"), std::string::npos);
}

// A set Pause flag sends DoCopy into its waiting loop. The hook acts as the owner's window,
// clearing both flags on its first call, so the copy ends after one pump and removes the partly
// written target.
TEST_F(FileCopy, AnOwnerStopsTheCopyAndTheTargetGoes) {
    test::WriteFile(root_.At("src"), Bytes(600000));
    TFileCopy copy = Copier("src", "dst");
    copy.KBperSecondMax = 300;
    // The owner pauses the copy; while it waits, the window's messages clear the flags.
    copy.Pause = true;
    int pumped = 0;
    SetProcessMessagesHook([&] {
        ++pumped;
        copy.Pause = false;
        copy.Running = false;
    });
    EXPECT_EQ(copy.DoCopy(false), TFileCopy::kAborted);
    // Removed here so later tests do not pump through a lambda that holds references to this
    // test's locals.
    SetProcessMessagesHook({});
    EXPECT_EQ(pumped, 1);
    EXPECT_FALSE(fs::exists(root_.At("dst")));
    EXPECT_NE(Log().find("User aborted. File deleted:yes"), std::string::npos);
    EXPECT_NE(Log().find("KBperSecondMax:300"), std::string::npos);
}

// A target inside folders that do not exist cannot be opened; its error text reaches OnError and
// the result is kNotCopied.
TEST_F(FileCopy, AnUnwritableTargetIsReported) {
    test::WriteFile(root_.At("src"), "x");
    TFileCopy copy = Copier("src", "no/such/dst");
    std::string error;
    copy.OnError = [&](TFileCopy&, const std::string& text) { error = text; };
    EXPECT_EQ(copy.DoCopy(false), TFileCopy::kNotCopied);
    EXPECT_EQ(error, "except 2");
}

// The arguments are bytes moved, the speed reached and the KB-per-second limit. Equal speed and
// limit wait 0, and a limit of 0 never waits. 10000000 bytes at a limit of 1 would need 10000 s,
// but the wait is capped at 2000 ms.
TEST(FileCopyLimit, WaitsTheDifferenceToTheLimit) {
    EXPECT_EQ(TFileCopy::LimitWaitMs(60000, 150, 100), 200);  // 600 ms at the limit, took 400
    EXPECT_EQ(TFileCopy::LimitWaitMs(60000, 100, 100), 0);
    EXPECT_EQ(TFileCopy::LimitWaitMs(60000, 150, 0), 0);
    EXPECT_EQ(TFileCopy::LimitWaitMs(10000000, 20000, 1), 2000);  // never more than 2 s
}

}  // namespace
}  // namespace tavo
