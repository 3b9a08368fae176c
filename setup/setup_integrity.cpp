/*
 * Checks the parts of the running setup file and, when any is damaged, stops with a fatal message
 * that names those parts.
 */
#include "setup/setup_integrity.h"

#include <vector>

#include "foundation/log.h"
#include "payload/payload_container.h"
#include "payload/payload_frames.h"
#include "setup/stop_with_message.h"

namespace tavo {

// The %a in the text takes the value after "|".
std::string DamagedSetupMessage(const std::string& parts) {
    return "Die Setup-Datei ist beschädigt (%a) und kann nicht verwendet werden.\r\n"
           "Bitte laden Sie das Setup erneut herunter.|" +
           parts;
}

bool CheckSetupIntegrity() {
    const std::vector<std::string> damaged = DamagedParts(PayloadSourceFile());
    if (damaged.empty()) return true;
    std::string parts;
    // The names are joined with ", ": for the parts "Programm" and "db" the value reads "Programm,
    // db".
    for (const std::string& part : damaged) parts += (parts.empty() ? "" : ", ") + part;
    StopWithMessage(DamagedSetupMessage(parts), true);
    return false;
}

}  // namespace tavo
