#include "platform/elevation.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/as_user.h"
#include "platform/desktop_user.h"
#include "platform/folders.h"
#include "platform/private_folder.h"
#include "platform/process.h"
#include "platform/root.h"
#include "platform/system_program.h"
#include "platform/unique_fd.h"

namespace tavo::platform {
namespace {

// pkexec's own ends: the dialog was dismissed (126), root was refused or could not be asked
// (127). The setup's own statuses stay below.
constexpr int kPkexecDismissed = 126;
constexpr int kPkexecRefused = 127;
// An X authority file holds a few cookies; anything much larger is not one.
constexpr off_t kMaxXauthority = 64 * 1024;

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

bool IsDigits(std::string_view text, size_t maxLength) {
    if (text.empty() || text.size() > maxLength) return false;
    for (const char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// A display of this machine's X server, reached through its local socket: ":N", ":N.S",
// "unix:N", "unix:N.S". A TCP display would let root's run connect wherever the text says.
bool IsLocalDisplay(std::string_view display) {
    if (display.starts_with("unix:")) display.remove_prefix(4);
    if (!display.starts_with(':')) return false;
    display.remove_prefix(1);
    const size_t dot = display.find('.');
    if (dot == std::string_view::npos) return IsDigits(display, 5);
    return IsDigits(display.substr(0, dot), 5) && IsDigits(display.substr(dot + 1), 3);
}

// The X authority file the user's programs use: XAUTHORITY, else ~/.Xauthority, when it is a
// file; empty otherwise (a server without cookies, or one that trusts local users).
std::string UsersXauthority() {
    std::string file = Env("XAUTHORITY");
    if (file.empty() && !Env("HOME").empty()) file = Env("HOME") + "/.Xauthority";
    struct stat st {};
    if (file.empty() || file[0] != '/' || ::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    return file;
}

// The value of "/name:value" in args (name in any case); nothing when absent.
std::optional<std::string> SwitchValue(const std::vector<std::string>& args,
                                       std::string_view name) {
    for (const std::string& arg : args) {
        if (arg.size() < name.size() + 2 || arg[0] != '/' || arg[name.size() + 1] != ':') continue;
        bool same = true;
        for (size_t i = 0; i < name.size() && same; ++i)
            same = std::tolower(static_cast<unsigned char>(arg[i + 1])) == name[i];
        if (same) return arg.substr(name.size() + 2);
    }
    return std::nullopt;
}

// The file read by a child that has become the user: root opens nothing of the user's. Only
// the user's own regular file counts; the first byte of the answer says whether it was read.
std::optional<std::string> ReadUsersFile(const UserIds& user, const std::string& path) {
    const auto answer = RunAsUser(user, [&]() -> std::string {
        const UniqueFd fd(
            ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat st {};
        if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != user.uid || st.st_size > kMaxXauthority)
            return "0";
        std::string text(static_cast<size_t>(st.st_size), '\0');
        size_t done = 0;
        while (done < text.size()) {
            const ssize_t got = ::read(fd.get(), text.data() + done, text.size() - done);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            done += static_cast<size_t>(got);
        }
        text.resize(done);
        return "1" + text;
    });
    if (!answer || answer->empty() || (*answer)[0] != '1') return std::nullopt;
    return answer->substr(1);
}

// A new file of root's own, in root's private temporary folder; its path, empty on failure.
std::string SavePrivateCopy(const std::string& content) {
    const std::string folder = PrivateTempFolder(TempFolder());
    if (folder.empty()) return {};
    std::string path = folder + "xauthority-XXXXXX";
    const UniqueFd fd(::mkostemp(path.data(), O_CLOEXEC));
    if (!fd.valid()) return {};
    size_t done = 0;
    while (done < content.size()) {
        const ssize_t wrote = ::write(fd.get(), content.data() + done, content.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) break;
        done += static_cast<size_t>(wrote);
    }
    if (done != content.size()) {
        ::unlink(path.c_str());
        return {};
    }
    return path;
}

std::string AccountName(uid_t uid) {
    const passwd* pw = ::getpwuid(uid);
    return pw && pw->pw_name ? pw->pw_name : std::to_string(uid);
}

int WaitForEnd(pid_t pid) {
    int status = 0;
    pid_t waited;
    do {
        waited = ::waitpid(pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
    if (waited != pid) return -1;
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

bool NeedsRoot() {
    return ::geteuid() != 0 && RootPrefix().empty();
}

RootRun RunThroughPkexec(const std::vector<std::string>& args) {
    RootRun run;
    const std::string display = Env("DISPLAY");
    if (!IsLocalDisplay(display)) {
        run.reason = "keine lokale X-Anzeige für das Setup als root (DISPLAY=\"" + display + "\")";
        return run;
    }
    const std::string pkexec = SystemProgram("pkexec");
    const std::string program = ProgramFile();
    if (pkexec.empty() || program.empty()) {
        run.reason = pkexec.empty() ? "pkexec ist nicht installiert" : "eigene Programmdatei fehlt";
        return run;
    }
    std::vector<std::string> line{program};
    line.insert(line.end(), args.begin(), args.end());
    line.push_back("/" + std::string(kDisplaySwitch) + ":" + display);
    if (const std::string file = UsersXauthority(); !file.empty())
        line.push_back("/" + std::string(kXauthoritySwitch) + ":" + file);
    const SpawnResult started = SpawnProgram(pkexec, line, "", false);
    if (started.pid <= 0) {
        run.reason = "pkexec startet nicht: " + ErrnoText(started.error);
        return run;
    }
    run.status = WaitForEnd(started.pid);
    if (run.status == kPkexecDismissed)
        run.reason = "pkexec: die Abfrage des Passworts wurde abgebrochen (126)";
    else if (run.status == kPkexecRefused || run.status < 0)
        run.reason = "pkexec: root wurde nicht gewährt (" + std::to_string(run.status) + ")";
    else
        run.ran = true;
    return run;
}

HandedDisplay::~HandedDisplay() {
    if (!copy.empty()) ::unlink(copy.c_str());
}

HandedDisplay::HandedDisplay(HandedDisplay&& other) noexcept
    : display(std::move(other.display)),
      user(std::move(other.user)),
      refusal(std::move(other.refusal)),
      copy(std::exchange(other.copy, {})) {}

HandedDisplay TakeHandedDisplay(const std::vector<std::string>& args) {
    HandedDisplay handed;
    const auto display = SwitchValue(args, kDisplaySwitch);
    const auto file = SwitchValue(args, kXauthoritySwitch);
    if (!display && !file) return handed;
    const std::optional<UserIds> user =
        ::geteuid() == 0 && !Env("PKEXEC_UID").empty() ? InvokingUser() : std::nullopt;
    if (!user) {
        handed.refusal = "Anzeige nicht übernommen: nicht über pkexec gestartet";
        return handed;
    }
    if (!display || !IsLocalDisplay(*display)) {
        handed.refusal = "Anzeige nicht übernommen: keine lokale X-Anzeige";
        return handed;
    }
    std::string copy;
    if (file) {
        const auto content = file->starts_with('/') ? ReadUsersFile(*user, *file) : std::nullopt;
        if (!content) {
            handed.refusal =
                "Anzeige nicht übernommen: " + *file + " ist keine Datei des Benutzers";
            return handed;
        }
        copy = SavePrivateCopy(*content);
        if (copy.empty()) {
            handed.refusal = "Anzeige nicht übernommen: keine eigene Kopie von " + *file;
            return handed;
        }
    }
    ::setenv("DISPLAY", display->c_str(), 1);
    if (copy.empty())
        ::unsetenv("XAUTHORITY");
    else
        ::setenv("XAUTHORITY", copy.c_str(), 1);
    handed.display = *display;
    handed.user = AccountName(user->uid);
    handed.copy = std::move(copy);
    return handed;
}

}  // namespace tavo::platform
