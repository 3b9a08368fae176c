#include "install/server/server_config.h"

#include <exception>

#include "foundation/text.h"
#include "install/server/secure_server.h"
#include "install/server/server_port.h"
#include "install/server/server_service.h"
#include "services/ini_file2.h"
#include "services/server_certificate.h"
#include "services/server_log.h"
#include "setup/step_list.h"

namespace tavo {
namespace {

// The section name matches the file's "[mysqld]" header in any case.
constexpr char kSection[] = "MySQLd";
constexpr char kClientSection[] = "client";
// Every interface: the product's PCs need the server, and reach it through the product's
// account alone.
constexpr char kAllInterfaces[] = "*";
constexpr int kTableCache = 256;

void WriteKeys(TIniFile2& ini, const std::string& serverDir, const std::string& tempDir) {
    // This server takes a bare language name as a folder below its compiled-in share folder
    // and refuses to start; the German messages of its own tree, by their full path, are
    // what "german" means.
    ini.WriteString(kSection, "language", ConfigPath(serverDir + "share/german/"));
    // The same setting by its current name, written after it so that it counts: the folder of
    // every language, from which lc-messages takes German and a session another language.
    ini.WriteString(kSection, "lc-messages-dir", ConfigPath(serverDir + "share/"));
    ini.WriteString(kSection, "basedir", ConfigPath(serverDir));
    ini.WriteString(kSection, "datadir", ConfigPath(serverDir + "data/"));
    ini.WriteString(kSection, "tmpdir", ConfigPath(tempDir));
    ini.WriteString(kSection, "datadir", ConfigPath(serverDir + "data/"));
    // Packets of 1000M let every client make the server hold a gigabyte for one statement;
    // the product needs far less.
    ini.WriteString(kSection, "max_allowed_packet", "64M");
    ini.WriteInteger(kSection, "table_cache", kTableCache);
    ini.WriteString(kSection, "sort_buffer_size", "4M");
    ini.WriteString(kSection, "read_buffer_size", "2M");
    ini.WriteString(kSection, "read_rnd_buffer_size", "4M");
    ini.WriteString(kSection, "myisam_sort_buffer_size", "64M");
    // A size switches the query cache on, whose one lock every write waits for.
    ini.WriteString(kSection, "query_cache_size", "0");
    ini.WriteString(kSection, "query_cache_type", "0");
    ini.WriteString(kSection, "net_read_timeout", "300");
    ini.WriteString(kSection, "net_write_timeout", "300");
    ini.WriteString(kSection, "secure_file_priv", ConfigPath(ServerFilesDir(serverDir)));
    // Its own log by its full path, which FLUSH ERROR LOGS reopens; rotated by logrotate.
    ini.WriteString(kSection, "log_error", ConfigPath(ServerLogFile(kServerServiceName)));
}

}  // namespace

std::string ServerFilesDir(const std::string& serverDir) {
    return serverDir + "files/";
}

std::string ConfigPath(const std::string& path) {
    std::string result = path;
    ReplaceAll(result, "\\", "/");
    if (result.find(' ') != std::string::npos) result = "\"" + result + "\"";
    return result;
}

bool WriteServerConfig(const std::string& serverDir, const std::string& tempDir,
                       std::optional<int> portOverride, bool tls) {
    const std::string file = serverDir + "my.ini";
    AddStep("Anpassen von %a|" + file, kStepOpen);
    bool saved = false;
    try {
        TIniFile2 ini(file);
        WriteKeys(ini, serverDir, tempDir);
        if (tls) {
            ini.WriteString(kSection, "ssl_ca", ConfigPath(ServerCaFile(serverDir)));
            ini.WriteString(kSection, "ssl_cert", ConfigPath(ServerCertificateFile(serverDir)));
            ini.WriteString(kSection, "ssl_key", ConfigPath(ServerKeyFile(serverDir)));
            // Every connection over the network, whatever account, in TLS; the socket is local.
            ini.WriteString(kSection, "require_secure_transport", "ON");
        }
        if (portOverride) ini.WriteInteger(kSection, "port", *portOverride);
        ini.WriteString(kSection, "bind-address", portOverride ? kLoopbackAddress : kAllInterfaces);
        // The clients of this folder (mariadb --defaults-file=my.ini) reach this server.
        ini.WriteInteger(kClientSection, "port", portOverride.value_or(kDefaultServerPort));
        ini.WriteString(kClientSection, "socket",
                        ConfigPath(serverDir + "data/" + kServerSocketName));
        // A save that failed is a failed step, not a silent loss in the destructor.
        saved = ini.UpdateFile();
    } catch (const std::exception&) {
        saved = false;
    }
    AddStepResult(saved);
    return saved;
}

bool SetServerNetworking(const std::string& serverDir, bool on) {
    try {
        TIniFile2 ini(serverDir + "my.ini");
        ini.WriteString(kSection, "skip-networking", on ? "0" : "1");
        // Relative to the data folder, where the server runs.
        ini.WriteString(kSection, "socket", kServerSocketName);
        return ini.UpdateFile();
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace tavo
