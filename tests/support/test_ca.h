#pragma once

#include <cstdlib>
#include <string>

namespace tavo::test {

// A certificate authority made by a test, with server certificates for loopback: one it
// signed for 127.0.0.1, one it signed that has expired, one it signed for another name, and
// one that signed itself. Made with the openssl command into a folder of the test.
struct TestCertificates {
    std::string folder;  // ends without "/"

    std::string Authority() const { return folder + "/ca.pem"; }
    std::string Cert(const std::string& kind) const { return folder + "/" + kind + ".pem"; }
    std::string Key(const std::string& kind) const { return folder + "/" + kind + ".key"; }

    // kinds: "valid", "expired", "wrongname", "selfsigned"
    bool Make() const {
        const std::string f = "'" + folder + "'";
        const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
        const std::string sign =
            " -CA " + f + "/ca.pem -CAkey " + f + "/ca.key -set_serial 2 2>/dev/null";
        auto request = [&](const std::string& kind, const std::string& names) {
            return "openssl req" + ec + " -subj /CN=" + kind + " -keyout " + f + "/" + kind +
                   ".key -out " + f + "/" + kind + ".csr -addext subjectAltName=" + names +
                   " 2>/dev/null && ";
        };
        auto signWith = [&](const std::string& kind, const std::string& days) {
            return "openssl x509 -req -in " + f + "/" + kind + ".csr -copy_extensions copy -days " +
                   days + " -out " + f + "/" + kind + ".pem" + sign + " && ";
        };
        const std::string command =
            "openssl req -x509" + ec + " -days 2 -subj /CN=tavo-test-ca -keyout " + f +
            "/ca.key -out " + f + "/ca.pem 2>/dev/null && " + request("valid", "IP:127.0.0.1") +
            signWith("valid", "2") + request("expired", "IP:127.0.0.1") +
            signWith("expired", "-1") + request("wrongname", "DNS:anders.example") +
            signWith("wrongname", "2") + "openssl req -x509" + ec +
            " -days 2 -subj /CN=selfsigned -addext "
            "subjectAltName=IP:127.0.0.1 -keyout " +
            f + "/selfsigned.key -out " + f + "/selfsigned.pem 2>/dev/null";
        return std::system(command.c_str()) == 0;
    }
};

}  // namespace tavo::test
