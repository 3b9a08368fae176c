#include "unattended/unattended_rights.h"

#include <unistd.h>

#include "foundation/text.h"
#include "foundation/translate.h"

namespace tavo {
namespace {

// An argument as a shell reads it back: plain when it holds only safe characters, else in
// single quotes.
std::string ShellWord(const std::string& word) {
    const std::string safe =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-+=/:.,@%";
    if (!word.empty() && word.find_first_not_of(safe) == std::string::npos) return word;
    std::string quoted = "'";
    for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// pkexec starts its program in root's home: an answer file named relative to this folder
// is named from here.
std::string WithAbsoluteAnswers(const std::string& arg) {
    const std::string prefix = "/answers:";
    if (LowerCase(arg.substr(0, prefix.size())) != prefix) return arg;
    const std::string file = arg.substr(prefix.size());
    if (file.empty() || file[0] == '/' || file == "-") return arg;
    char here[4096];
    if (!::getcwd(here, sizeof here)) return arg;
    return arg.substr(0, prefix.size()) + std::string(here) + "/" + file;
}

}  // namespace

std::string UnattendedWithoutRootText(const std::string& program,
                                      const std::vector<std::string>& args) {
    std::string command = ShellWord(program);
    for (const std::string& arg : args) command += " " + ShellWord(WithAbsoluteAnswers(arg));
    return "Ein Lauf ohne Fenster (/silent) braucht Administratorrechte und fragt nicht nach "
           "einem Passwort.\r\n"
           "Bitte starten Sie ihn als root, zum Beispiel über sudo oder pkexec:\r\n"
           "  sudo %a\r\n"
           "  pkexec %a|" +
           MessageValue(command);
}

}  // namespace tavo
