/*
 * Makes sure the server's three TLS files (authority certificate, server certificate and key)
 * exist in ServerTlsFolder. A complete set is kept as it is. Otherwise a new set comes from
 * MakeServerCertificates and is written through a descriptor of the folder opened by
 * OpenSafeFolder. The folder gets mode 0700, and each file gets 0600 with the effective user and
 * group as owner.
 */
#include "install/server/server_tls.h"

#include <sys/stat.h>
#include <unistd.h>

#include "foundation/file_ops.h"
#include "foundation/folder_ops.h"
#include "foundation/log.h"
#include "platform/safe_folder.h"
#include "services/server_certificate.h"
#include "setup/step_list.h"

namespace tavo {
namespace {

constexpr mode_t kPrivateFile = 0600;
constexpr mode_t kPrivateFolder = 0700;

// One missing file is enough to make the whole set anew, replacing the other two.
bool CompleteSetThere(const std::string& serverDir) {
    return FileExistsW(ServerCaFile(serverDir)) && FileExistsW(ServerCertificateFile(serverDir)) &&
           FileExistsW(ServerKeyFile(serverDir));
}

bool WriteSet(const std::string& serverDir, const ServerCertificates& made) {
    const std::string folder = ServerTlsFolder(serverDir);
    if (!ForceFolder(folder)) return false;
    const platform::OpenedFolder opened =
        platform::OpenSafeFolder(folder, platform::SetupFolderRules(false, false));
    // The mode is set through the opened descriptor, so it applies to the folder that was opened,
    // not to whatever the path names later.
    if (!opened.ok() || ::fchmod(opened.fd.get(), kPrivateFolder) != 0) return false;
    const auto write = [&](const std::string& file, const std::string& text) {
        // Assumes each file lies directly in the folder; a path of the form folder + name yields
        // name for ReplaceFileIn.
        const std::string name = file.substr(folder.size());
        return platform::ReplaceFileIn(opened.fd.get(), name, text, kPrivateFile, ::geteuid(),
                                       ::getegid());
    };
    // The certificates first: a set without its key is made anew by the next installation.
    return write(ServerCaFile(serverDir), made.caCertificate) &&
           write(ServerCertificateFile(serverDir), made.serverCertificate) &&
           write(ServerKeyFile(serverDir), made.serverKey);
}

}  // namespace

bool PrepareServerTls(const std::string& serverDir) {
    if (CompleteSetThere(serverDir)) {
        AddStep("TLS-Zertifikat des Datenbankservers übernommen", kStepOk);
        return true;
    }
    AddStep("TLS-Zertifikat des Datenbankservers erzeugen", kStepOpen);
    std::string error;
    const auto made = MakeServerCertificates(ServerNames(), error);
    const bool written = made && WriteSet(serverDir, *made);
    // Only a failed generation is logged; a failed write shows only as the step result.
    if (!made) WriteLog("TLS: " + error);
    AddStepResult(written);
    return written;
}

}  // namespace tavo
