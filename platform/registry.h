#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/sqlite_db.h"

namespace tavo::platform {

// The registry: hives kept in SQLite files under the root prefix.
//   HKEY_LOCAL_MACHINE  R/var/lib/tavo/registry/machine.db   (writable only for root)
//   HKEY_CURRENT_USER   R$HOME/.local/share/tavo/registry/user.db
//   HKEY_CLASSES_ROOT   HKEY_LOCAL_MACHINE\Software\Classes
// Tables:
//   keys(id, parent, name, fold)              parent 0 is the hive's root; fold = case-folded
//   vals(key, name, fold, kind, text, num)    kind 1 string (REG_SZ), 4 integer (REG_DWORD)
// Key paths and value names compare by their case-folded form and keep the spelling they
// were first written with. A hive file that fails SQLite's quick check or holds tables of
// its own is damaged: it is reported as such, never read as empty and never changed. Every change
// is one transaction, so it lands whole or not at all, and a busy hive is waited for, so several
// processes can use it at once.
enum class RegHive { LocalMachine, CurrentUser, ClassesRoot };
enum class RegValueType { None = 0, String = 1, Integer = 4 };

// What kind of failure the last operation met, so that callers can tell the user the cause.
enum class RegFailure { None, NoRights, DiskFull, Damaged, Busy, Other };

std::string RegistryFileFor(RegHive hive);

class Registry {
  public:
    explicit Registry(RegHive hive);

    // A path beginning with "\" starts at the hive's root, any other at the open key.
    bool OpenKey(const std::string& path, bool canCreate);
    bool OpenKeyReadOnly(const std::string& path);
    bool CreateKey(const std::string& path, bool* existed = nullptr);
    void CloseKey();
    bool KeyExists(const std::string& path);
    bool DeleteKey(const std::string& path);  // with all its subkeys and values
    std::vector<std::string> GetKeyNames();
    // The open key's path from the hive's root, in the spelling first written.
    const std::string& CurrentPath() const { return currentPath_; }

    // Values of the open key (or of the hive's root when none is open). "" is the default.
    bool ValueExists(const std::string& name);
    RegValueType GetDataType(const std::string& name);
    std::optional<std::string> ReadString(const std::string& name);
    std::optional<std::int32_t> ReadInteger(const std::string& name);
    bool WriteString(const std::string& name, const std::string& value);
    bool WriteInteger(const std::string& name, std::int32_t value);
    bool DeleteValue(const std::string& name);
    std::vector<std::string> GetValueNames();

    // Opens the hive for writing without changing it: true when a change could be made but
    // for the space it takes.
    bool CanWrite() { return Connect(true); }

    // Why the last operation failed (German, for the log) and what kind of failure it was.
    const std::string& LastError() const { return lastError_; }
    RegFailure LastFailure() const { return lastFailure_; }
    // The file that holds this hive.
    std::string File() const { return RegistryFileFor(hive_); }

  private:
    struct Found {
        std::int64_t id;
        std::string path;
    };
    bool Connect(bool writable);
    std::vector<std::string> Segments(const std::string& path) const;
    std::optional<Found> Resolve(const std::string& path, bool create, bool* existed);
    bool OpenKeyAccess(const std::string& path, bool canCreate, bool writable);
    bool KeyStillThere(std::int64_t id);
    bool Fail(const std::string& reason, RegFailure kind = RegFailure::Other);
    bool FailWithDb(const std::string& reason);
    bool CheckHive(bool create);
    bool CreateSchema();
    bool WriteValue(const std::string& name, RegValueType type, const std::string& text,
                    std::int64_t number);

    RegHive hive_;
    std::optional<SqliteDb> db_;
    bool writable_ = false;
    std::int64_t currentKey_ = 0;
    std::string currentPath_;
    bool keyOpen_ = false;
    std::string lastError_;
    RegFailure lastFailure_ = RegFailure::None;
};

}  // namespace tavo::platform
