/*
 * Checks EnsureClientLibrary, which writes the client library carried inside a setup file to
 * ClientLibraryPath and loads it, or keeps a file already there. The fixture builds its own setup
 * file: the library is packed into a block, a dummy program and that block named "libmySQL" become
 * a payload executable, and SetPayloadSourceFile points the code at it. Each test plants a
 * missing, stale, foreign, linked or incomplete file, then checks the return value, SetupState,
 * the library state, the file content and the prompts or log lines.
 */
#include "setup/client_library_file.h"

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "db/client_library.h"
#include "foundation/app_info.h"
#include "foundation/stream.h"
#include "payload/block_stream.h"
#include "payload/payload_container.h"
#include "payload/payload_frames.h"
#include "setup/setup_state.h"
#include "tests/support/scripted_prompts.h"
#include "tests/support/temp_root.h"

namespace tavo {
namespace {

namespace fs = std::filesystem;

// A setup file of the test's own that carries the given library as its client library.
class ClientLibraryFile : public testing::Test {
  protected:
    // Global state and SetupState are cleared so each test starts with nothing loaded. TempDir
    // lies inside the private root, and it is the folder the save failure message names.
    void SetUp() override {
        test::ResetFoundationState();
        SetupState = {};
        AppInfo.TempDir = root_.At("tmp/");
        fs::create_directories(AppInfo.TempDir);
        UseCarriedLibrary(CLIENT_LIBRARY);
    }
    void TearDown() override {
        UnloadClientLibrary();
        SetPayloadSourceFile("");
    }
    // The inner block closes both streams before BuildPayloadExecutable reads the block file. A
    // failed ASSERT here returns only from this helper, but the test stops after SetUp.
    void UseCarriedLibrary(const std::string& library) {
        const std::string block = root_.At("libmysql.block");
        {
            const auto source = TFileStream::Open(library, TFileStream::Mode::Read);
            const auto target = TFileStream::Open(block, TFileStream::Mode::Create);
            ASSERT_TRUE(source && target);
            ASSERT_TRUE(PackStream(*source, *target, false, "", 0));
        }
        test::WriteFile(root_.At("program"), "program");
        std::string error;
        ASSERT_TRUE(BuildPayloadExecutable(root_.At("program"), {{"libmySQL", block}},
                                           root_.At("setup"), error))
            << error;
        // From here on EnsureClientLibrary reads the carried library from this file. TearDown
        // clears it again with "".
        SetPayloadSourceFile(root_.At("setup"));
    }
    static std::string Log() { return AppInfo.LogBuffer.value_or(""); }

    test::TempRoot root_;
};

TEST_F(ClientLibraryFile, WritesTheCarriedLibraryWhenTheFileIsMissingOrStale) {
    // "" leaves no file at the path. "kein Modul" writes a short file that cannot load. In both
    // passes the full carried library must be written, which the size check confirms.
    for (const char* stale : {"", "kein Modul"}) {
        SCOPED_TRACE(stale);
        // Unloading and clearing the flag make each pass start fresh. The written file is removed
        // at the end so the next pass begins without it.
        UnloadClientLibrary();
        SetupState.clientLibraryLoaded = false;
        const std::string path = ClientLibraryPath();
        if (*stale) test::WriteFile(path, stale);
        test::ScriptedPrompts prompts;  // no question
        EXPECT_TRUE(EnsureClientLibrary());
        EXPECT_TRUE(SetupState.clientLibraryLoaded);
        EXPECT_EQ(ClientLibraryState(), ClientLibraryStateCode::Ready);
        EXPECT_EQ(fs::file_size(path), fs::file_size(CLIENT_LIBRARY));
        fs::remove(path);
    }
}

TEST_F(ClientLibraryFile, KeepsAFileOfAnAcceptedSizeThatLoads) {
    const std::string path = ClientLibraryPath();
    fs::copy_file(CLIENT_LIBRARY, path);
    // Dating the file a year back shows whether it is written again, because a rewrite would give
    // it the current time. The log must also show no deletion.
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24 * 365);
    fs::last_write_time(path, old);
    test::ScriptedPrompts prompts;
    EXPECT_TRUE(EnsureClientLibrary());
    EXPECT_EQ(fs::last_write_time(path), old);  // not written again
    EXPECT_EQ(Log().find("myDeleteFileW:"), std::string::npos) << Log();
    // A second call does nothing more.
    UnloadClientLibrary();
    EXPECT_TRUE(EnsureClientLibrary());
    EXPECT_EQ(ClientLibraryState(), ClientLibraryStateCode::NotLoaded);
}

TEST_F(ClientLibraryFile, AFileOfTheCarriedSizeIsNotTrustedForItsSize) {
    // Someone else's library, made as long as the carried one: its constructor would run
    // with the setup's rights if it were loaded.
    const std::string path = ClientLibraryPath();
    // This library creates the file named in TAVO_TEST_CONSTRUCTOR_MARK when it is loaded. Cut or
    // padded to the carried size, it matches on size alone. The mark must stay absent, and the
    // carried bytes must replace it.
    fs::copy_file(CONSTRUCTOR_LIBRARY, path);
    fs::resize_file(path, fs::file_size(CLIENT_LIBRARY));
    const std::string mark = root_.At("constructor-ran");
    ::setenv("TAVO_TEST_CONSTRUCTOR_MARK", mark.c_str(), 1);
    test::ScriptedPrompts prompts;  // no question
    EXPECT_TRUE(EnsureClientLibrary());
    ::unsetenv("TAVO_TEST_CONSTRUCTOR_MARK");
    EXPECT_FALSE(fs::exists(mark));
    EXPECT_EQ(ClientLibraryState(), ClientLibraryStateCode::Ready);
    EXPECT_EQ(test::ReadFile(path), test::ReadFile(CLIENT_LIBRARY));
}

TEST_F(ClientLibraryFile, ALinkAtTheLibrarysNameIsReplacedNotFollowed) {
    const std::string path = ClientLibraryPath();
    test::WriteFile(root_.At("victim"), "fremde Datei");
    // The symlink at the library's path must be removed, not written through. The victim file
    // keeps its text, and the path becomes a regular file holding the carried library.
    fs::create_symlink(root_.At("victim"), path);
    test::ScriptedPrompts prompts;
    EXPECT_TRUE(EnsureClientLibrary());
    EXPECT_EQ(test::ReadFile(root_.At("victim")), "fremde Datei");
    EXPECT_FALSE(fs::is_symlink(path));
    EXPECT_EQ(test::ReadFile(path), test::ReadFile(CLIENT_LIBRARY));
}

TEST_F(ClientLibraryFile, AnIncompleteLibraryIsFatal) {
    // With the system library carried instead, a prompt naming "myodbc_remove_escape" comes first,
    // then the fatal message. Both are answered with 0, and the run ends with Terminating set.
    UseCarriedLibrary(SYSTEM_LIBRARY);
    test::ScriptedPrompts prompts;
    prompts.Expect("myodbc_remove_escape", 0);
    test::ExpectedPrompt fatal("Laden von " + ClientLibraryPath() +
                                   " nicht erfolgreich. Bitte von Hand löschen.\r\n\r\nEnde.",
                               0);
    prompts.Expect(fatal);
    EXPECT_FALSE(EnsureClientLibrary());
    EXPECT_FALSE(SetupState.clientLibraryLoaded);
    EXPECT_TRUE(Terminating);
}

TEST_F(ClientLibraryFile, ASetupWithoutTheLibraryCannotSaveIt) {
    // The payload source is now the plain program, which carries no library, so saving fails. The
    // prompt names libmysql.so and TempDir. The log keeps the untranslated pattern with its
    // arguments joined by "|".
    SetPayloadSourceFile(root_.At("program"));
    test::ScriptedPrompts prompts;
    prompts.Expect("Konnte " + std::string("libmysql.so") + " nicht unter " + AppInfo.TempDir +
                       " speichern\r\n\r\nEnde.",
                   0);
    EXPECT_FALSE(EnsureClientLibrary());
    EXPECT_NE(
        Log().find("Konnte %a nicht unter %b speichern|libmysql.so|" + AppInfo.TempDir + " Ende."),
        std::string::npos)
        << Log();
}

}  // namespace
}  // namespace tavo
