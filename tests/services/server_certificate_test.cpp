// The server's TLS identity as OpenSSL itself judges it: a chain to the installation's own
// authority, for the names given and no others, with the key that belongs to it.
#include "services/server_certificate.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tavo {
namespace {

// One deleter type for four OpenSSL object kinds; the overload is chosen by pointer type, so each
// unique_ptr below releases its object with the matching _free call.
struct Free {
    void operator()(X509* p) const { X509_free(p); }
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
    void operator()(X509_STORE* p) const { X509_STORE_free(p); }
    void operator()(X509_STORE_CTX* p) const { X509_STORE_CTX_free(p); }
};

// Reads the first PEM certificate from the text through a read-only memory BIO. The result is null
// when the text holds no certificate that parses. The BIO is freed at once, while the certificate
// stays owned by the returned pointer.
std::unique_ptr<X509, Free> Certificate(const std::string& pem) {
    BIO* in = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    std::unique_ptr<X509, Free> certificate(PEM_read_bio_X509(in, nullptr, nullptr, nullptr));
    BIO_free(in);
    return certificate;
}

std::unique_ptr<EVP_PKEY, Free> PrivateKey(const std::string& pem) {
    BIO* in = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    std::unique_ptr<EVP_PKEY, Free> key(PEM_read_bio_PrivateKey(in, nullptr, nullptr, nullptr));
    BIO_free(in);
    return key;
}

// Whether the server certificate verifies against the authority for the TLS server purpose.
bool Verifies(X509* server, X509* authority) {
    // The store holds the given authority as its only trust anchor, and no intermediates are
    // passed (nullptr), so the server certificate verifies only if that authority signed it
    // directly. Any failed allocation or setup step counts as not verified.
    std::unique_ptr<X509_STORE, Free> store(X509_STORE_new());
    std::unique_ptr<X509_STORE_CTX, Free> context(X509_STORE_CTX_new());
    if (!store || !context || X509_STORE_add_cert(store.get(), authority) != 1 ||
        X509_STORE_CTX_init(context.get(), store.get(), server, nullptr) != 1)
        return false;
    // With the SSL server purpose set, X509_verify_cert also rejects a certificate whose key usage
    // or extended key usage does not allow a TLS server.
    X509_STORE_CTX_set_purpose(context.get(), X509_PURPOSE_SSL_SERVER);
    return X509_verify_cert(context.get()) == 1;
}

TEST(ServerCertificates, AChainToTheirOwnAuthorityForTheNamesGiven) {
    std::string error;
    const auto made = MakeServerCertificates(
        {"localhost", "127.0.0.1", "::1", "buero-server", "10.1.2.3"}, error);
    ASSERT_TRUE(made) << error;
    const auto authority = Certificate(made->caCertificate);
    const auto server = Certificate(made->serverCertificate);
    const auto key = PrivateKey(made->serverKey);
    // All three PEM texts must parse before any pointer below is dereferenced.
    ASSERT_TRUE(authority && server && key);
    EXPECT_TRUE(Verifies(server.get(), authority.get()));
    EXPECT_EQ(X509_check_private_key(server.get(), key.get()), 1);
    // X509_check_ca returns 1 for a certificate whose basic constraints mark it as an authority,
    // and 0 for one that is none.
    EXPECT_EQ(X509_check_ca(authority.get()), 1);
    EXPECT_EQ(X509_check_ca(server.get()), 0) << "the server's certificate signs nothing";

    const struct {
        const char* name;
        bool address;
        bool matches;
    } cases[] = {
        {"localhost", false, true}, {"buero-server", false, true},
        {"127.0.0.1", true, true},  {"::1", true, true},
        {"10.1.2.3", true, true},   {"anderer-server", false, false},
        {"10.1.2.4", true, false},  {"buero-server.example", false, false},
    };
    for (const auto& c : cases) {
        const int result = c.address ? X509_check_ip_asc(server.get(), c.name, 0)
                                     : X509_check_host(server.get(), c.name, 0, 0, nullptr);
        EXPECT_EQ(result == 1, c.matches) << c.name;
    }

    // Another installation's authority vouches for nothing of this one.
    const auto other = MakeServerCertificates({"localhost"}, error);
    ASSERT_TRUE(other) << error;
    // A second call makes a new authority and a new key. The first server certificate must not
    // verify against the new authority, and the two keys differ.
    EXPECT_FALSE(Verifies(server.get(), Certificate(other->caCertificate).get()));
    EXPECT_NE(other->serverKey, made->serverKey);
}

TEST(ServerCertificates, NamesThatWouldChangeTheListAreLeftOut) {
    std::string error;
    // The list holds a name with a comma and "DNS:", an empty name and a name with a space, and
    // the call must still succeed. Only two things are checked: "localhost" still matches and
    // "evil" gains no match.
    const auto made = MakeServerCertificates({"localhost", "x,DNS:evil", "", "a b"}, error);
    ASSERT_TRUE(made) << error;
    const auto server = Certificate(made->serverCertificate);
    ASSERT_TRUE(server);
    EXPECT_EQ(X509_check_host(server.get(), "localhost", 0, 0, nullptr), 1);
    EXPECT_NE(X509_check_host(server.get(), "evil", 0, 0, nullptr), 1);
}

TEST(ServerNames, AlwaysTheLoopbackNamesAndThisComputersOwn) {
    const std::vector<std::string> names = ServerNames();
    for (const char* name : {"localhost", "127.0.0.1", "::1"})
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
    // The buffer starts zeroed and gethostname gets one byte less than its size, so the name stays
    // terminated even if it is cut short.
    char host[256] = "";
    ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
    EXPECT_NE(std::find(names.begin(), names.end(), std::string(host)), names.end());
}

}  // namespace
}  // namespace tavo
