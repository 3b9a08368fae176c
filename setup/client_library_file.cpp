#include "setup/client_library_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "db/client_library.h"
#include "foundation/app_info.h"
#include "foundation/stream.h"
#include "payload/block_stream.h"
#include "payload/payload_frames.h"
#include "payload/whole_file.h"
#include "platform/unique_fd.h"
#include "setup/installed_product.h"
#include "setup/setup_state.h"
#include "setup/stop_with_message.h"

namespace tavo {
namespace {

// The carried library, unpacked and checked; nothing when the setup does not carry it whole.
std::optional<std::vector<std::uint8_t>> CarriedLibrary() {
    Tframe_data_libmysql frame;
    if (!frame.Loaded()) return std::nullopt;
    if (!frame.libmySQL.Compressed()) return frame.libmySQL.TheData();
    TMemoryStream stored(frame.libmySQL.TheData());
    TMemoryStream content;
    if (!UnpackStream(stored, content, false)) return std::nullopt;
    return content.TakeBytes();
}

// True when path is a plain file (no link) with exactly the given bytes.
bool HoldsExactly(const std::string& path, const std::vector<std::uint8_t>& expected) {
    platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<std::uint64_t>(st.st_size) != expected.size())
        return false;
    std::vector<std::uint8_t> block(1 << 16);
    std::size_t at = 0;
    for (ssize_t n; (n = ::read(fd.get(), block.data(), block.size())) > 0;) {
        const auto got = static_cast<std::size_t>(n);
        if (at + got > expected.size() || std::memcmp(block.data(), expected.data() + at, got) != 0)
            return false;
        at += got;
    }
    return at == expected.size();
}

bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Puts the carried library in place of whatever lies at path; false after a fatal message.
bool ReplaceLibrary(const std::string& path,
                    const std::optional<std::vector<std::uint8_t>>& carried) {
    UnloadClientLibrary();
    if (IsFolder(path)) {
        StopWithMessage(
            "Die Datei %a ist ungültig und konnte nicht gelöscht werden. Bitte von Hand "
            "löschen.|" +
                path,
            true);
        return false;
    }
    if (!carried || !WriteWholeFile(path, *carried)) {
        StopWithMessage(
            "Konnte %a nicht unter %b speichern|" + ClientLibraryFileName() + "|" + AppInfo.TempDir,
            true);
        return false;
    }
    LoadClientLibrary(path);
    return true;
}

}  // namespace

std::string ClientLibraryPath() {
    return AppInfo.TempDir + ClientLibraryFileName();
}

bool EnsureClientLibrary() {
    if (SetupState.clientLibraryLoaded) return true;
    const std::string path = ClientLibraryPath();
    const auto carried = CarriedLibrary();
    // Only the carried library's own bytes are ever loaded: a foreign file's constructor
    // would run with the setup's rights.
    if (carried && HoldsExactly(path, *carried)) {
        LoadClientLibrary(path);
    } else if (!ReplaceLibrary(path, carried)) {
        return false;
    }
    if (ClientLibraryState() == ClientLibraryStateCode::Ready) {
        SetupState.clientLibraryLoaded = true;
        return true;
    }
    StopWithMessage("Laden von %a nicht erfolgreich. Bitte von Hand löschen.|" + path, true);
    return false;
}

}  // namespace tavo
