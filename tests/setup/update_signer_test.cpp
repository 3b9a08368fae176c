// The signer an installation records and the check before an update replaces it, on a
// private registry, with the setup this build signed as the running setup.
#include "setup/update_signer.h"

#include <gtest/gtest.h>

#include "foundation/app_info.h"
#include "foundation/translate.h"
#include "payload/payload_frames.h"
#include "platform/registry.h"
#include "setup/installed_product.h"
#include "setup/maker_keys.h"
#include "setup/setup_signer.h"
#include "tests/support/scripted_prompts.h"
#include "tests/support/setup_state_fixture.h"
#include "tests/support/temp_root.h"

namespace tavo {
namespace {

// These are three distinct 64-character fingerprint texts; only the fact that they differ matters
// here.
const std::string kOld(64, 'a');
const std::string kNew(64, 'b');
const std::string kStranger(64, 'c');

TEST(SignerMayReplace, TheRecordedKeyOrItsNamedSuccessor) {
    // Accepted are any running signer when nothing is recorded (even an unsigned one), the
    // recorded key itself, and any key the list names after the recorded key. A key before it,
    // outside the list, or in a list that lacks the recorded key is refused.
    const struct {
        const char* what;
        InstalledSigner installed;
        std::string running;
        bool accepted;
    } cases[] = {
        {"nothing recorded, signed", {}, kStranger, true},
        {"nothing recorded, unsigned", {}, "", true},
        {"the same key", {kOld, {kOld}}, kOld, true},
        {"the same key, no list", {kOld, {}}, kOld, true},
        {"another key", {kOld, {kOld}}, kStranger, false},
        {"unsigned over a signed installation", {kOld, {kOld}}, "", false},
        {"the successor the list names", {kOld, {kOld, kNew}}, kNew, true},
        {"a later successor", {kOld, {kOld, kNew, kStranger}}, kStranger, true},
        {"a predecessor", {kNew, {kOld, kNew}}, kOld, false},
        {"a successor of a key that did not sign", {kOld, {kNew, kStranger}}, kStranger, false},
        {"a key the list does not name", {kOld, {kOld, kNew}}, kStranger, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SignerMayReplace(c.installed, c.running), c.accepted) << c.what;
}

// Runs with the built setup file as the payload source. testKey_ holds the fingerprint text of the
// test public key.
class UpdateSigner : public testing::Test {
  protected:
    void SetUp() override {
        // The build's setup carries the test key's signature only without a configured key.
        if (SigningKeyConfigured()) GTEST_SKIP() << "built with the maker's key";
        test::ResetFoundationState();
        test::UseSetupStateOfThisBuild();
        SetPayloadSourceFile(TAVO_SETUP_FILE);
        std::string error;
        const auto key = SigningKey::ReadPemFile(TAVO_TEST_PUBLIC_KEY, error);
        ASSERT_TRUE(key) << error;
        testKey_ = FingerprintText(key->Fingerprint());
    }
    void TearDown() override { SetPayloadSourceFile(""); }

    void Record(const std::string& signer, const std::string& list) {
        platform::Registry reg(platform::RegHive::LocalMachine);
        ASSERT_TRUE(reg.OpenKey(std::string(kProductUninstallKey), true)) << reg.LastError();
        ASSERT_TRUE(reg.WriteString("Signatur", signer));
        ASSERT_TRUE(reg.WriteString("Signaturschluessel", list));
    }
    static std::string Log() { return AppInfo.LogBuffer.value_or(""); }

    test::TempRoot root_;
    std::string testKey_;
};

TEST_F(UpdateSigner, TheBuiltSetupIsSignedWithTheTestKeyAndRecordsIt) {
    const SetupSigner signer = RunningSetupSigner();
    EXPECT_EQ(signer.verdict, SignatureVerdict::Valid);
    EXPECT_EQ(signer.fingerprint, testKey_);
    EXPECT_EQ(SignerText(signer), testKey_ + " gültig (Testschlüssel)");
    EXPECT_EQ(MakerKeyFingerprints(), std::vector<std::string>{testKey_});

    {
        platform::Registry reg(platform::RegHive::LocalMachine);
        ASSERT_TRUE(reg.OpenKey(std::string(kProductUninstallKey), true));
        // Writes the running setup's signer. Reading it back gives its fingerprint and a one-entry
        // key list.
        ASSERT_TRUE(WriteSignerRecord(reg));
    }
    const InstalledSigner installed = ReadInstalledSigner();
    EXPECT_EQ(installed.fingerprint, testKey_);
    EXPECT_EQ(installed.keyList, std::vector<std::string>{testKey_});
    EXPECT_TRUE(CheckUpdateSigner());
    const SignerStatus status = SetupSignerStatus();
    EXPECT_EQ(status.fingerprint, testKey_);
    EXPECT_EQ(status.verdict, "gültig");
    EXPECT_TRUE(status.testKey);
    EXPECT_EQ(status.installedFingerprint, testKey_);

    // A file without the setup's payloads has no signer.
    SetPayloadSourceFile(root_.At("none"));
    EXPECT_EQ(RunningSetupSigner().verdict, SignatureVerdict::NoSetup);
    EXPECT_EQ(SetupSignerStatus().verdict, "keine Setup-Datei");
}

TEST_F(UpdateSigner, AnInstallationOfAnotherKeyRefusesTheUpdateWithAFatalStop) {
    Record(kStranger, kStranger);
    test::ScriptedPrompts prompts;
    test::ExpectedPrompt notice(
        TranslateText(UpdateSignerRefusal(kStranger, testKey_)) + "\r\n\r\nEnde.", 0);
    prompts.Expect(notice);
    EXPECT_FALSE(CheckUpdateSigner());
    EXPECT_TRUE(Terminating);
    EXPECT_EQ(ExitStatus, kExitFatal);
    EXPECT_NE(Log().find("Signatur der Installation: " + kStranger), std::string::npos) << Log();
    EXPECT_NE(Log().find("Installation bleibt unverändert."), std::string::npos) << Log();
    // The refused update leaves the recorded signer in place.
    EXPECT_EQ(ReadInstalledSigner().fingerprint, kStranger);
}

TEST_F(UpdateSigner, AKeyRotationTheInstalledListNamesIsAccepted) {
    // The list names kOld and then the test key, so the running test key is a named successor and
    // passes.
    Record(kOld, kOld + "," + testKey_);
    EXPECT_TRUE(CheckUpdateSigner());
    EXPECT_FALSE(Terminating);
}

}  // namespace
}  // namespace tavo
