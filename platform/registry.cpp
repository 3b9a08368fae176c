/*
 * Keeps a registry of keys and values in one SQLite file per hive. Keys form a tree through parent
 * ids under an implicit root 0; keys and values are looked up by a case-folded name, while the
 * spelling first given is kept. A Registry opens its file lazily through Connect, read-only until
 * a writing call asks for more, and on every open checks that the file is an intact hive of its
 * own. OpenKey and its kin set the open key that relative paths, value calls and name lists work
 * on. Failures return false or empty and leave a German reason and a failure kind.
 */
#include "platform/registry.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "platform/folders.h"
#include "platform/root.h"
#include "platform/utf8.h"

namespace tavo::platform {
namespace {

// UNIQUE(parent, fold) keeps children that differ only in case, such as Run and RUN, from
// coexisting; vals likewise holds one row per key and folded name. A value keeps its text in text
// or its number in num, by kind.
constexpr char kSchema[] =
    "CREATE TABLE IF NOT EXISTS keys(id INTEGER PRIMARY KEY, parent INTEGER NOT NULL,"
    " name TEXT NOT NULL, fold TEXT NOT NULL, UNIQUE(parent, fold));"
    "CREATE TABLE IF NOT EXISTS vals(key INTEGER NOT NULL, name TEXT NOT NULL,"
    " fold TEXT NOT NULL, kind INTEGER NOT NULL, text TEXT, num INTEGER,"
    " PRIMARY KEY(key, fold));";

constexpr char kClassesRoot[] = "Software\\Classes";

// "/var/lib/x.db" gives "/var/lib/"; a name without a slash gives "", since npos + 1 wraps to 0.
std::string FolderOf(const std::string& file) {
    return file.substr(0, file.rfind('/') + 1);
}

// Folders of the machine hive stay readable for everyone.
bool MakeHiveFolder(const std::string& folder) {
    return MakeFolders(folder, 0755);
}

RegFailure FailureOfErrno(int err) {
    if (err == EACCES || err == EPERM || err == EROFS) return RegFailure::NoRights;
    if (err == ENOSPC || err == EDQUOT || err == EFBIG) return RegFailure::DiskFull;
    return RegFailure::Other;
}

RegFailure FailureOfCode(int code, int systemErrno) {
    // Only the low byte is compared, so extended result codes count as their primary code; I/O
    // errors and the rest are classed by the system errno.
    switch (code & 0xff) {
        case SQLITE_FULL:
            return RegFailure::DiskFull;
        case SQLITE_READONLY:
        case SQLITE_PERM:
        case SQLITE_AUTH:
            return RegFailure::NoRights;
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            return RegFailure::Damaged;
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return RegFailure::Busy;
        default:
            // I/O errors and files that cannot be opened: the system's reason decides.
            return FailureOfErrno(systemErrno);
    }
}

// The tables this store keeps; anything else in the file means it is not ours.
constexpr char kOwnTables[] =
    "SELECT count(*), sum(name IN ('keys', 'vals')) FROM sqlite_master"
    " WHERE type = 'table' AND name NOT LIKE 'sqlite_%'";
// LIMIT 0 fetches nothing, but preparing fails when a named column is missing, so ok() tells
// whether the table has these columns.
constexpr char kKeysColumns[] = "SELECT id, parent, name, fold FROM keys LIMIT 0";
constexpr char kValsColumns[] = "SELECT key, name, fold, kind, text, num FROM vals LIMIT 0";

}  // namespace

// Every hive other than the current user's, ClassesRoot included, lives in the machine file.
std::string RegistryFileFor(RegHive hive) {
    if (hive == RegHive::CurrentUser) return HomeFolder() + ".local/share/tavo/registry/user.db";
    return UnderRoot("/var/lib/tavo/registry/machine.db");
}

Registry::Registry(RegHive hive) : hive_(hive) {}

// Returns false so a caller can end with return Fail(...).
bool Registry::Fail(const std::string& reason, RegFailure kind) {
    lastError_ = reason;
    lastFailure_ = kind;
    return false;
}

// The reason with SQLite's own word on it, its kind from the result code.
bool Registry::FailWithDb(const std::string& reason) {
    return Fail(reason + ": " + db_->LastError(),
                FailureOfCode(db_->LastCode(), db_->SystemErrno()));
}

// Tells a damaged or foreign file apart from a hive of ours; a new, empty file gets the
// tables when it is opened for writing.
bool Registry::CheckHive(bool create) {
    const std::string file = RegistryFileFor(hive_);
    {
        // quick_check gives a single row "ok" for an intact file, otherwise a description of the
        // damage found.
        SqliteStmt check(*db_, "PRAGMA quick_check");
        if (!check.ok() || !check.Row()) return FailWithDb("Registry-Datei nicht lesbar: " + file);
        if (check.Text(0) != "ok")
            return Fail("Registry-Datei beschädigt: " + file + ": " + check.Text(0),
                        RegFailure::Damaged);
    }
    std::int64_t tables = 0;
    std::int64_t own = 0;
    {
        SqliteStmt list(*db_, kOwnTables);
        if (!list.Row()) return FailWithDb("Registry-Datei nicht lesbar: " + file);
        tables = list.Int(0);
        own = list.Int(1);
    }
    // A file without tables of its own is a new, empty hive: a reader accepts it as holding no
    // keys, and a writer adds the tables.
    if (tables == 0) {
        if (!create) return true;
        return CreateSchema() || FailWithDb("Registry-Datei nicht angelegt: " + file);
    }
    // Exactly two tables, named keys and vals, each with the expected columns; a third table or a
    // missing column marks the file as foreign.
    const bool ours = tables == 2 && own == 2 && SqliteStmt(*db_, kKeysColumns).ok() &&
                      SqliteStmt(*db_, kValsColumns).ok();
    if (!ours) return Fail("Registry-Datei enthält fremde Tabellen: " + file, RegFailure::Damaged);
    return true;
}

// Both tables in one transaction: a process that opens the file meanwhile sees no table or
// both, never the half-made file it would refuse as foreign. A creator that came first
// leaves nothing to do.
bool Registry::CreateSchema() {
    SqliteTransaction tx(*db_);
    return tx.active() && db_->Exec(kSchema) && tx.Commit();
}

bool Registry::Connect(bool writable) {
    // An open connection serves any read, but serves writes only when it was opened writable;
    // ReadString followed by WriteString therefore reopens the file.
    if (db_ && (writable_ || !writable)) return true;
    const std::string file = RegistryFileFor(hive_);
    std::error_code ec;
    const bool exists = std::filesystem::exists(file, ec);
    if (writable) {
        db_.reset();
        if (!MakeHiveFolder(FolderOf(file))) {
            const int err = errno;
            return Fail("Registry-Ordner nicht angelegt: " + FolderOf(file) + ": " + ErrnoText(err),
                        FailureOfErrno(err));
        }
        int code = 0;
        db_ = SqliteDb::Open(file, true, true, &code);
        // A hive we may not change opens read-only: reads work, writes are refused.
        if (db_ && !db_->ReadOnly()) {
            if (!CheckHive(true)) {
                db_.reset();
                return false;
            }
            writable_ = true;
            return true;
        }
        // The writable open failed or came back read-only. A missing file that could not be made
        // is a failure; an existing one falls through and is opened read-only below.
        db_.reset();
        if (!exists) {
            const int err = errno;
            return Fail("Registry-Datei nicht angelegt: " + file + ": " + ErrnoText(err),
                        code ? FailureOfCode(code, err) : FailureOfErrno(err));
        }
    }
    // A missing file is not made for reading, so reading a hive that was never written fails as
    // not available.
    if (!db_ && exists) db_ = SqliteDb::Open(file, false, false);
    writable_ = false;
    if (!db_) return Fail("Registry nicht verfügbar: " + file);
    if (!CheckHive(false)) {
        db_.reset();
        return false;
    }
    // A writer that got only a read-only connection fails with NoRights but keeps it open for
    // later reads. Since writable_ stays false, the next write tries the writable open again.
    return !writable || Fail("Keine Schreibrechte für die Registry: " + file, RegFailure::NoRights);
}

std::vector<std::string> Registry::Segments(const std::string& path) const {
    std::vector<std::string> parts;
    // A leading backslash, or no open key, resolves from the root; otherwise the path is appended
    // to the open key's path.
    const bool absolute = !path.empty() && path[0] == '\\';
    const bool fromRoot = absolute || !keyOpen_;
    std::string full = fromRoot ? path : currentPath_ + "\\" + path;
    // The classes hive is a branch of the machine hive; the open key's path already has it.
    if (fromRoot && hive_ == RegHive::ClassesRoot) full = std::string(kClassesRoot) + "\\" + full;
    size_t pos = 0;
    while (pos <= full.size()) {
        const size_t end = std::min(full.find('\\', pos), full.size());
        if (end > pos) parts.push_back(full.substr(pos, end - pos));
        pos = end + 1;
    }
    return parts;
}

// Walks the segments from root 0, matching each by folded name under its parent, and rebuilds
// found.path from the stored spellings. With create, a missing key is inserted in the given
// spelling and existed turns false. Without create, the first missing segment ends the walk empty,
// and so does a failed insert.
std::optional<Registry::Found> Registry::Resolve(const std::string& path, bool create,
                                                 bool* existed) {
    if (existed) *existed = true;
    Found found{0, ""};
    for (const std::string& segment : Segments(path)) {
        const std::string fold = CaseFold(segment);
        SqliteStmt find(*db_, "SELECT id, name FROM keys WHERE parent = ?1 AND fold = ?2");
        find.Bind(1, found.id).Bind(2, fold);
        std::string name = segment;
        if (find.Row()) {
            found.id = find.Int(0);
            name = find.Text(1);
        } else if (create) {
            SqliteStmt insert(*db_, "INSERT INTO keys(parent, name, fold) VALUES(?1, ?2, ?3)");
            if (!insert.Bind(1, found.id).Bind(2, segment).Bind(3, fold).Run()) return std::nullopt;
            found.id = db_->LastInsertId();
            if (existed) *existed = false;
        } else {
            return std::nullopt;
        }
        found.path += (found.path.empty() ? "" : "\\") + name;
    }
    return found;
}

// On failure the key that was open stays open; a created chain of keys is committed in one
// transaction.
bool Registry::OpenKeyAccess(const std::string& path, bool canCreate, bool writable) {
    if (!Connect(writable)) return false;
    std::optional<Found> found;
    if (canCreate) {
        SqliteTransaction tx(*db_);
        if (!tx.active()) return FailWithDb("Registry belegt");
        found = Resolve(path, true, nullptr);
        if (!found || !tx.Commit()) return FailWithDb("Schlüssel nicht angelegt: " + path);
    } else {
        found = Resolve(path, false, nullptr);
        if (!found) return Fail("Schlüssel nicht gefunden: " + path);
    }
    currentKey_ = found->id;
    currentPath_ = found->path;
    keyOpen_ = true;
    return true;
}

// Always asks for write access, so on a hive that opens only read-only it fails with NoRights even
// for an existing key; OpenKeyReadOnly serves that case.
bool Registry::OpenKey(const std::string& path, bool canCreate) {
    return OpenKeyAccess(path, canCreate, true);
}

bool Registry::OpenKeyReadOnly(const std::string& path) {
    return OpenKeyAccess(path, false, false);
}

bool Registry::CreateKey(const std::string& path, bool* existed) {
    if (!Connect(true)) return false;
    SqliteTransaction tx(*db_);
    if (!tx.active()) return FailWithDb("Registry belegt");
    if (!Resolve(path, true, existed) || !tx.Commit())
        return FailWithDb("Schlüssel nicht angelegt: " + path);
    return true;
}

// Back at the root: value calls then act on id 0, and relative paths start there.
void Registry::CloseKey() {
    currentKey_ = 0;
    currentPath_.clear();
    keyOpen_ = false;
}

bool Registry::KeyExists(const std::string& path) {
    return Connect(false) && Resolve(path, false, nullptr).has_value();
}

bool Registry::DeleteKey(const std::string& path) {
    // Deleting needs the key's name: an empty path would take the open key and its subtree.
    if (path.find_first_not_of('\\') == std::string::npos)
        return Fail("Schlüssel ohne Namen wird nicht gelöscht");
    if (!Connect(true)) return false;
    SqliteTransaction tx(*db_);
    if (!tx.active()) return FailWithDb("Registry belegt");
    const auto found = Resolve(path, false, nullptr);
    if (!found) return Fail("Schlüssel nicht gefunden: " + path);
    if (found->id == 0) return Fail("Der Stamm der Registry kann nicht gelöscht werden");
    // Collects the key and every descendant: it starts with ?1, then repeatedly adds keys whose
    // parent is already collected.
    constexpr char kSubtree[] =
        "WITH RECURSIVE sub(id) AS (SELECT ?1 UNION ALL"
        " SELECT keys.id FROM keys JOIN sub ON keys.parent = sub.id) ";
    SqliteStmt values(*db_, (std::string(kSubtree) + "DELETE FROM vals WHERE key IN sub").c_str());
    SqliteStmt keys(*db_, (std::string(kSubtree) + "DELETE FROM keys WHERE id IN sub").c_str());
    // Values must go first: once the keys are deleted, the subtree query could no longer find
    // their values.
    if (!values.Bind(1, found->id).Run() || !keys.Bind(1, found->id).Run() || !tx.Commit())
        return FailWithDb("Schlüssel nicht gelöscht: " + path);
    // If the open key was deleted or lay inside the subtree, its id is gone and the key is closed.
    // With A\B\C open and A deleted, for example, later calls act on the root.
    if (keyOpen_ && (currentKey_ == found->id || !KeyStillThere(currentKey_))) CloseKey();
    return true;
}

std::vector<std::string> Registry::GetKeyNames() {
    std::vector<std::string> names;
    if (!Connect(false)) return names;
    // Child names come in their stored spelling, ordered by folded name; after a failed connection
    // the list is empty, just as for a key without subkeys.
    SqliteStmt list(*db_, "SELECT name FROM keys WHERE parent = ?1 ORDER BY fold");
    list.Bind(1, currentKey_);
    while (list.Row()) names.push_back(list.Text(0));
    return names;
}

bool Registry::KeyStillThere(std::int64_t id) {
    // The root is no row in keys, so it always counts as present.
    if (id == 0) return true;
    SqliteStmt find(*db_, "SELECT 1 FROM keys WHERE id = ?1");
    return find.Bind(1, id).Row();
}

RegValueType Registry::GetDataType(const std::string& name) {
    if (!Connect(false)) return RegValueType::None;
    SqliteStmt find(*db_, "SELECT kind FROM vals WHERE key = ?1 AND fold = ?2");
    if (!find.Bind(1, currentKey_).Bind(2, CaseFold(name)).Row()) return RegValueType::None;
    return static_cast<RegValueType>(find.Int(0));
}

bool Registry::ValueExists(const std::string& name) {
    return GetDataType(name) != RegValueType::None;
}

std::optional<std::string> Registry::ReadString(const std::string& name) {
    if (!Connect(false)) return std::nullopt;
    SqliteStmt find(*db_, "SELECT kind, text FROM vals WHERE key = ?1 AND fold = ?2");
    if (!find.Bind(1, currentKey_).Bind(2, CaseFold(name)).Row()) {
        Fail("Wert nicht gefunden: " + name);
        return std::nullopt;
    }
    // A value of another kind fails instead of being converted.
    if (find.Int(0) != static_cast<int>(RegValueType::String)) {
        Fail("Wert ist keine Zeichenkette: " + name);
        return std::nullopt;
    }
    return find.Text(1);
}

std::optional<std::int32_t> Registry::ReadInteger(const std::string& name) {
    if (!Connect(false)) return std::nullopt;
    SqliteStmt find(*db_, "SELECT kind, num FROM vals WHERE key = ?1 AND fold = ?2");
    if (!find.Bind(1, currentKey_).Bind(2, CaseFold(name)).Row()) {
        Fail("Wert nicht gefunden: " + name);
        return std::nullopt;
    }
    if (find.Int(0) != static_cast<int>(RegValueType::Integer)) {
        Fail("Wert ist keine Zahl: " + name);
        return std::nullopt;
    }
    return static_cast<std::int32_t>(find.Int(1));
}

bool Registry::WriteValue(const std::string& name, RegValueType type, const std::string& text,
                          std::int64_t number) {
    if (!Connect(true)) return false;
    SqliteTransaction tx(*db_);
    if (!tx.active()) return FailWithDb("Registry belegt");
    // Another process may have deleted the open key meanwhile.
    if (!KeyStillThere(currentKey_)) return Fail("Schlüssel nicht mehr vorhanden: " + currentPath_);
    // On conflict only kind, text and num change, so the first spelling of the name stays: writing
    // PATH after Path replaces the value kept under Path.
    SqliteStmt upsert(*db_,
                      "INSERT INTO vals(key, name, fold, kind, text, num) VALUES(?1,?2,?3,?4,?5,?6)"
                      " ON CONFLICT(key, fold) DO UPDATE SET kind = excluded.kind,"
                      " text = excluded.text, num = excluded.num");
    upsert.Bind(1, currentKey_).Bind(2, name).Bind(3, CaseFold(name));
    upsert.Bind(4, static_cast<std::int64_t>(type));
    // The unused column is set to NULL, so a value that changes kind keeps nothing of its old
    // content.
    if (type == RegValueType::String)
        upsert.Bind(5, text).BindNull(6);
    else
        upsert.BindNull(5).Bind(6, number);
    if (!upsert.Run() || !tx.Commit()) return FailWithDb("Wert nicht geschrieben: " + name);
    return true;
}

bool Registry::WriteString(const std::string& name, const std::string& value) {
    return WriteValue(name, RegValueType::String, value, 0);
}

bool Registry::WriteInteger(const std::string& name, std::int32_t value) {
    return WriteValue(name, RegValueType::Integer, {}, value);
}

bool Registry::DeleteValue(const std::string& name) {
    if (!Connect(true)) return false;
    SqliteStmt remove(*db_, "DELETE FROM vals WHERE key = ?1 AND fold = ?2");
    if (!remove.Bind(1, currentKey_).Bind(2, CaseFold(name)).Run())
        return FailWithDb("Wert nicht gelöscht: " + name);
    // Changes() counts the rows removed by this delete; zero means the open key has no such value.
    if (db_->Changes() == 0) return Fail("Wert nicht gefunden: " + name);
    return true;
}

std::vector<std::string> Registry::GetValueNames() {
    std::vector<std::string> names;
    if (!Connect(false)) return names;
    SqliteStmt list(*db_, "SELECT name FROM vals WHERE key = ?1 ORDER BY fold");
    list.Bind(1, currentKey_);
    while (list.Row()) names.push_back(list.Text(0));
    return names;
}

}  // namespace tavo::platform
