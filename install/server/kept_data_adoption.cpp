/*
 * Decides whether a server folder's data folder, owned by a uid that has no account, is taken over
 * for the service account, and carries that out. PlanKeptDataAdoption only reads: it needs
 * administrator rights and a data folder whose owner is not root, not the setup's effective user
 * and not the service account. That uid must also have no passwd entry, and the folder must have
 * been made by an earlier installation of this setup. AdoptKeptServerData follows that plan: it
 * makes the account again, hands over the private folders and rewrites the kept-data record.
 * FinishKeptDataAdoption comes after the server is installed.
 */
#include "install/server/kept_data_adoption.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

#include "foundation/folder_ops.h"
#include "foundation/log.h"
#include "foundation/text.h"
#include "platform/identity.h"
#include "platform/registry.h"
#include "platform/safe_folder.h"
#include "platform/service_account.h"
#include "platform/service_record.h"
#include "platform/unique_fd.h"
#include "setup/installed_product.h"
#include "setup/kept_server_data.h"
#include "setup/step_list.h"

namespace tavo {
namespace {

// The uninstall list is read whole into memory; a larger file is not taken as ours.
constexpr std::size_t kMaxListBytes = 16 * 1024 * 1024;

// The folder comes with a trailing "/", cut off so that lstat sees the entry itself:
// "/srv/db/data/" becomes "/srv/db/data". A link there, or anything that is not a folder, gives
// nullopt.
std::optional<struct stat> FolderState(const std::string& folder) {
    struct stat st {};
    const std::string bare = folder.substr(0, folder.size() - 1);
    if (::lstat(bare.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
    return st;
}

// True only when the uninstall entry's "Pfad", normalized, equals serverDir; a missing key or an
// empty or unreadable value gives false.
bool ServerEntryNames(const std::string& serverDir) {
    platform::Registry reg(platform::RegHive::LocalMachine);
    const std::string key(kServerUninstallKey);
    if (!reg.KeyExists(key) || !reg.OpenKeyReadOnly(key)) return false;
    const auto path = reg.ReadString("Pfad");
    return path && !path->empty() && NormalizeFolder(*path) == serverDir;
}

// The uninstall list of the folder names its data folder: the list of an installation of
// ours. Read without following a link, in a folder only root may change.
bool ListNamesDataFolder(const std::string& serverDir) {
    const platform::UniqueFd fd(
        ::open((serverDir + "install.log").c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != 0 ||
        st.st_size > static_cast<off_t>(kMaxListBytes))
        return false;
    std::string text(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t done = 0;
    // Stops at end of file or on an error; the bytes not read stay '\0' and match nothing.
    while (done < text.size()) {
        const ssize_t n = ::read(fd.get(), text.data() + done, text.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    // The search ignores case, so "PFAD /srv/db/data/" matches for serverDir "/srv/db/".
    return LowerCase(text).find(LowerCase("pfad " + serverDir + "data/")) != std::string::npos;
}

bool MadeByOurInstallation(const std::string& serverDir, const std::optional<KeptServerData>& kept,
                           uid_t owner) {
    // A record naming this folder decides alone: a negative uid accepts any owner, otherwise it
    // must equal the owner. The entry and the list are asked only without such a record.
    if (kept && kept->serverDir == serverDir)
        return kept->uid < 0 || static_cast<uid_t>(kept->uid) == owner;
    return ServerEntryNames(serverDir) || ListNamesDataFolder(serverDir);
}

// The server's private folders that the lost account owned go to the account.
bool GivePrivateFolders(const std::string& serverDir, uid_t formerOwner,
                        const std::string& account) {
    bool given = true;
    for (const char* name : {"data/", "tmp/", "files/", "ssl/"}) {
        const auto st = FolderState(serverDir + name);
        // Written as call && given, so every folder is tried even after one failed; only folders
        // still owned by formerOwner move.
        if (st && st->st_uid == formerOwner)
            given = platform::GiveFolderToAccount(serverDir + name, account) && given;
    }
    return given;
}

}  // namespace

KeptDataPlan PlanKeptDataAdoption(const std::string& serverDir) {
    if (!platform::IsAdministrator()) return {};
    const auto data = FolderState(serverDir + "data/");
    // No data folder, or one of root or of the setup's own account, needs no adoption.
    if (!data || data->st_uid == 0 || data->st_uid == ::geteuid()) return {};
    const passwd* entry = ::getpwnam(platform::ServiceAccountName().c_str());
    if (entry && data->st_uid == entry->pw_uid) return {};
    // A uid with an account of its own is another user's: the folder checks refuse it.
    if (::getpwuid(data->st_uid) ||
        !MadeByOurInstallation(serverDir, ReadKeptServerData(), data->st_uid))
        return {};
    return {true, data->st_uid};
}

KeptDataAdoption AdoptKeptServerData(const std::string& serverDir) {
    KeptDataAdoption adoption;
    const auto kept = ReadKeptServerData();
    adoption.recordOfThisFolder = kept && kept->serverDir == serverDir;
    const std::string account = platform::ServiceAccountName();
    const bool keptMark =
        adoption.recordOfThisFolder && kept->account == account && kept->accountCreated;
    const KeptDataPlan plan = PlanKeptDataAdoption(serverDir);
    if (!plan.adopt) {
        // Kept with its account: the account's mark comes back with the data.
        const auto data = FolderState(serverDir + "data/");
        const passwd* entry = ::getpwnam(account.c_str());
        adoption.markAccountCreated = keptMark && data && entry && data->st_uid == entry->pw_uid;
        return adoption;
    }
    WriteLog("Datenordner gehört der Uid " + std::to_string(plan.formerOwner) + " ohne Konto");
    bool created = false;
    // Without the account the data keeps its owner and the record is left untouched.
    if (platform::EnsureServiceAccount(account, created) != 0) {
        AddStep("Das Dienstkonto %a konnte nicht angelegt werden|" + account, kStepError);
        return adoption;
    }
    if (created) AddStep("Dienstkonto %a angelegt|" + account, kStepOk);
    AddStep("Vorhandene Datenbanken an das Dienstkonto %a übergeben|" + account, kStepOpen);
    AddStepResult(GivePrivateFolders(serverDir, plan.formerOwner, account));
    adoption.markAccountCreated = created || keptMark;
    // Until the installation is through, the record names the account that owns the data now.
    if (const passwd* now = ::getpwnam(account.c_str()))
        adoption.recordOfThisFolder = RecordKeptServerData(
            {serverDir, account, static_cast<long long>(now->pw_uid), adoption.markAccountCreated});
    return adoption;
}

void FinishKeptDataAdoption(const KeptDataAdoption& adoption, const std::string& serviceName) {
    // A mark that could not be set is only logged; the record is forgotten regardless.
    if (adoption.markAccountCreated && !platform::SetServiceAccountCreated(serviceName, true))
        WriteLog("Konnte die Marke AccountCreated nicht setzen: " + serviceName);
    if (adoption.recordOfThisFolder) ForgetKeptServerData();
}

}  // namespace tavo
