// The start-up's error paths: a client library that cannot be removed or does not load, a
// temporary copy that cannot be written, a starter that does not end, a main program that
// cannot be saved for its version.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "db/client_library.h"
#include "foundation/app_info.h"
#include "foundation/stream.h"
#include "payload/block_stream.h"
#include "payload/payload_container.h"
#include "payload/payload_frames.h"
#include "platform/named_lock.h"
#include "setup/client_library_file.h"
#include "setup/setup_state.h"
#include "setup/setup_version.h"
#include "setup/temp_copy_restart.h"
#include "tests/support/scripted_prompts.h"
#include "tests/support/setup_state_fixture.h"
#include "tests/support/temp_root.h"

namespace tavo {
namespace {

namespace fs = std::filesystem;

class StartupErrorPaths : public testing::Test {
  protected:
    void SetUp() override {
        test::ResetFoundationState();
        test::UseSetupStateOfThisBuild();
        AppInfo.ProgramName = "tavosetup";
        AppInfo.TempDir = root_.At("tmp/");
        fs::create_directories(AppInfo.TempDir);
    }
    void TearDown() override {
        UnloadClientLibrary();
        SetPayloadSourceFile("");
        test::ResetFoundationState();
    }
    // A setup file of the test's own carrying the given payloads (name, file); the main
    // program ("data") is carried as it is, the others packed.
    void UseSetupWith(const std::vector<std::pair<std::string, std::string>>& payloads) {
        std::vector<PayloadInput> blocks;
        for (const auto& [name, file] : payloads) {
            if (name == "data") {
                blocks.push_back({name, file});
                continue;
            }
            const std::string block = root_.At(name + ".block");
            const auto source = TFileStream::Open(file, TFileStream::Mode::Read);
            const auto target = TFileStream::Open(block, TFileStream::Mode::Create);
            ASSERT_TRUE(source && target);
            ASSERT_TRUE(PackStream(*source, *target, false, "", 0));
            blocks.push_back({name, block});
        }
        test::WriteFile(root_.At("program"), "program");
        std::string error;
        ASSERT_TRUE(BuildPayloadExecutable(root_.At("program"), blocks, root_.At("setup"), error))
            << error;
        SetPayloadSourceFile(root_.At("setup"));
    }
    static std::string Log() { return AppInfo.LogBuffer.value_or(""); }

    test::TempRoot root_;
};

TEST_F(StartupErrorPaths, ALibraryOfTheCarriedSizeButOtherContentIsReplaced) {
    UseSetupWith({{"libmySQL", CLIENT_LIBRARY}});
    const auto carried = static_cast<std::int64_t>(fs::file_size(CLIENT_LIBRARY));
    for (const std::int64_t size : {carried, carried - 1}) {
        SCOPED_TRACE(size);
        UnloadClientLibrary();
        SetupState.clientLibraryLoaded = false;
        const std::string path = ClientLibraryPath();
        test::WriteFile(path, std::string(static_cast<size_t>(size), 'x'));
        test::ScriptedPrompts prompts;  // no question
        EXPECT_TRUE(EnsureClientLibrary());
        EXPECT_EQ(ClientLibraryState(), ClientLibraryStateCode::Ready);
        EXPECT_EQ(fs::file_size(path), fs::file_size(CLIENT_LIBRARY));
        EXPECT_EQ(test::ReadFile(path), test::ReadFile(CLIENT_LIBRARY));
        fs::remove(path);
    }
}

TEST_F(StartupErrorPaths, AFolderInPlaceOfTheLibraryEndsTheProgram) {
    UseSetupWith({{"libmySQL", CLIENT_LIBRARY}});
    const std::string path = ClientLibraryPath();
    fs::create_directories(path + "/inhalt");
    test::ScriptedPrompts prompts;
    prompts.Expect("Die Datei " + path +
                       " ist ungültig und konnte nicht gelöscht werden. Bitte von Hand "
                       "löschen.\r\n\r\nEnde.",
                   0);
    EXPECT_FALSE(EnsureClientLibrary());
    EXPECT_TRUE(Terminating);
    EXPECT_FALSE(SetupState.clientLibraryLoaded);
    EXPECT_TRUE(fs::is_directory(path + "/inhalt"));  // never deleted
}

TEST_F(StartupErrorPaths, AnInvalidLibraryThatCannotBeReplacedEndsTheProgram) {
    UseSetupWith({{"libmySQL", CLIENT_LIBRARY}});
    const std::string path = ClientLibraryPath();
    test::WriteFile(path, "kein Modul");
    // The folder is read-only for the user that runs the check (root runs it as nobody).
    ::chmod(root_.path().c_str(), 0755);
    ::chmod(root_.At("setup").c_str(), 0644);
    ::chmod(AppInfo.TempDir.c_str(), 0555);
    const pid_t child = ::fork();
    if (child == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(10);
        // A mismatch fails only this child's own assertions: the text is compared here.
        const std::string stop =
            "Konnte libmysql.so nicht unter " + AppInfo.TempDir + " speichern\r\n\r\nEnde.";
        test::ScriptedPrompts prompts;
        prompts.Expect(stop, 0);
        const bool loaded = EnsureClientLibrary();
        const bool asExpected = !loaded && Terminating && prompts.Asked().size() == 1 &&
                                prompts.Asked()[0].text == stop && !SetupState.clientLibraryLoaded;
        ::_exit(asExpected ? 0 : 1);  // no clean-up of the parent's root
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ::chmod(AppInfo.TempDir.c_str(), 0755);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(test::ReadFile(path), "kein Modul");  // left as it was
}

TEST_F(StartupErrorPaths, ACopyThatCannotBeWrittenLeavesTheRunInPlace) {
    // A folder stands where the copy belongs.
    fs::create_directories(AppInfo.TempDir + "tavosetup/inhalt");
    test::ScriptedPrompts prompts;
    EXPECT_FALSE(RestartFromTempCopy());
    EXPECT_EQ(Log().find("StarteDateiP"), std::string::npos) << Log();
    EXPECT_TRUE(fs::is_directory(AppInfo.TempDir + "tavosetup/inhalt"));
    EXPECT_FALSE(Terminating);
}

TEST_F(StartupErrorPaths, TheStarterLockWaitRunsOut) {
    auto starter = platform::NamedLock::TryAcquire("tavosetup", platform::LockPlace::Private);
    ASSERT_TRUE(starter);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(AwaitStarterEnd(150));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));
    starter.reset();
    EXPECT_TRUE(AwaitStarterEnd(150));
}

TEST_F(StartupErrorPaths, AMissingMainProgramGivesAQuestionMarkAndNothingIsWritten) {
    // A setup without the main program.
    UseSetupWith({{"libmySQL", CLIENT_LIBRARY}});
    test::ScriptedPrompts prompts;
    ProbeVersion();
    EXPECT_EQ(SetupState.setupVersion, "?");
    EXPECT_EQ(SetupState.displayName, "Zelvo Verbindomat ?");
    EXPECT_NE(Log().find("Version: Zelvo Verbindomat ?"), std::string::npos) << Log();

    // With it, the version is read where the program lies; the temporary folder stays as it
    // was, whatever stands there under the program's name.
    SetPayloadSourceFile("");
    UseSetupWith({{"data", TAVO_PRODUCT_BINARY}});
    fs::create_directories(AppInfo.TempDir + "Tavo/inhalt");
    const std::string version = ReadSetupVersion();
    EXPECT_NE(version, "?");
    EXPECT_NE(version.find(" (Build "), std::string::npos) << version;
    EXPECT_TRUE(fs::is_directory(AppInfo.TempDir + "Tavo/inhalt"));
    fs::remove_all(AppInfo.TempDir + "Tavo");
    EXPECT_TRUE(fs::is_empty(AppInfo.TempDir));
}

}  // namespace
}  // namespace tavo
