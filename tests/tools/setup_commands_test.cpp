// tavopack's setup commands: the last step of the build (the logo is read with Qt in
// tests/gui/tools/).
#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "payload/payload_container.h"
#include "tests/support/temp_root.h"
#include "tests/tools/tavopack_run.h"

namespace tavo {
namespace {

namespace fs = std::filesystem;

// Each test builds a setup from a program file and a parts folder inside its own TempRoot.
class SetupCommandsTest : public testing::Test {
  protected:
    test::TavopackResult Run(const std::vector<std::string>& args) {
        return test::RunTavopack(root_, args);
    }
    std::string At(const std::string& relative) const { return root_.At(relative); }
    // Every payload of a setup, each holding its own name.
    void WriteParts() {
        // Each payload's content equals its name, so its listed size is the name's length. For
        // example, DataGPL gives 7.
        fs::create_directories(At("parts"));
        for (const char* name :
             {"DataGPL", "DataGPLde", "LizenzDaten", "data", "libmySQL", "logo_quer", "mysql"})
            test::WriteFile(At("parts/") + name, name);
    }

    test::TempRoot root_;
};

TEST_F(SetupCommandsTest, BuildAppendsEveryFileOfTheFolderAsAPayloadOfItsName) {
    // The literal is split because a hex escape takes every following hex digit: written as one
    // string, "\x7fELF" would read the E and F into the escape. The result is 1 + 15 = 16 bytes.
    test::WriteFile(At("program"),
                    "\x7f"
                    "ELF the program");
    ::chmod(At("program").c_str(), 0755);
    WriteParts();
    // Overwritten with 13 bytes, so the mysql size differs from its name length.
    test::WriteFile(At("parts/mysql"), "archive bytes");
    ASSERT_EQ(Run({"setup", "build", At("program"), At("parts"), At("setup")}).exitCode, 0);

    const auto container = PayloadContainer::Open(At("setup"));
    ASSERT_TRUE(container.has_value());
    EXPECT_EQ(container->ProgramSize(), 16u);
    ASSERT_EQ(container->Entries().size(), 7u);
    // Entries follow byte order of names, with uppercase letters before lowercase, so DataGPL
    // comes first and mysql last.
    EXPECT_EQ(container->Entries()[0].name, "DataGPL");
    EXPECT_EQ(container->Entries()[6].name, "mysql");
    // The built setup must be executable.
    EXPECT_EQ(::access(At("setup").c_str(), X_OK), 0);

    const auto list = Run({"setup", "list", At("setup")});
    EXPECT_EQ(list.exitCode, 0);
    // The program comes first, then each payload, each as "name TAB size".
    EXPECT_EQ(list.out,
              "program\t16\nDataGPL\t7\nDataGPLde\t9\nLizenzDaten\t11\ndata\t4\nlibmySQL\t8\n"
              "logo_quer\t9\nmysql\t13\n");
}

TEST_F(SetupCommandsTest, BuildTakesExactlyTheSetupsPayloads) {
    test::WriteFile(At("program"), "program");
    WriteParts();
    // A leftover ".tavopack~" file counts as unexpected. Once it is removed, a missing payload is
    // reported instead.
    test::WriteFile(At("parts/mysql.tavopack~"), "left over from an interrupted packing");
    const auto stray = Run({"setup", "build", At("program"), At("parts"), At("setup")});
    EXPECT_EQ(stray.exitCode, 1);
    EXPECT_NE(
        stray.err.find("unexpected file in the payload folder: " + At("parts/mysql.tavopack~")),
        std::string::npos)
        << stray.err;
    fs::remove(At("parts/mysql.tavopack~"));
    fs::remove(At("parts/logo_quer"));
    const auto missing = Run({"setup", "build", At("program"), At("parts"), At("setup")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("payload missing: " + At("parts/logo_quer")), std::string::npos)
        << missing.err;
    // Neither failing build may leave a setup file behind.
    EXPECT_FALSE(fs::exists(At("setup")));
}

TEST_F(SetupCommandsTest, BuildFailsWithoutWritingOnBadInputs) {
    test::WriteFile(At("program"), "program");
    WriteParts();
    fs::remove(At("parts/data"));
    // Replacing the payload data with a folder triggers the "not a file" check.
    fs::create_directories(At("parts/data"));
    const auto folderInside = Run({"setup", "build", At("program"), At("parts"), At("setup")});
    EXPECT_EQ(folderInside.exitCode, 1);
    EXPECT_NE(folderInside.err.find("not a file"), std::string::npos);
    EXPECT_EQ(Run({"setup", "build", At("program"), At("none"), At("setup")}).exitCode, 1);
    EXPECT_FALSE(fs::exists(At("setup")));
    // A plain program with no payloads attached cannot be listed.
    EXPECT_EQ(Run({"setup", "list", At("program")}).exitCode, 1);
}

TEST_F(SetupCommandsTest, VerifySaysWhichPartIsDamagedAndWhoSigned) {
    // The 2000 'p' bytes let the search below start past the program part.
    test::WriteFile(At("program"), std::string(2000, 'p'));
    WriteParts();
    test::WriteFile(At("parts/mysql"), "archive bytes");
    ASSERT_EQ(Run({"setup", "build", At("program"), At("parts"), At("setup")}).exitCode, 0);
    const std::string allOk =
        "program\tok\nDataGPL\tok\nDataGPLde\tok\nLizenzDaten\tok\ndata\tok\nlibmySQL\tok\n"
        "logo_quer\tok\n";
    // Whole but unsigned: not what a build hands out.
    const auto unsignedSetup = Run({"setup", "verify", At("setup")});
    // Every part is intact, yet the exit code is 1 because there is no signature.
    EXPECT_EQ(unsignedSetup.exitCode, 1);
    EXPECT_EQ(unsignedSetup.out, allOk + "mysql\tok\nsignature\tnone\n");
    EXPECT_NE(unsignedSetup.err.find("is not signed"), std::string::npos) << unsignedSetup.err;

    ASSERT_EQ(Run({"setup", "keygen", At("maker.pem"), At("maker.pub")}).exitCode, 0);
    struct stat st {};
    ASSERT_EQ(::stat(At("maker.pem").c_str(), &st), 0);
    // The private key is written with mode 0600.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // keygen fails when the private key file already exists.
    EXPECT_EQ(Run({"setup", "keygen", At("maker.pem"), At("again.pub")}).exitCode, 1);
    // Signing with the public key fails.
    EXPECT_EQ(Run({"setup", "sign", At("setup"), "--key", At("maker.pub")}).exitCode, 1);
    ASSERT_EQ(Run({"setup", "sign", At("setup"), "--key", At("maker.pem")}).exitCode, 0);
    const auto container = PayloadContainer::Open(At("setup"));
    ASSERT_TRUE(container && container->Signature());
    // The signer's fingerprint is read from the container so the expected verify output can
    // include it.
    const std::string signer = FingerprintText(container->Signature()->fingerprint);
    const auto intact = Run({"setup", "verify", At("setup"), "--key", At("maker.pub")});
    EXPECT_EQ(intact.exitCode, 0) << intact.err;
    EXPECT_EQ(intact.out,
              allOk + "mysql\tok\nsignature\t" + signer + "\tvalid\n" + At("setup") + ": intact\n");
    // Against the keys this build trusts, a key of its own is unknown.
    const auto unknown = Run({"setup", "verify", At("setup")});
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_NE(unknown.out.find("signature\t" + signer + "\tunknown key\n"), std::string::npos)
        << unknown.out;

    std::string bytes = test::ReadFile(At("setup"));
    // XOR with 0x40 changes the first byte of the mysql payload from 'a' (0x61) to '!' (0x21).
    bytes[bytes.find("archive bytes", 2000)] ^= 0x40;
    test::WriteFile(At("bad"), bytes);
    const auto damaged = Run({"setup", "verify", At("bad"), "--key", At("maker.pub")});
    EXPECT_EQ(damaged.exitCode, 1);
    // Only mysql is reported damaged, while the signature line still says valid. The run exits
    // with 1 and prints no "intact" line.
    EXPECT_EQ(damaged.out, allOk + "mysql\tdamaged\nsignature\t" + signer + "\tvalid\n");
    EXPECT_NE(damaged.err.find("is damaged"), std::string::npos) << damaged.err;
    // A damaged file gets no signature.
    EXPECT_EQ(Run({"setup", "sign", At("bad"), "--key", At("maker.pem")}).exitCode, 1);
    // The failed sign leaves the file byte for byte unchanged.
    EXPECT_EQ(test::ReadFile(At("bad")), bytes);
    EXPECT_EQ(Run({"setup", "verify", At("program")}).exitCode, 1);
    // --key with no value gives exit code 2, distinct from the 1 of a failed check.
    EXPECT_EQ(Run({"setup", "verify", At("setup"), "--key"}).exitCode, 2);
}

}  // namespace
}  // namespace tavo
