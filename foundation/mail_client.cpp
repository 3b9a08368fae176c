/*
 * Finds the mail client programs listed in the registry and hands a message to one of them, or to
 * xdg-email, as a separate process. The constructor runs its steps in a needed order:
 * ReadMapiSettings and ReadProfiles only record values, ReadClients fills clients_ and picks the
 * default into clientInUse_, and LoadClientLib then resolves the program for that choice into
 * libraryPath_. setmailprogramm changes the choice and reloads. SendMail turns a TMapiMessage into
 * command-line arguments, starts the program and maps its exit to a MAPISendMail-style result code
 * that mail.cpp turns into text.
 */
#include "foundation/mail_client.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "foundation/dialogs.h"
#include "foundation/folder_ops.h"
#include "foundation/log.h"
#include "foundation/process_messages.h"
#include "foundation/text.h"
#include "foundation/translate.h"
#include "platform/process.h"
#include "platform/registry.h"

namespace tavo {
namespace {

constexpr char kMessagingKey[] = "\\SOFTWARE\\Microsoft\\Windows Messaging Subsystem";
constexpr char kClientsKey[] = "\\SOFTWARE\\Clients\\Mail";
constexpr char kProfilesKey[] =
    "\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Windows Messaging Subsystem\\Profiles";
// The system's own hand-over, the counterpart of the system MAPI library.
constexpr char kSystemMailProgram[] = "xdg-email";
// How long a started client may take to refuse the message; one that runs longer has
// taken it over (it shows the message to the user).
constexpr auto kRefusalWindow = std::chrono::seconds(10);

std::string ValueOr(platform::Registry& reg, const std::string& name) {
    return reg.ReadString(name).value_or("");
}

// Environment variables expanded, as the registry stores such paths.
std::string Expanded(const std::string& path) {
    std::string expanded = NormalizeFolder(path);
    // The normalized form loses its last character unless the given path itself ended with '/'; an
    // empty result is left alone.
    if (!path.empty() && path.back() != '/' && !expanded.empty()) expanded.pop_back();
    return expanded;
}

bool Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The library path of a client: as written if that file exists, else its file name looked
// for in the folders of PATH.
std::string LocateLibrary(const std::string& written) {
    const std::string path = Expanded(written);
    if (Exists(path)) return path;
    // When PATH has no such file either, the expanded path as written is returned, so the caller
    // still has something to test and log.
    const std::string found = platform::FindProgram(FileNameOfPath(path));
    return found.empty() ? path : found;
}

// A regular file this process may execute; the same test decides hasSendMail and whether
// LoadClientLib accepts a path.
bool Runnable(const std::string& path) {
    return Exists(path) && ::access(path.c_str(), X_OK) == 0;
}

// xdg-email's exit codes as MAPISendMail results: 2 a file is missing, 5 no permission.
int ResultOfExit(int exitCode) {
    switch (exitCode) {
        case 0:
            return 0;
        case 2:
            return 11;
        case 5:
            return 12;
        // Any other exit code reads as 2, the unknown-error result.
        default:
            return 2;
    }
}

// xdg-email makes CR LF of every LF itself; a CR of ours would come out doubled.
std::string LfLineEnds(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Only the CR of a CR LF pair is skipped; a lone CR is kept.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out += text[i];
    }
    return out;
}

// Options come first and main recipients last as plain arguments: To a, Cc b and subject s give
// --utf8 --cc b --subject s a.
std::vector<std::string> Arguments(const TMapiMessage& message) {
    std::vector<std::string> args = {"--utf8"};
    for (const TMapiMessage::Recipient& r : message.recipients) {
        if (r.recipientClass == TMapiMessage::Cc) args.push_back("--cc");
        if (r.recipientClass == TMapiMessage::Bcc) args.push_back("--bcc");
        // A copy or blind-copy address goes right after its own option; main recipients wait for
        // the loop at the end.
        if (r.recipientClass != TMapiMessage::To) args.push_back(r.address);
    }
    if (!message.subject.empty()) args.insert(args.end(), {"--subject", message.subject});
    if (!message.body.empty()) args.insert(args.end(), {"--body", LfLineEnds(message.body)});
    for (const std::string& file : message.attachments) args.insert(args.end(), {"--attach", file});
    for (const TMapiMessage::Recipient& r : message.recipients)
        if (r.recipientClass == TMapiMessage::To) args.push_back(r.address);
    return args;
}

}  // namespace

// ReadClients must run before LoadClientLib, which reads clientInUse_ and clients_ to choose
// between the client's own program and the system one.
TmyMapiClient::TmyMapiClient(bool systemMapi) : systemMapi_(systemMapi) {
    WriteLog("TmyMapiClient.create", 1);
    ReadMapiSettings();
    ReadClients();
    ReadProfiles();
    LoadClientLib();
    WriteLog("TmyMapiClient.create", -1);
}

void TmyMapiClient::ReadMapiSettings() {
    WriteLog("readmapisettings", 0);
    platform::Registry reg(platform::RegHive::LocalMachine);
    // Without the key the flags keep their initial values.
    if (!reg.OpenKeyReadOnly(kMessagingKey)) return;
    const std::string mapiX = ValueOr(reg, "MAPIX");
    const std::string mapi = ValueOr(reg, "MAPI");
    // Only the exact string "1" counts as enabled.
    mapiX_ = mapiX == "1";
    mapi_ = mapi == "1";
    mapiXVersion_ = ValueOr(reg, "MAPIXVER");
    WriteLog("Mapi: Mapi/SimpleMapi/Version " + mapiX + "/" + mapi + "/" + mapiXVersion_, 0);
}

void TmyMapiClient::ReadClients() {
    platform::Registry reg(platform::RegHive::LocalMachine);
    if (!reg.OpenKeyReadOnly(kClientsKey)) {
        WriteLog("Mapi: Key SOFTWARE\\Clients\\Mail existiert nicht", 0);
        return;
    }
    // The key's unnamed value names the default client; it is compared with each subkey name
    // without regard to case.
    const std::string defaultName = ValueOr(reg, "");
    const std::vector<std::string> keys = reg.GetKeyNames();
    if (keys.empty()) {
        WriteLog("Mapi: Client-Liste existiert nicht", 0);
        return;
    }
    for (const std::string& key : keys) {
        platform::Registry sub(platform::RegHive::LocalMachine);
        Client client;
        client.key = key;
        // A subkey that cannot be opened still yields an entry, with empty name and library, so
        // hasSendMail is false.
        if (sub.OpenKeyReadOnly(std::string(kClientsKey) + "\\" + key)) {
            client.name = ValueOr(sub, "");
            const std::string dllPath = ValueOr(sub, "DLLPath");
            if (!dllPath.empty()) client.library = LocateLibrary(dllPath);
        }
        client.hasSendMail = !client.library.empty() && Runnable(client.library);
        // When several subkeys match, the last one wins; with no match defaultClient_ keeps its
        // earlier value.
        if (LowerCase(key) == LowerCase(defaultName))
            defaultClient_ = static_cast<int>(clients_.size());
        clients_.push_back(std::move(client));
    }
    // The client in use starts as the default; a negative index means none and sends LoadClientLib
    // to the system program.
    clientInUse_ = defaultClient_;
    if (clientInUse_ >= 0)
        WriteLog("Mapi: DefaultClient " + clients_[clientInUse_].name + " in " +
                     clients_[clientInUse_].library,
                 0);
}

void TmyMapiClient::ReadProfiles() {
    platform::Registry reg(platform::RegHive::CurrentUser);
    if (!reg.OpenKeyReadOnly(kProfilesKey)) return;
    defaultProfile_ = ValueOr(reg, "DefaultProfile");
    profiles_ = reg.GetKeyNames();
}

void TmyMapiClient::LoadClientLib() {
    // The client's own program is used only when the system hand-over is not asked for and a
    // client with a library is chosen; otherwise xdg-email.
    const bool own = !systemMapi_ && clientInUse_ >= 0 && !clients_[clientInUse_].library.empty();
    const std::string wanted = own ? clients_[clientInUse_].library : kSystemMailProgram;
    WriteLog("LoadClientLib:" + wanted, 0);
    const std::string path =
        wanted.find('/') == std::string::npos ? platform::FindProgram(wanted) : wanted;
    // On either failure the user gets a notice and libraryPath_ stays empty, so SendMail later
    // answers 2.
    if (path.empty() || !Exists(path)) {
        ShowNotice(
            "E-Mail-Library \"%a\" existiert nicht. Bitte E-Mailprogramm reparieren oder "
            "neu installieren.|" +
            MessageValue(wanted));
        return;
    }
    if (!Runnable(path)) {
        ShowNotice("E-Mail-Library \"%a\" konnte nicht geladen werden.|" + MessageValue(path));
        return;
    }
    // Set only after both checks pass; UnloadClientLib clears the same pair.
    libraryPath_ = path;
    sendMail_ = true;
    WriteLog("LoadClientLib:ok", 0);
}

void TmyMapiClient::UnloadClientLib() {
    libraryPath_.clear();
    sendMail_ = false;
}

bool TmyMapiClient::setmailprogramm(const std::string& name) {
    WriteLog("setmailprogramm:" + name, 0);
    const std::string wanted = LowerCase(name);
    for (size_t i = 0; i < clients_.size(); ++i) {
        // The client already in use is skipped, so asking for it again returns false and reloads
        // nothing; the first other case-insensitive name match is taken.
        if (static_cast<int>(i) == clientInUse_ || LowerCase(clients_[i].name) != wanted) continue;
        // Clearing first means a failed load leaves no earlier program path behind.
        UnloadClientLib();
        clientInUse_ = static_cast<int>(i);
        LoadClientLib();
        return true;
    }
    return false;
}

int TmyMapiClient::SendMail(const TMapiMessage& message, int /*flags*/) const {
    // The program always shows the message for review; the flags have nothing to add.
    if (libraryPath_.empty()) return 2;
    const platform::SpawnResult started =
        platform::SpawnProgram(libraryPath_, Arguments(message), "", false);
    // A negative pid means the start failed, reported as the unknown-error result.
    if (started.pid < 0) return 2;
    const auto deadline = std::chrono::steady_clock::now() + kRefusalWindow;
    // Polls every 10 ms while letting the UI handle events; an exit within the window goes through
    // ResultOfExit, e.g. exit 2 gives 11.
    while (std::chrono::steady_clock::now() < deadline) {
        if (const auto code = platform::PollExit(started.pid)) return ResultOfExit(*code);
        ProcessMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Still running at the deadline: the message counts as accepted and the program is left
    // running.
    return 0;
}

}  // namespace tavo
