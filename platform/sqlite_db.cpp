#include "platform/sqlite_db.h"

#include <sqlite3.h>

namespace tavo::platform {

void SqliteDb::Closer::operator()(sqlite3* db) const {
    ::sqlite3_close_v2(db);
}

namespace {

// Writers of a busy hive wait their turn: short, growing sleeps up to a small bound, so that
// a newcomer does not poll faster than one that has waited long, and no operation gives up
// before about ten seconds have passed.
constexpr int kLongestSleepMs = 8;
constexpr int kBusyLimitMs = 10000;

int WaitWhileBusy(void*, int round) {
    const int sleepMs = round < 3 ? 1 << round : kLongestSleepMs;
    // Rounds 0-2 sleep 1+2+4 ms, every later one the longest sleep.
    const int waitedMs = round < 3 ? (1 << round) - 1 : 7 + (round - 3) * kLongestSleepMs;
    if (waitedMs >= kBusyLimitMs) return 0;
    ::sqlite3_sleep(sleepMs);
    return 1;
}

}  // namespace

std::optional<SqliteDb> SqliteDb::Open(const std::string& path, bool writable, bool create,
                                       int* code) {
    int flags = writable ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY;
    if (writable && create) flags |= SQLITE_OPEN_CREATE;
    flags |= SQLITE_OPEN_NOMUTEX;
    sqlite3* raw = nullptr;
    const int rc = ::sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
    SqliteDb db(raw);
    if (code) *code = rc == SQLITE_OK ? SQLITE_OK : ::sqlite3_extended_errcode(raw);
    if (rc != SQLITE_OK) return std::nullopt;
    ::sqlite3_extended_result_codes(raw, 1);
    // Several processes share a hive: wait for a busy writer instead of failing.
    ::sqlite3_busy_handler(raw, WaitWhileBusy, nullptr);
    // A commit deletes the rollback journal; unless that deletion is on the disk too, a power
    // cut brings the journal back and the next open rolls the committed change back.
    if (writable) db.Exec("PRAGMA synchronous = EXTRA");
    return db;
}

bool SqliteDb::Exec(const char* sql) {
    return ::sqlite3_exec(db_.get(), sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool SqliteDb::ReadOnly() const {
    return ::sqlite3_db_readonly(db_.get(), "main") == 1;
}

// A failure the connection still reports is the newest; the kept one counts once the
// statements after it have cleared the connection's own.
bool SqliteDb::UsesKept() const {
    return kept_ && ::sqlite3_extended_errcode(db_.get()) == SQLITE_OK;
}

std::string SqliteDb::LastError() const {
    return UsesKept() ? kept_->message : ::sqlite3_errmsg(db_.get());
}

int SqliteDb::LastCode() const {
    return UsesKept() ? kept_->code : ::sqlite3_extended_errcode(db_.get());
}

int SqliteDb::SystemErrno() const {
    return UsesKept() ? kept_->systemErrno : ::sqlite3_system_errno(db_.get());
}

void SqliteDb::KeepFailure() const {
    kept_ = Failure{::sqlite3_errmsg(db_.get()), ::sqlite3_extended_errcode(db_.get()),
                    ::sqlite3_system_errno(db_.get())};
}

std::int64_t SqliteDb::LastInsertId() const {
    return ::sqlite3_last_insert_rowid(db_.get());
}

int SqliteDb::Changes() const {
    return ::sqlite3_changes(db_.get());
}

SqliteStmt::SqliteStmt(const SqliteDb& db, const char* sql) : db_(&db) {
    if (::sqlite3_prepare_v2(db.handle(), sql, -1, &stmt_, nullptr) != SQLITE_OK) {
        ::sqlite3_finalize(stmt_);
        stmt_ = nullptr;
    }
}

SqliteStmt::~SqliteStmt() {
    ::sqlite3_finalize(stmt_);
}

SqliteStmt& SqliteStmt::Bind(int index, std::int64_t value) {
    if (stmt_ && ::sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) failed_ = true;
    return *this;
}

SqliteStmt& SqliteStmt::Bind(int index, const std::string& value) {
    if (stmt_ && ::sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()),
                                     SQLITE_TRANSIENT) != SQLITE_OK)
        failed_ = true;
    return *this;
}

SqliteStmt& SqliteStmt::BindNull(int index) {
    if (stmt_ && ::sqlite3_bind_null(stmt_, index) != SQLITE_OK) failed_ = true;
    return *this;
}

bool SqliteStmt::Row() {
    if (!stmt_ || failed_) return false;
    const int rc = ::sqlite3_step(stmt_);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) db_->KeepFailure();
    return rc == SQLITE_ROW;
}

bool SqliteStmt::Run() {
    if (!stmt_ || failed_) return false;
    const int rc = ::sqlite3_step(stmt_);
    if (rc != SQLITE_DONE) db_->KeepFailure();
    return rc == SQLITE_DONE;
}

std::int64_t SqliteStmt::Int(int column) const {
    return ::sqlite3_column_int64(stmt_, column);
}

std::string SqliteStmt::Text(int column) const {
    const auto* text = ::sqlite3_column_text(stmt_, column);
    const int size = ::sqlite3_column_bytes(stmt_, column);
    return text ? std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(size))
                : std::string();
}

bool SqliteStmt::IsNull(int column) const {
    return ::sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

SqliteTransaction::SqliteTransaction(SqliteDb& db) : db_(db) {
    db_.ForgetFailure();
    active_ = db_.Exec("BEGIN IMMEDIATE");
}

SqliteTransaction::~SqliteTransaction() {
    if (active_) db_.Exec("ROLLBACK");
}

bool SqliteTransaction::Commit() {
    if (!active_) return false;
    active_ = false;
    if (db_.Exec("COMMIT")) return true;
    db_.KeepFailure();
    db_.Exec("ROLLBACK");
    return false;
}

}  // namespace tavo::platform
