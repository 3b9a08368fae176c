// The built setup over an installation made by another key: refused and nothing changed,
// unless the installed version's key list names the setup's key as the successor.
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "payload/payload_container.h"
#include "payload/signing_key.h"
#include "platform/registry.h"
#include "tests/support/child_process.h"
#include "tests/support/log_files.h"
#include "tests/support/program_version.h"
#include "tests/support/temp_root.h"
#include "tests/support/uninstall_keys.h"

namespace tavo {
namespace {

using test::kProductKey;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Each test has the built setup copied into folder_, an aged product binary in programDir_, the
// fingerprints of the setup's key and of a freshly generated other key, and an answer file for a
// silent software-only update.
class SignedUpdate : public testing::Test {
  protected:
    void SetUp() override {
        folder_ = root_.At("opt/setup/");
        programDir_ = root_.At("opt/Tavo/");
        fs::create_directories(folder_);
        fs::create_directories(programDir_);
        fs::create_directories(root_.At("tmp"));
        program_ = folder_ + "tavosetup";
        fs::copy_file(TAVOSETUP_BINARY, program_);
        fs::copy_file(TAVO_PRODUCT_BINARY, programDir_ + "Tavo");
        // The product is made older so that the setup sees an update rather than an equal version.
        ASSERT_TRUE(test::MakeProgramOlder(programDir_ + "Tavo"));
        const auto container = PayloadContainer::Open(program_);
        ASSERT_TRUE(container && container->Signature());
        setupKey_ = FingerprintText(container->Signature()->fingerprint);
        // Only the fingerprint of the other key is used; it signs nothing.
        const auto other = SigningKey::Generate();
        ASSERT_TRUE(other);
        otherKey_ = FingerprintText(other->Fingerprint());
        answers_ = root_.At("update.ini");
        test::WriteFile(answers_,
                        "[Setup]\nSoftware=1\nMySQL=0\nServer=127.0.0.1\nBenutzer=root\n"
                        "Teil2=0\n");
        ::chmod(answers_.c_str(), 0600);
    }

    // The installed product's entry, as an installation by the given signer leaves it.
    void Install(const std::string& signer, const std::string& keyList) {
        // Install writes the product entry in the machine hive. Signatur holds the signer's
        // fingerprint, and Signaturschluessel holds a comma-separated key list.
        platform::Registry reg(platform::RegHive::LocalMachine);
        ASSERT_TRUE(reg.OpenKey(kProductKey, true)) << reg.LastError();
        ASSERT_TRUE(reg.WriteString("DisplayName", "Zelvo Verbindomat"));
        ASSERT_TRUE(reg.WriteString("Pfad", programDir_));
        ASSERT_TRUE(reg.WriteString("Version", "2020.1"));
        ASSERT_TRUE(reg.WriteString("Signatur", signer));
        ASSERT_TRUE(reg.WriteString("Signaturschluessel", keyList));
    }
    static std::string EntryValue(const std::string& name) {
        platform::Registry reg(platform::RegHive::LocalMachine);
        // The two placeholders tell a missing entry apart from a missing value.
        if (!reg.OpenKeyReadOnly(kProductKey)) return "<kein Eintrag>";
        return reg.ReadString(name).value_or("<fehlt>");
    }
    // Every file of the installation with its content.
    std::map<std::string, std::string> Installation() const {
        // Keying by path makes the before/after comparison catch any changed, added or removed
        // file.
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(programDir_))
            files[entry.path().string()] = test::ReadFile(entry.path().string());
        return files;
    }
    int Update() {
        // The run has 120 s. A negative status means no exit was seen, so the child is killed and
        // then reaped.
        const pid_t pid = test::StartProgram(program_, {"/silent", "/answers:" + answers_});
        const int status = test::WaitForExit(pid, 120s);
        if (status < 0) {
            ::kill(pid, SIGKILL);
            test::WaitForExit(pid, 5s);
        }
        return status;
    }

    test::TempRoot root_;
    std::string folder_, programDir_, program_, answers_;
    std::string setupKey_, otherKey_;
};

TEST_F(SignedUpdate, AnInstallationOfAnotherKeyRefusesTheUpdateAndStaysAsItWas) {
    // Signer and key list both name only the other key, so the setup's key has no place in them.
    Install(otherKey_, otherKey_);
    const auto before = Installation();
    EXPECT_EQ(Update(), 1);
    const std::string log = test::LogOf(folder_);
    EXPECT_NE(log.find("Dieses Setup ist nicht mit dem Schlüssel der installierten Version "
                       "signiert und darf sie nicht ersetzen."),
              std::string::npos)
        << log;
    // The refusal names both keys: the installed one first, then the setup's.
    EXPECT_NE(log.find("|" + otherKey_ + "|" + setupKey_ + " Ende."), std::string::npos) << log;
    EXPECT_EQ(log.find("Update gestartet"), std::string::npos) << log;
    EXPECT_EQ(Installation(), before);
    EXPECT_EQ(EntryValue("Signatur"), otherKey_);
    EXPECT_EQ(EntryValue("Version"), "2020.1");
}

TEST_F(SignedUpdate, AKeyRotationTheInstalledVersionNamesIsAccepted) {
    // The key list names the setup's key after the installed one, which lets the update through.
    Install(otherKey_, otherKey_ + "," + setupKey_);
    EXPECT_EQ(Update(), 0) << test::LogOf(folder_);
    const std::string log = test::LogOf(folder_);
    EXPECT_NE(log.find("Update Teil 1 beendet"), std::string::npos) << log;
    // The replaced program is kept as Tavo_old, and the setup copies itself into the program
    // folder.
    EXPECT_TRUE(fs::exists(programDir_ + "Tavo_old"));
    EXPECT_EQ(test::ReadFile(programDir_ + "tavosetup"), test::ReadFile(program_));
    // From now on the installation expects the new key.
    EXPECT_EQ(EntryValue("Signatur"), setupKey_);
    EXPECT_NE(EntryValue("Signaturschluessel").find(setupKey_), std::string::npos);
    // After the update, the key list holds the new key and no longer the old one.
    EXPECT_EQ(EntryValue("Signaturschluessel").find(otherKey_), std::string::npos);
}

// A repair over the same version replaces the installed program as an update does: another
// key's installation refuses it before anything is written.
TEST_F(SignedUpdate, AnInstallationOfAnotherKeyRefusesTheRepair) {
    // The current product replaces the aged copy, so both versions are equal and the run is a
    // repair.
    fs::copy_file(TAVO_PRODUCT_BINARY, programDir_ + "Tavo", fs::copy_options::overwrite_existing);
    Install(otherKey_, otherKey_);
    // Reparieren=1 is appended to the answers, so the run is a repair.
    test::WriteFile(answers_, test::ReadFile(answers_) + "Reparieren=1\n");
    const auto before = Installation();
    EXPECT_EQ(Update(), 1);
    const std::string log = test::LogOf(folder_);
    EXPECT_NE(log.find("Reparatur der Installation"), std::string::npos) << log;
    EXPECT_NE(log.find("|" + otherKey_ + "|" + setupKey_ + " Ende."), std::string::npos) << log;
    EXPECT_EQ(Installation(), before);
    EXPECT_EQ(EntryValue("Signatur"), otherKey_);
}

}  // namespace
}  // namespace tavo
