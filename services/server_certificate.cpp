/*
 * Builds a two-level TLS identity with OpenSSL. MakeServerCertificates generates two RSA keys,
 * makes an authority certificate that signs itself and a server certificate signed with the
 * authority's key, and returns all three as PEM text; the authority's key is freed when the
 * function returns. NewCertificate fills the common fields, AddExtension attaches X509v3
 * extensions from their text form, AlternativeNames turns names such as those from ServerNames
 * into the subjectAltName list, and OpenSslError turns the queued OpenSSL error into the message.
 * The path helpers place the files under serverDir + "ssl/".
 */
#include "services/server_certificate.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace tavo {
namespace {

constexpr int kKeyBits = 2048;
// Ten years of 366 days: 10 * 366 * 86400 = 316,224,000 seconds.
constexpr long kValidSeconds = 10L * 366 * 24 * 60 * 60;

// One overload per OpenSSL type, so that Key, Certificate, Memory and the serial's BIGNUM each
// free with the matching call.
struct Free {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
    void operator()(X509* p) const { X509_free(p); }
    void operator()(BIO* p) const { BIO_free(p); }
    void operator()(BIGNUM* p) const { BN_free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Free>;
using Certificate = std::unique_ptr<X509, Free>;
using Memory = std::unique_ptr<BIO, Free>;

// Takes the oldest queued error and then clears the queue, so a later message cannot pick up a
// stale one; with nothing queued the message stands alone, e.g. "Schlüssel nicht erzeugt".
std::string OpenSslError(const std::string& what) {
    const unsigned long code = ERR_get_error();
    char text[256] = "";
    if (code != 0) ERR_error_string_n(code, text, sizeof text);
    ERR_clear_error();
    return what + (code != 0 ? std::string(": ") + text : std::string());
}

// The issuer is set in the context because "hash" and "keyid:always" read key identifiers from it;
// without a config database the value text cannot refer to sections. The built extension is freed
// here, whether or not it was added.
bool AddExtension(X509* certificate, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    if (!extension) return false;
    const bool added = X509_add_ext(certificate, extension, -1) == 1;
    X509_EXTENSION_free(extension);
    return added;
}

// A version 3 certificate for key, named commonName, valid from now on, with a random serial.
Certificate NewCertificate(EVP_PKEY* key, const std::string& commonName) {
    Certificate certificate(X509_new());
    // Version value 2 is X.509 v3, the version that carries extensions.
    if (!certificate || X509_set_version(certificate.get(), 2) != 1) return nullptr;
    std::unique_ptr<BIGNUM, Free> serial(BN_new());
    // 127 random bits keep the serial non-negative and below 2^127, inside the 20-octet limit for
    // serials.
    if (!serial || BN_rand(serial.get(), 127, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) != 1 ||
        !BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(certificate.get())))
        return nullptr;
    // Only the subject is named here; the caller sets the issuer, to the authority itself or to
    // the authority's subject.
    X509_NAME* name = X509_get_subject_name(certificate.get());
    // Length -1 lets OpenSSL measure the name; notBefore lies 60 seconds back so a client whose
    // clock runs slightly behind does not reject a fresh certificate.
    if (X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>(commonName.c_str()), -1,
                                   -1, 0) != 1 ||
        !X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -60) ||
        !X509_gmtime_adj(X509_getm_notAfter(certificate.get()), kValidSeconds) ||
        X509_set_pubkey(certificate.get(), key) != 1)
        return nullptr;
    return certificate;
}

// inet_pton writes the address into buffer, which is sized for the larger IPv6 form.
bool IsAddress(const std::string& name) {
    unsigned char buffer[sizeof(in6_addr)];
    return inet_pton(AF_INET, name.c_str(), buffer) == 1 ||
           inet_pton(AF_INET6, name.c_str(), buffer) == 1;
}

// Example: {"localhost", "::1", "a b"} gives "DNS:localhost,IP:::1"; "::1" passes as an address
// despite its colons, "a b" is dropped.
std::string AlternativeNames(const std::vector<std::string>& names) {
    std::string list;
    for (const std::string& name : names) {
        const bool address = IsAddress(name);
        // A host name that would change the list's meaning is left out (":" belongs to IPv6).
        if (!address && (name.empty() || name.find_first_of(",:= \t\r\n") != std::string::npos))
            continue;
        list += (list.empty() ? "" : ",") + std::string(address ? "IP:" : "DNS:") + name;
    }
    return list;
}

// A memory BIO holds no terminating zero, so the bytes are copied by their size; an empty string
// marks failure and the caller checks for it.
std::string Pem(const std::function<int(BIO*)>& write) {
    Memory memory(BIO_new(BIO_s_mem()));
    if (!memory || write(memory.get()) != 1) return {};
    char* data = nullptr;
    const long size = BIO_get_mem_data(memory.get(), &data);
    return size > 0 ? std::string(data, static_cast<size_t>(size)) : std::string();
}

}  // namespace

std::optional<ServerCertificates> MakeServerCertificates(const std::vector<std::string>& names,
                                                         std::string& error) {
    const Key caKey(EVP_RSA_gen(kKeyBits));
    const Key serverKey(EVP_RSA_gen(kKeyBits));
    if (!caKey || !serverKey) {
        error = OpenSslError("Schlüssel nicht erzeugt");
        return std::nullopt;
    }
    const Certificate ca = NewCertificate(caKey.get(), "Zelvo Verbindomat Datenbank-CA");
    const Certificate server = NewCertificate(serverKey.get(), "Zelvo Verbindomat Datenbankserver");
    const std::string alternatives = AlternativeNames(names);
    // One chain, one message: the authority is made self-signed and signed first, and its
    // subjectKeyIdentifier must exist before the server's authorityKeyIdentifier "keyid:always"
    // copies it; an empty name list adds no subjectAltName at all.
    if (!ca || !server || X509_set_issuer_name(ca.get(), X509_get_subject_name(ca.get())) != 1 ||
        !AddExtension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE,pathlen:0") ||
        !AddExtension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign") ||
        !AddExtension(ca.get(), ca.get(), NID_subject_key_identifier, "hash") ||
        X509_sign(ca.get(), caKey.get(), EVP_sha256()) <= 0 ||
        X509_set_issuer_name(server.get(), X509_get_subject_name(ca.get())) != 1 ||
        !AddExtension(server.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE") ||
        !AddExtension(server.get(), ca.get(), NID_key_usage,
                      "critical,digitalSignature,keyEncipherment") ||
        !AddExtension(server.get(), ca.get(), NID_ext_key_usage, "serverAuth") ||
        !AddExtension(server.get(), ca.get(), NID_authority_key_identifier, "keyid:always") ||
        (!alternatives.empty() &&
         !AddExtension(server.get(), ca.get(), NID_subject_alt_name, alternatives)) ||
        X509_sign(server.get(), caKey.get(), EVP_sha256()) <= 0) {
        error = OpenSslError("Zertifikat nicht erzeugt");
        return std::nullopt;
    }
    ServerCertificates made;
    made.caCertificate = Pem([&](BIO* out) { return PEM_write_bio_X509(out, ca.get()); });
    made.serverCertificate = Pem([&](BIO* out) { return PEM_write_bio_X509(out, server.get()); });
    // No cipher and no password: the key is written unencrypted.
    made.serverKey = Pem([&](BIO* out) {
        return PEM_write_bio_PrivateKey(out, serverKey.get(), nullptr, nullptr, 0, nullptr,
                                        nullptr);
    });
    if (made.caCertificate.empty() || made.serverCertificate.empty() || made.serverKey.empty()) {
        error = OpenSslError("Zertifikat nicht geschrieben");
        return std::nullopt;
    }
    return made;
}

// serverDir is joined as is and must end in "/": "/opt/db/" gives "/opt/db/ssl/ca.pem".
std::string ServerTlsFolder(const std::string& serverDir) {
    return serverDir + "ssl/";
}
std::string ServerCaFile(const std::string& serverDir) {
    return ServerTlsFolder(serverDir) + "ca.pem";
}
std::string ServerCertificateFile(const std::string& serverDir) {
    return ServerTlsFolder(serverDir) + "server-cert.pem";
}
std::string ServerKeyFile(const std::string& serverDir) {
    return ServerTlsFolder(serverDir) + "server-key.pem";
}

// add drops empty names and duplicates, so the loopback entries and a host name equal to its
// canonical one appear once.
std::vector<std::string> ServerNames() {
    std::vector<std::string> names{"localhost", "127.0.0.1", "::1"};
    const auto add = [&names](const std::string& name) {
        if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
    };
    char host[256] = "";
    // Passing one byte less than the zeroed buffer keeps a terminating zero even when the name is
    // cut.
    if (::gethostname(host, sizeof host - 1) == 0) {
        add(host);
        addrinfo hints{};
        hints.ai_flags = AI_CANONNAME;
        addrinfo* found = nullptr;
        // Only the first result carries the canonical name.
        if (::getaddrinfo(host, nullptr, &hints, &found) == 0) {
            if (found && found->ai_canonname) add(found->ai_canonname);
            ::freeaddrinfo(found);
        }
    }
    ifaddrs* interfaces = nullptr;
    if (::getifaddrs(&interfaces) == 0) {
        for (const ifaddrs* i = interfaces; i; i = i->ifa_next) {
            if (!i->ifa_addr) continue;
            char text[INET6_ADDRSTRLEN] = "";
            const int family = i->ifa_addr->sa_family;
            const void* address =
                family == AF_INET
                    ? static_cast<const void*>(
                          &reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr)
                : family == AF_INET6
                    ? static_cast<const void*>(
                          &reinterpret_cast<const sockaddr_in6*>(i->ifa_addr)->sin6_addr)
                    : nullptr;
            // Link-local addresses need a zone, which certificates cannot name.
            if (address && inet_ntop(family, address, text, sizeof text) &&
                std::string(text).rfind("fe80:", 0) != 0)
                add(text);
        }
        ::freeifaddrs(interfaces);
    }
    return names;
}

}  // namespace tavo
