/*
 * Builds a payload executable from a program and two payload files, then signs, checks, damages
 * and re-signs it. SignSetupFile puts a signature block in front of the file's trailer.
 * CheckSignature judges the file against a list of public keys and returns a verdict, the signer's
 * fingerprint and the index of the matching key. DamagedParts reports damage on its own, and a
 * file counts as accepted only when it finds none and the verdict is Valid. Two keys are generated
 * per test, and only the public half of one is trusted.
 */
#include "payload/setup_signature.h"

#include <sys/stat.h>

#include <vector>

#include <gtest/gtest.h>

#include "payload/payload_container.h"
#include "tests/support/temp_root.h"

namespace tavo {
namespace {

// Fixture: builds a fresh, unsigned setup for each test from a 5000-byte program and two payloads.
class Signature : public testing::Test {
  protected:
    void SetUp() override {
        key_ = SigningKey::Generate();
        other_ = SigningKey::Generate();
        ASSERT_TRUE(key_ && other_);
        // The trusted list holds only key_'s public half, loaded back from PEM, so verification
        // never depends on the private part. other_ stays out of the list.
        trusted_.push_back(*SigningKey::FromPem(key_->PublicPem()));
        test::WriteFile(root_.At("program"), std::string(5000, 'p'));
        test::WriteFile(root_.At("d"), std::string(300, 'd'));
        test::WriteFile(root_.At("m"), "mmmm");
        std::string error;
        // The payloads are named "data" and "mysql"; later tests find "data" by that name.
        ASSERT_TRUE(BuildPayloadExecutable(root_.At("program"),
                                           {{"data", root_.At("d")}, {"mysql", root_.At("m")}},
                                           Setup(), error))
            << error;
    }
    std::string Setup() const { return root_.At("setup"); }
    // The verdict on a file: damaged parts count as much as the signature.
    bool Accepted(const std::string& file) const {
        // Acceptance needs both checks: a damaged part fails the file even under a Valid
        // signature, and a non-Valid verdict fails it even with no damage.
        return DamagedParts(file).empty() &&
               CheckSignature(file, trusted_).verdict == SignatureVerdict::Valid;
    }

    test::TempRoot root_;
    std::optional<SigningKey> key_;
    std::optional<SigningKey> other_;
    std::vector<SigningKey> trusted_;
};

TEST_F(Signature, ASignedSetupNamesItsSignerAndHolds) {
    EXPECT_EQ(CheckSignature(Setup(), trusted_).verdict, SignatureVerdict::Unsigned);
    const std::string unsignedBytes = test::ReadFile(Setup());
    ::chmod(Setup().c_str(), 0751);
    std::string error;
    ASSERT_TRUE(SignSetupFile(Setup(), *key_, error)) << error;
    const SignatureCheck check = CheckSignature(Setup(), trusted_);
    EXPECT_EQ(check.verdict, SignatureVerdict::Valid);
    EXPECT_EQ(check.signer, key_->Fingerprint());
    EXPECT_TRUE(Accepted(Setup()));
    // The payloads stay where they were; the file keeps its mode.
    const std::string signedBytes = test::ReadFile(Setup());
    const auto container = PayloadContainer::Open(Setup());
    ASSERT_TRUE(container);
    // The trailer is the last 32 bytes, and signing adds a 104-byte block in front of it.
    // Stripping 136 bytes from the signed file and 32 from the unsigned one must leave equal
    // bytes, so nothing before the trailer moved.
    EXPECT_EQ(signedBytes.substr(0, signedBytes.size() - 136),
              unsignedBytes.substr(0, unsignedBytes.size() - 32));
    EXPECT_EQ(test::ReadFile(root_.At("d")), std::string(300, 'd'));
    struct stat st {};
    ASSERT_EQ(::stat(Setup().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0751u);
}

// One flipped bit anywhere in a signed file: no region lets it pass.
TEST_F(Signature, OneFlippedBitAnywhereIsRefused) {
    std::string error;
    ASSERT_TRUE(SignSetupFile(Setup(), *key_, error)) << error;
    const std::string good = test::ReadFile(Setup());
    const auto container = PayloadContainer::Open(Setup());
    ASSERT_TRUE(container);
    // start is the first byte after the program, and data is where the "data" payload begins.
    const std::uint64_t start = container->ProgramSize();
    const std::uint64_t data = start + container->Find("data")->offset;
    // The signature block starts 104 bytes before the 32-byte trailer.
    const std::uint64_t block = good.size() - 32 - 104;
    const struct {
        const char* region;
        std::uint64_t at;
    } cases[] = {
        {"program, first byte", 0},
        {"program, last byte", start - 1},
        {"directory, a payload's size", start + 12 + 2 + 4 + 8},
        {"directory, the program's digest", data - 1},
        {"payload data", data + 150},
        {"payload mysql", block - 2},
        {"signature block, magic", block},
        {"signature block, fingerprint", block + 8 + 5},
        {"signature block, signature", block + 40 + 63},
        {"trailer, start", good.size() - 24},
        {"trailer, length", good.size() - 16},
        {"trailer, checksum", good.size() - 8},
        {"trailer, version", good.size() - 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.region);
        // Each case flips one bit in a fresh copy of the good bytes, so exactly one region is
        // damaged at a time.
        std::string bytes = good;
        bytes[c.at] ^= 0x01;
        test::WriteFile(root_.At("bad"), bytes);
        EXPECT_FALSE(Accepted(root_.At("bad")));
    }
}

TEST_F(Signature, AnotherKeyIsUnknownAndAForgedNameDoesNotHold) {
    std::string error;
    ASSERT_TRUE(SignSetupFile(Setup(), *other_, error)) << error;
    const SignatureCheck foreign = CheckSignature(Setup(), trusted_);
    EXPECT_EQ(foreign.verdict, SignatureVerdict::UnknownKey);
    EXPECT_EQ(foreign.signer, other_->Fingerprint());
    // The other key's signature under the trusted key's name.
    std::string bytes = test::ReadFile(Setup());
    // The fingerprint starts 8 bytes into the signature block, after its magic, and 32 bytes are
    // replaced.
    const std::size_t fingerprintAt = bytes.size() - 32 - 104 + 8;
    bytes.replace(fingerprintAt, 32,
                  std::string(key_->Fingerprint().begin(), key_->Fingerprint().end()));
    test::WriteFile(root_.At("forged"), bytes);
    // Under key_'s name, the signature is checked against key_, which did not make it. The verdict
    // is therefore Invalid, not UnknownKey.
    EXPECT_EQ(CheckSignature(root_.At("forged"), trusted_).verdict, SignatureVerdict::Invalid);
    // Signed again with the trusted key, the file holds: the former signature is replaced.
    const std::uint64_t size = test::ReadFile(Setup()).size();
    ASSERT_TRUE(SignSetupFile(Setup(), *key_, error)) << error;
    // Re-signing keeps the size, so the old block is replaced rather than a second one appended.
    EXPECT_EQ(test::ReadFile(Setup()).size(), size);
    EXPECT_TRUE(Accepted(Setup()));
    // Of a key list, the key that signed is found wherever it stands.
    std::vector<SigningKey> rotated;
    rotated.push_back(*SigningKey::FromPem(other_->PublicPem()));
    rotated.push_back(*SigningKey::FromPem(key_->PublicPem()));
    const SignatureCheck check = CheckSignature(Setup(), rotated);
    EXPECT_EQ(check.verdict, SignatureVerdict::Valid);
    // keyIndex is the position in the list that was passed in; key_ stands second, so the index is
    // 1.
    EXPECT_EQ(check.keyIndex, 1u);
}

TEST_F(Signature, NeitherADamagedFileNorAPublicKeySigns) {
    std::string bytes = test::ReadFile(Setup());
    // Byte 10 lies inside the 5000-byte program, so the file is damaged. Signing must refuse, name
    // the program in its error and leave the file untouched.
    bytes[10] ^= 0x01;
    test::WriteFile(root_.At("bad"), bytes);
    std::string error;
    EXPECT_FALSE(SignSetupFile(root_.At("bad"), *key_, error));
    EXPECT_NE(error.find("Programm"), std::string::npos) << error;
    EXPECT_EQ(test::ReadFile(root_.At("bad")), bytes);
    // A key without a private part cannot sign, and neither can the bare program, which has no
    // payload container. After these refusals the setup is still Unsigned.
    EXPECT_FALSE(SignSetupFile(Setup(), trusted_.front(), error));
    EXPECT_FALSE(SignSetupFile(root_.At("program"), *key_, error));
    EXPECT_EQ(CheckSignature(Setup(), trusted_).verdict, SignatureVerdict::Unsigned);
}

TEST(SigningKeys, KeysAndFingerprintsRoundTrip) {
    const auto key = SigningKey::Generate();
    ASSERT_TRUE(key);
    EXPECT_TRUE(key->HasPrivatePart());
    const auto again = SigningKey::FromPem(key->PrivatePem());
    const auto pub = SigningKey::FromPem(key->PublicPem());
    ASSERT_TRUE(again && pub);
    EXPECT_FALSE(pub->HasPrivatePart());
    EXPECT_EQ(pub->PrivatePem(), "");
    EXPECT_EQ(again->Fingerprint(), key->Fingerprint());
    EXPECT_EQ(pub->Fingerprint(), key->Fingerprint());
    const std::string text = FingerprintText(key->Fingerprint());
    // The text form is 64 characters long. One character less is refused, and so are 64 'g'
    // characters.
    EXPECT_EQ(text.size(), 64u);
    EXPECT_EQ(ParseFingerprint(text), key->Fingerprint());
    const std::vector<std::uint8_t> message{1, 2, 3};
    const auto signature = key->Sign(message);
    ASSERT_TRUE(signature);
    EXPECT_TRUE(pub->Verify(message, *signature));
    EXPECT_FALSE(pub->Verify(std::vector<std::uint8_t>{1, 2, 4}, *signature));
    // A public key's Sign returns nothing.
    EXPECT_FALSE(pub->Sign(message));
    for (const char* bad :
         {"", "abc", "zz", "-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n"})
        EXPECT_FALSE(SigningKey::FromPem(bad)) << bad;
    EXPECT_FALSE(ParseFingerprint(text.substr(1)));
    EXPECT_FALSE(ParseFingerprint(std::string(64, 'g')));
}

}  // namespace
}  // namespace tavo
