#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tavo {

// The TLS identity of the database server, made at installation with OpenSSL: a certificate
// authority of this installation alone and the server's key and certificate signed by it.
// The authority's key is never kept, so nobody can sign another certificate with it; clients
// verify the server against the authority's certificate. All in PEM.
struct ServerCertificates {
    std::string caCertificate;
    std::string serverCertificate;
    std::string serverKey;  // unencrypted: the server reads it at start
};

// names: the host names and addresses clients reach the server by (subject alternative
// names; addresses as text). None, with the reason in error, when OpenSSL fails.
std::optional<ServerCertificates> MakeServerCertificates(const std::vector<std::string>& names,
                                                         std::string& error);

// Where the server folder keeps them: ssl/ with ca.pem, server-cert.pem and server-key.pem.
std::string ServerTlsFolder(const std::string& serverDir);
std::string ServerCaFile(const std::string& serverDir);
std::string ServerCertificateFile(const std::string& serverDir);
std::string ServerKeyFile(const std::string& serverDir);

// The names of this computer clients may use: localhost, 127.0.0.1, ::1, its host name (and
// the full one) and the addresses of its interfaces.
std::vector<std::string> ServerNames();

}  // namespace tavo
