/*
 * Offers the user an installation folder that ends in the expected tail, and returns the folder
 * that will be used. The server folder's variant first accepts folders in the service's style,
 * then falls back to the general suggestion with the default's tail.
 */
#include "install/checks/suggest_directory.h"

#include "foundation/dialogs.h"
#include "foundation/text.h"

namespace tavo {

std::string SuggestInstallDirectory(const std::string& suffix, const std::string& chosen) {
    // Both texts are compared in upper case, so a difference in case alone never brings up the
    // question.
    if (ContainsText(UpperCase(suffix), UpperCase(chosen))) return chosen;
    const int answer = AskUser(
        "Wir empfehlen Ihnen %a als Installationsverzeichnis.\r\n"
        "Möchten Sie diesen nehmen?|" +
            chosen + suffix,
        kKindConfirmation, "j|ignorieren");
    // Only the first button takes the suggestion. For chosen "/opt/" and suffix "X/MYSQL/", the
    // result is "/opt/X/MYSQL/"; any other answer keeps "/opt/".
    return answer == 0 ? chosen + suffix : chosen;
}

std::string ServerFolderTail(const std::string& shortName) {
    return shortName + "/MYSQL/";
}

std::string SuggestServerDirectory(const std::string& shortName, const std::string& chosen) {
    // This check only uses "MySQL5"; the suggestion offered below uses the "MYSQL" tail.
    if (ContainsText(UpperCase(shortName + "/MySQL5/"), UpperCase(chosen))) return chosen;
    return SuggestInstallDirectory(ServerFolderTail(shortName), chosen);
}

}  // namespace tavo
