#pragma once

#include <optional>
#include <string>

#include "platform/unique_fd.h"

namespace tavo::platform {

// Where a lock lives.
//   Private  the program's own single-instance lock, in a folder only its user (or root) can
//            write: R/run/tavo/ for root, R$XDG_RUNTIME_DIR/ for a user (R/tmp/tavo-<uid>/
//            when that is unset). Nobody else can plant, redirect or hold it.
//   Shared   a lock that processes of different users must both reach (the running product,
//            probed by the setup): R/run/lock/ (R/tmp/ when that folder cannot be used).
enum class LockPlace { Private, Shared };

struct LockAttempt;

// A named system-wide lock, the counterpart of a named mutex: an exclusive flock on
// <folder>/tavo-<name>.lock. The kernel releases it when the holder dies, so a crashed program
// never blocks the next start. Lock files are opened without following links and made 0644.
class NamedLock {
  public:
    static LockAttempt Acquire(const std::string& name, LockPlace place);

    // Takes the lock; empty when another process holds it or it cannot be taken.
    static std::optional<NamedLock> TryAcquire(const std::string& name, LockPlace place);

    // Whether another process holds the lock; the probe never keeps it. A shared lock file
    // that is no regular file or belongs to a third user does not count.
    static bool IsHeld(const std::string& name, LockPlace place);

    // The lock file used for a name.
    static std::string PathFor(const std::string& name, LockPlace place);

    NamedLock(NamedLock&&) noexcept = default;
    NamedLock& operator=(NamedLock&&) noexcept = default;
    ~NamedLock() = default;

    const std::string& path() const { return path_; }

  private:
    NamedLock(UniqueFd fd, std::string path) : fd_(std::move(fd)), path_(std::move(path)) {}

    UniqueFd fd_;
    std::string path_;
};

// What an attempt to take a lock came to: the lock, another holder, or a failure with its
// German reason (folder or file unusable).
struct LockAttempt {
    std::optional<NamedLock> lock;
    bool heldElsewhere = false;
    std::string error;
};

}  // namespace tavo::platform
