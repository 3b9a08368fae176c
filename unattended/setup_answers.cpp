/*
 * Reads, checks and writes the answer file of an unattended run. ReadSetupAnswers opens the file
 * and refuses it by type, owner, mode or size. It then reads the file whole and hands the text to
 * ParseSetupAnswers, which feeds each line to ReadLine. ReadLine resolves the key in a fixed table
 * whose Setter functions validate the value and store it in SetupAnswers. Every failure is a
 * message with %a-style placeholders and its values after '|', and the first failure stops the
 * read.
 */
#include "unattended/setup_answers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <functional>
#include <set>
#include <sstream>

#include "foundation/app_info.h"
#include "foundation/text.h"
#include "foundation/translate.h"
#include "install/checks/database_page.h"
#include "install/checks/install_checks.h"
#include "platform/replace_file.h"
#include "platform/unique_fd.h"
#include "setup/setup_state.h"

namespace tavo {
namespace {

// FileProblem checks the size fstat reports, and ReadWhole checks what actually arrives, so
// standard input and a file that grows after fstat are capped as well.
constexpr std::size_t kMaxAnswerFileBytes = 64 * 1024;
constexpr std::size_t kMinLocalPasswordLength = 8;

std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

bool SameText(const std::string& a, const std::string& b) {
    return LowerCase(a) == LowerCase(b);
}

std::string Folder(std::string path) {
    if (!path.empty() && path.back() != '/') path += '/';
    return path;
}

std::string BadValue(const std::string& key, const std::string& value, const std::string& allowed) {
    return "Ungültiger Wert für %a: \"%b\" (erlaubt: %c)|" + MessageValue(key) + "|" +
           MessageValue(value) + "|" + MessageValue(allowed);
}

// Reads one value into the answers; the error text when the value is not allowed.
using Setter = std::function<std::string(const std::string& key, const std::string& value,
                                         SetupAnswers& answers)>;

// Either member pointer may be null, so a key can set a SetupAnswers flag, a removal flag or both.
// Only "0" and "1" pass, so "true" or "yes" is refused.
Setter Flag(bool SetupAnswers::*install, bool UninstallChoices::*removal = nullptr) {
    return [install, removal](const std::string& key, const std::string& value,
                              SetupAnswers& answers) -> std::string {
        if (value != "0" && value != "1") return BadValue(key, value, "0 oder 1");
        if (install) answers.*install = value == "1";
        if (removal) answers.removal.*removal = value == "1";
        return {};
    };
}

// One value sets the install choice and the removal choice together, so Software=0 also keeps the
// program on a removal.
Setter ChoiceFlag(bool InstallChoices::*field, bool UninstallChoices::*removal) {
    return [field, removal](const std::string& key, const std::string& value,
                            SetupAnswers& answers) -> std::string {
        if (value != "0" && value != "1") return BadValue(key, value, "0 oder 1");
        answers.install.*field = value == "1";
        answers.removal.*removal = value == "1";
        return {};
    };
}

// Only a value starting with '/' is accepted, and the stored folder gets a trailing '/' through
// Folder: "/opt/Tavo" is kept as "/opt/Tavo/".
Setter Path(std::string InstallChoices::*field) {
    return [field](const std::string& key, const std::string& value,
                   SetupAnswers& answers) -> std::string {
        if (value.empty() || value[0] != '/') return BadValue(key, value, "ein absoluter Pfad");
        // The server's settings file reads a backslash as a separator of its own.
        if (value.find('\\') != std::string::npos)
            return "Der Pfad für %a darf keinen umgekehrten Schrägstrich (\\) enthalten|" +
                   MessageValue(key);
        answers.install.*field = Folder(value);
        return {};
    };
}

std::string SetPort(const std::string& key, const std::string& value, SetupAnswers& answers) {
    // The five-digit limit keeps std::stoi in range and rejects signs and spaces. "0" and "70000"
    // pass the digit test but fail the range check with the same message.
    const bool digits = !value.empty() && value.size() <= 5 &&
                        value.find_first_not_of("0123456789") == std::string::npos;
    const int port = digits ? std::stoi(value) : 0;
    if (port < 1 || port > 65535) return BadValue(key, value, "1 bis 65535");
    answers.install.login.port = port;
    return {};
}

std::string SetOptions(const std::string& key, const std::string& value, SetupAnswers& answers) {
    LinkOptions& options = answers.install.options;
    // All three links are cleared first, so the list replaces the defaults. An empty value leaves
    // no link, and "0, 2" sets start menu and autostart, since each item is trimmed.
    options.startMenu = options.desktop = options.autostart = false;
    std::stringstream items(value);
    std::string item;
    while (std::getline(items, item, ',')) {
        item = Trimmed(item);
        if (item == "0")
            options.startMenu = true;
        else if (item == "1")
            options.desktop = true;
        else if (item == "2")
            options.autostart = true;
        else
            return BadValue(key, value, "0, 1 und 2, durch Komma getrennt");
    }
    return {};
}

std::string SetText(std::string DatabaseLogin::*field, const std::string& key,
                    const std::string& value, SetupAnswers& answers) {
    if (value.empty()) return BadValue(key, value, "ein nicht leerer Text");
    answers.install.login.*field = value;
    return {};
}

struct Key {
    const char* name;
    Setter set;
};

// Built once on first use. Daten passes nullptr as its install field because it only changes the
// removal choice; FindKey matches these names without regard to case.
const std::array<Key, 15>& Keys() {
    static const std::array<Key, 15> keys = {{
        {"Software", ChoiceFlag(&InstallChoices::installProgram, &UninstallChoices::removeProgram)},
        {"Programmverzeichnis", Path(&InstallChoices::programDir)},
        {"MySQL", ChoiceFlag(&InstallChoices::installServer, &UninstallChoices::removeServer)},
        {"MySQLVerzeichnis", Path(&InstallChoices::serverDir)},
        {"Passwort",
         [](const std::string&, const std::string& value, SetupAnswers& answers) {
             answers.install.login.password = value;
             // hasPassword makes ReadSetupAnswers demand a file that others cannot read; an empty
             // Passwort= counts as no password.
             answers.hasPassword = !value.empty();
             return std::string();
         }},
        {"Server",
         [](const std::string& key, const std::string& value, SetupAnswers& answers) {
             return SetText(&DatabaseLogin::host, key, value, answers);
         }},
        {"Port", SetPort},
        {"Benutzer",
         [](const std::string& key, const std::string& value, SetupAnswers& answers) {
             return SetText(&DatabaseLogin::user, key, value, answers);
         }},
        {"Optionen", SetOptions},
        {"AlleBenutzer",
         [](const std::string& key, const std::string& value, SetupAnswers& answers) {
             if (value != "0" && value != "1") return BadValue(key, value, "0 oder 1");
             answers.install.options.allUsers = value == "1";
             return std::string();
         }},
        {"Teil2", Flag(&SetupAnswers::secondPart)},
        {"Trotzdem", Flag(&SetupAnswers::despiteWarnings)},
        {"Daten", Flag(nullptr, &UninstallChoices::removeData)},
        {"Reparieren", Flag(&SetupAnswers::repair)},
        {"Unsigniert", Flag(&SetupAnswers::unsignedAllowed)},
    }};
    return keys;
}

// A value becomes a line of a settings file, a list or a link: a line break, NUL or any other
// control character in it would end that line and start one of the file's own.
bool HoldsControlCharacter(const std::string& value) {
    // Tab is caught too: Trimmed strips tabs at the ends, but a tab inside a value is refused.
    for (const char c : value)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
    return false;
}

const Key* FindKey(const std::string& name) {
    for (const Key& key : Keys())
        if (SameText(key.name, name)) return &key;
    return nullptr;
}

// section and seen carry state from line to line, so lines must arrive in file order. number is
// only used in the message for a line without '='.
std::string ReadLine(const std::string& raw, int number, std::string& section,
                     std::set<std::string>& seen, SetupAnswers& answers) {
    const std::string line = Trimmed(raw);
    if (line.empty() || line[0] == ';' || line[0] == '#') return {};
    if (line.front() == '[') {
        section = line;
        if (!SameText(line, "[Setup]"))
            return "Unbekannter Abschnitt %a in der Antwortdatei (erwartet: [Setup])|" +
                   MessageValue(line);
        return {};
    }
    const auto equals = line.find('=');
    if (equals == std::string::npos)
        return "Zeile %a der Antwortdatei ist kein Eintrag \"Schlüssel=Wert\"|" +
               std::to_string(number);
    // The '=' test comes first, so a stray word before any header reports a missing
    // "Schlüssel=Wert" rather than a missing section.
    if (section.empty()) return "Die Antwortdatei beginnt nicht mit dem Abschnitt [Setup]";
    const std::string name = Trimmed(line.substr(0, equals));
    const Key* key = FindKey(name);
    if (!key) return "Unbekannter Schlüssel %a in der Antwortdatei|" + MessageValue(name);
    // seen holds the lowercased table name, so "port=1" followed by "Port=2" counts as the same
    // key twice.
    if (!seen.insert(LowerCase(key->name)).second)
        return "Der Schlüssel %a steht mehr als einmal in der Antwortdatei|" +
               MessageValue(key->name);
    const std::string value = Trimmed(line.substr(equals + 1));
    // The value itself is not repeated: it may be a password.
    if (HoldsControlCharacter(value))
        return "Der Wert für %a enthält ein Steuerzeichen (Zeilenumbruch, NUL oder ähnliches)|" +
               MessageValue(key->name);
    return key->set(key->name, value, answers);
}

std::string FileProblem(const std::string& file, const struct stat& st) {
    if (!S_ISREG(st.st_mode)) return "Die Antwortdatei %a ist keine Datei|" + MessageValue(file);
    if (st.st_uid != ::geteuid() && st.st_uid != 0)
        return "Die Antwortdatei %a gehört einem anderen Benutzer|" + MessageValue(file);
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        return "Die Antwortdatei %a kann von anderen Benutzern geändert werden. Bitte "
               "schützen Sie sie (chmod 600).|" +
               MessageValue(file);
    if (st.st_size > static_cast<off_t>(kMaxAnswerFileBytes))
        return "Die Antwortdatei %a ist zu groß|" + MessageValue(file);
    return {};
}

bool ReadWhole(int fd, std::string& text) {
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        text.append(buffer, static_cast<std::size_t>(n));
        // Reading stops as soon as the text passes the limit, so an endless stream cannot grow the
        // text without bound.
        if (text.size() > kMaxAnswerFileBytes) return false;
    }
}

}  // namespace

SetupAnswers DefaultSetupAnswers() {
    SetupAnswers answers;
    answers.install.programDir = AppInfo.ProgramFilesDir + SetupState.shortName + "/";
    answers.install.serverDir = AppInfo.ProgramFilesDir + SetupState.shortName + "/MYSQL/";
    answers.removal = UninstallChoices{true, true, false};
    return answers;
}

std::string ParseSetupAnswers(const std::string& text, SetupAnswers& answers) {
    // Editors on other systems like to begin the file with a byte order mark.
    const std::string bom = "\xEF\xBB\xBF";
    // rfind(bom, 0) can only match at position 0, so only a mark at the very start is dropped.
    std::stringstream lines(text.rfind(bom, 0) == 0 ? text.substr(bom.size()) : text);
    std::string line, section;
    std::set<std::string> seen;
    int number = 0;
    while (std::getline(lines, line)) {
        if (const std::string error = ReadLine(line, ++number, section, seen, answers);
            !error.empty())
            return error;
    }
    // This check runs after all lines because MySQL may come after Server, Port or Benutzer in the
    // file: Server=db together with MySQL=1 anywhere is refused.
    if (answers.install.installServer)
        for (const char* name : {"Server", "Port", "Benutzer"})
            if (seen.count(LowerCase(name)))
                return "Der Schlüssel %a gilt nur für einen bestehenden Server (MySQL=0)|" +
                       std::string(name);
    return {};
}

std::string ReadSetupAnswers(const std::string& file, SetupAnswers& answers) {
    // O_NONBLOCK keeps open from waiting on a FIFO; FileProblem then refuses such a file because
    // it is not a regular file.
    const platform::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.valid())
        return "Die Antwortdatei %a kann nicht gelesen werden: %b|" + MessageValue(file) + "|" +
               MessageValue(std::strerror(errno));
    struct stat st {};
    std::string text;
    if (::fstat(fd.get(), &st) != 0)
        return "Die Antwortdatei %a kann nicht gelesen werden|" + MessageValue(file);
    // Type, owner, mode and size come from the open descriptor, so they describe the very file
    // that is then read.
    if (std::string problem = FileProblem(file, st); !problem.empty()) return problem;
    if (!ReadWhole(fd.get(), text))
        return "Die Antwortdatei %a kann nicht gelesen werden|" + MessageValue(file);
    if (std::string error = ParseSetupAnswers(text, answers); !error.empty()) return error;
    // As ssh with its keys: a secret that others can read is refused, not used.
    if (answers.hasPassword && (st.st_mode & (S_IRGRP | S_IROTH)))
        return "Die Antwortdatei %a enthält ein Passwort und kann von anderen Benutzern gelesen "
               "werden. Bitte schützen Sie sie (chmod 600).|" +
               MessageValue(file);
    return {};
}

std::string ReadSetupAnswersFrom(int fd, SetupAnswers& answers) {
    std::string text;
    if (!ReadWhole(fd, text))
        return "Die Antworten auf der Standardeingabe können nicht gelesen werden (höchstens "
               "64 KB)";
    return ParseSetupAnswers(text, answers);
}

std::string CheckInstallAnswers(const SetupAnswers& answers) {
    const InstallChoices& c = answers.install;
    // The first failing rule decides the message. The 8-character minimum applies only to a local
    // server, but the character rule applies to any password, an empty one included.
    if (std::string nothing = NothingToInstallText(c); !nothing.empty()) return nothing;
    const std::string& password = c.login.password;
    if (c.installServer && password.size() < kMinLocalPasswordLength)
        return "Bitte denken Sie sich ein Passwort mit mindestens 8 Zeichen aus";
    if (HasForbiddenPasswordCharacters(password))
        return "Sonderzeichen im Passwort sind nicht erlaubt";
    return {};
}

std::string SetupAnswersText(const InstallChoices& c, bool secondPart) {
    const auto flag = [](bool on) { return on ? "1" : "0"; };
    std::string options;
    // Builds the Optionen list in index order with no trailing comma. Start menu and autostart
    // give "0,2", and no links gives an empty value, which SetOptions reads back as no links.
    for (const auto& [on, index] :
         {std::pair{c.options.startMenu, "0"}, std::pair{c.options.desktop, "1"},
          std::pair{c.options.autostart, "2"}})
        if (on) options += (options.empty() ? "" : ",") + std::string(index);
    std::string text = "; Antworten für tavosetup /silent /answers:<Datei>\n[Setup]\n";
    text += "Software=" + std::string(flag(c.installProgram)) + "\n";
    text += "Programmverzeichnis=" + c.programDir + "\n";
    text += "MySQL=" + std::string(flag(c.installServer)) + "\n";
    text += "MySQLVerzeichnis=" + c.serverDir + "\n";
    if (!c.installServer) {
        text += "Server=" + c.login.host + "\n";
        text += "Port=" + std::to_string(c.login.port) + "\n";
        text += "Benutzer=" + c.login.user + "\n";
    }
    text += "Optionen=" + options + "\n";
    text += "AlleBenutzer=" + std::string(flag(c.options.allUsers)) + "\n";
    text += "Teil2=" + std::string(flag(secondPart)) + "\n";
    // The password stays out, and these comment lines are skipped when the file is read back.
    text += "; Das Passwort wird nicht gespeichert. Vor dem Einsatz ergänzen:\n";
    text += "; Passwort=...\n";
    return text;
}

bool SaveSetupAnswers(const std::string& file, const InstallChoices& choices, bool secondPart) {
    // Mode 0600 is used even without a password, so a password added by hand later does not make
    // ReadSetupAnswers refuse the file.
    return platform::ReplaceFileText(file, SetupAnswersText(choices, secondPart), 0600);
}

}  // namespace tavo
