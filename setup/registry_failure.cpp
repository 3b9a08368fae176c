/*
 * Turns the failure kind of a failed registry write into a German step line whose value after "|"
 * is the hive's file or, for any other kind, the store's own reason.
 */
#include "setup/registry_failure.h"

namespace tavo {

std::string RegistryFailureText(const platform::Registry& reg) {
    switch (reg.LastFailure()) {
        case platform::RegFailure::DiskFull:
            return "Die Registry kann nicht geschrieben werden: Der Datenträger mit der Datei %a "
                   "ist voll.|" +
                   reg.File();
        case platform::RegFailure::NoRights:
            return "Die Registry-Datei %a kann nicht geschrieben werden (keine Rechte oder "
                   "schreibgeschütztes Dateisystem).|" +
                   reg.File();
        case platform::RegFailure::Damaged:
            return "Die Registry-Datei %a ist beschädigt oder gehört nicht zu diesem System.|" +
                   reg.File();
        // Every kind not named above falls back to the store's reason text.
        default:
            return "Die Registry kann nicht geschrieben werden. Grund: %a|" + reg.LastError();
    }
}

}  // namespace tavo
