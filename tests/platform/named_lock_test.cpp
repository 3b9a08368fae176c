/*
 * Exercises NamedLock and the instance channel built on it, with every test working inside a
 * TempRoot and forked children acting as second processes. Each child reports what it saw as its
 * exit code, which the parent then compares. The lock tests cover exclusivity across processes,
 * the modes of folders and files, release when the holder dies, and refusal of planted links,
 * foreign owners or non-regular files. The channel tests cover the activation round trip, socket
 * permissions, reuse of a leftover socket and a sender that never blocks.
 */
#include "platform/named_lock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include <gtest/gtest.h>

#include "platform/instance_channel.h"
#include "platform/root.h"
#include "tests/support/temp_root.h"

namespace tavo::platform {
namespace {

// Runs fn in a child process and returns its exit code.
template <typename Fn>
int InChild(Fn fn) {
    const pid_t pid = ::fork();
    // The child leaves through _exit, so it skips the parent's atexit handlers and gtest teardown,
    // and fn's int becomes the exit status.
    if (pid == 0) ::_exit(fn());
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by a signal yields -1, which no test expects, so a crash shows as a mismatch.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

constexpr LockPlace kPrivate = LockPlace::Private;
constexpr LockPlace kShared = LockPlace::Shared;

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    // Only permission bits, including setuid, setgid and sticky, are kept; lstat reports a link
    // itself, and a missing path yields 0, which no expected mode equals.
    return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

TEST(NamedLock, IsExclusiveAcrossProcessesAndLivesUnderTheRoot) {
    const test::TempRoot root;
    // Both places go through the same steps; each pass releases its lock at the end so the next
    // pass starts free.
    for (const LockPlace place : {kPrivate, kShared}) {
        auto lock = NamedLock::TryAcquire("tavosetup", place);
        ASSERT_TRUE(lock.has_value());
        // The tests run as root: the private lock sits in root's own folder.
        EXPECT_EQ(lock->path(), root.At(place == kPrivate ? "run/tavo/tavo-tavosetup.lock"
                                                          : "run/lock/tavo-tavosetup.lock"));
        // The lock file is readable by all but writable only by its owner.
        EXPECT_EQ(ModeOf(lock->path()), 0644u);
        // The parent still holds the lock, so TryAcquire in another process gets no value.
        EXPECT_EQ(InChild([&] { return NamedLock::TryAcquire("tavosetup", place) ? 1 : 0; }), 0);
        // Acquire tells this case apart by setting heldElsewhere, which becomes exit code 1.
        EXPECT_EQ(InChild([&] { return NamedLock::Acquire("tavosetup", place).heldElsewhere; }), 1);
        // IsHeld only probes, so a child sees the parent's lock as held.
        EXPECT_EQ(InChild([&] { return NamedLock::IsHeld("tavosetup", place) ? 1 : 0; }), 1);
        // Locks are per name: another name is free while this one is held.
        EXPECT_EQ(InChild([&] { return NamedLock::TryAcquire("other", place) ? 1 : 0; }), 1);
        lock.reset();
        // Once reset releases the lock, a fresh child finds it free.
        EXPECT_EQ(InChild([&] { return NamedLock::IsHeld("tavosetup", place) ? 1 : 0; }), 0);
    }
}

TEST(NamedLock, FoldersHaveTheirModesWhateverTheUmask) {
    const test::TempRoot root;
    // With umask 0, nothing masks the modes the code asks for, so the exact modes expected below
    // show that they are set explicitly and do not come from the caller's umask.
    const mode_t old = ::umask(0);
    // The optionals are temporaries released at the end of this expression, which leaves the
    // folders and files behind for the mode checks; && skips the shared lock if the private one
    // fails.
    const bool taken =
        NamedLock::TryAcquire("tavosetup", kPrivate) && NamedLock::TryAcquire("Tavo", kShared);
    ::umask(old);
    ASSERT_TRUE(taken);
    EXPECT_EQ(ModeOf(root.At("run")), 0755u);
    EXPECT_EQ(ModeOf(root.At("run/tavo")), 0755u);
    // The shared folder is world-writable with the sticky bit, so users cannot remove each other's
    // files in it.
    EXPECT_EQ(ModeOf(root.At("run/lock")), 01777u);
    EXPECT_EQ(ModeOf(root.At("run/tavo/tavo-tavosetup.lock")), 0644u);
    EXPECT_EQ(ModeOf(root.At("run/lock/tavo-Tavo.lock")), 0644u);
}

TEST(NamedLock, ProbeNeverKeepsTheLock) {
    const test::TempRoot root;
    // If the probe kept the lock, the TryAcquire that follows would fail.
    EXPECT_FALSE(NamedLock::IsHeld("Tavo", kShared));
    EXPECT_TRUE(NamedLock::TryAcquire("Tavo", kShared).has_value());
}

// Whatever is planted where the setup's own lock goes, the attempt is refused with a reason
// and never counted as a second start; nothing is written through a link.
TEST(NamedLock, APlantedPrivateLockIsAFailureWithAReason) {
    // Each case plants one trap in a fresh root, and the same checks then run for all cases.
    const struct {
        const char* what;
        void (*plant)(const test::TempRoot&);
    } cases[] = {
        {"the folder is a link",
         [](const test::TempRoot& r) {
             ASSERT_TRUE(MakeFolders(r.At("run/")));
             ASSERT_EQ(::mkdir(r.At("elsewhere").c_str(), 0755), 0);
             // Only run exists, so run/tavo can be made a link to a folder outside it.
             ASSERT_EQ(::symlink(r.At("elsewhere").c_str(), r.At("run/tavo").c_str()), 0);
         }},
        {"the folder is writable for others",
         [](const test::TempRoot& r) {
             ASSERT_TRUE(MakeFolders(r.At("run/tavo/")));
             ASSERT_EQ(::chmod(r.At("run/tavo").c_str(), 0777), 0);
         }},
        {"the folder belongs to another user",
         [](const test::TempRoot& r) {
             ASSERT_TRUE(MakeFolders(r.At("run/tavo/")));
             // The folder is handed to an account other than the one running the test.
             ASSERT_EQ(::chown(r.At("run/tavo").c_str(), 65534, 65534), 0);
         }},
        {"the lock file is a link",
         [](const test::TempRoot& r) {
             ASSERT_TRUE(MakeFolders(r.At("run/tavo/")));
             // victim holds known text so the loop can check that nothing was written to it
             // through the link.
             test::WriteFile(r.At("victim"), "keep");
             ASSERT_EQ(
                 ::symlink(r.At("victim").c_str(), r.At("run/tavo/tavo-tavosetup.lock").c_str()),
                 0);
         }},
        {"the lock file belongs to another user",
         [](const test::TempRoot& r) {
             ASSERT_TRUE(MakeFolders(r.At("run/tavo/")));
             test::WriteFile(r.At("run/tavo/tavo-tavosetup.lock"), "");
             ASSERT_EQ(::chown(r.At("run/tavo/tavo-tavosetup.lock").c_str(), 65534, 65534), 0);
         }},
        {"the root cannot hold folders",
         [](const test::TempRoot& r) { test::WriteFile(r.At("run"), "a file"); }},
    };
    // A fresh TempRoot per case keeps one case's plant out of the next.
    for (const auto& c : cases) {
        const test::TempRoot root;
        c.plant(root);
        const LockAttempt attempt = NamedLock::Acquire("tavosetup", kPrivate);
        EXPECT_FALSE(attempt.lock.has_value()) << c.what;
        // A planted trap must come back as an error with text, not as a lock held elsewhere, so
        // the caller never treats it as a second start.
        EXPECT_FALSE(attempt.heldElsewhere) << c.what;
        EXPECT_FALSE(attempt.error.empty()) << c.what;
        EXPECT_FALSE(NamedLock::IsHeld("tavosetup", kPrivate)) << c.what;
        // Only the link case creates victim, and its text must be the one written before.
        if (std::filesystem::exists(root.At("victim")))
            EXPECT_EQ(test::ReadFile(root.At("victim")), "keep") << c.what;
        // A lock file created through the folder link would show up here.
        EXPECT_FALSE(std::filesystem::exists(root.At("elsewhere/tavo-tavosetup.lock"))) << c.what;
    }
}

// The shared place belongs to everybody: a lock planted there by a third user, or one that is
// no regular file, does not make the product count as running.
TEST(NamedLock, ASharedLockOfAThirdUserIsNotTakenAsTheProduct) {
    const test::TempRoot root;
    ASSERT_TRUE(MakeFolders(root.At("run/lock/"), 01777));
    const std::string path = root.At("run/lock/tavo-Tavo.lock");
    // Gives the lock file to owner, forks a child that holds an exclusive flock on it, and returns
    // the pid only after the child's byte arrives on the pipe, so the probe never runs before the
    // lock is taken.
    const auto holdInChild = [&](uid_t owner) {
        test::WriteFile(path, "");
        EXPECT_EQ(::chown(path.c_str(), owner, owner), 0);
        int ready[2];
        EXPECT_EQ(::pipe(ready), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int fd = ::open(path.c_str(), O_RDONLY);
            ::flock(fd, LOCK_EX);
            // The byte signals that the lock is held; the child then sleeps until it is killed.
            [[maybe_unused]] const ssize_t n = ::write(ready[1], "x", 1);
            ::pause();
            ::_exit(0);
        }
        char byte;
        EXPECT_EQ(::read(ready[0], &byte, 1), 1);
        ::close(ready[0]);
        ::close(ready[1]);
        return pid;
    };
    const struct {
        uid_t owner;
        bool counts;
    } cases[] = {{0, true}, {65534, false}};
    for (const auto& c : cases) {
        // Each case kills its holder and removes the file before the next one writes a new file
        // with another owner.
        const pid_t holder = holdInChild(c.owner);
        EXPECT_EQ(NamedLock::IsHeld("Tavo", kShared), c.counts) << c.owner;
        ::kill(holder, SIGKILL);
        ::waitpid(holder, nullptr, 0);
        std::filesystem::remove(path);
    }
    ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0);  // a pipe must neither count nor hang the probe
    EXPECT_FALSE(NamedLock::IsHeld("Tavo", kShared));
}

TEST(NamedLock, DiesWithItsHolder) {
    const test::TempRoot root;
    // The child takes the lock and ends without releasing it.
    EXPECT_EQ(InChild([] {
                  // _exit skips the optional's destructor, so the lock is never released by the
                  // code; only the end of the process frees it.
                  auto lock = NamedLock::TryAcquire("tavosetup", kPrivate);
                  if (!lock) return 1;
                  ::_exit(0);
              }),
              0);
    // The parent takes the lock right after, which shows it ended with the child.
    EXPECT_TRUE(NamedLock::TryAcquire("tavosetup", kPrivate).has_value());
}

TEST(InstanceChannel, CarriesTheActivationRequest) {
    const test::TempRoot root;
    const auto lock = NamedLock::TryAcquire("tavosetup", kPrivate);
    ASSERT_TRUE(lock);
    // The listener is keyed by the lock's path, and its socket sits next to the lock file.
    const auto listener = InstanceListener::Listen(lock->path());
    ASSERT_TRUE(listener);
    EXPECT_FALSE(listener->TakeActivationRequests());
    // The request comes from another process, as a second start would send it.
    EXPECT_EQ(InChild([&] { return RequestActivation(lock->path()) ? 0 : 1; }), 0);
    // Requests are drained: a pending one gives true once, then false.
    EXPECT_TRUE(listener->TakeActivationRequests());
    EXPECT_FALSE(listener->TakeActivationRequests());
    EXPECT_FALSE(RequestActivation(lock->path() + ".other"));  // nobody listens there
}

// The channel is a socket file in the lock's private folder: no other account can reach it or
// take its name first, and one left by a killed instance does not stop the next.
TEST(InstanceChannel, OnlyTheLocksUserReachesItAndAKilledOnesSocketIsNoHindrance) {
    const test::TempRoot root;
    const auto lock = NamedLock::TryAcquire("tavosetup", kPrivate);
    ASSERT_TRUE(lock);
    { const auto killed = InstanceListener::Listen(lock->path()); }
    const auto listener = InstanceListener::Listen(lock->path());
    ASSERT_TRUE(listener) << "the socket a killed instance left is taken over";
    struct stat st {};
    ASSERT_EQ(::lstat((lock->path() + ".sock").c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    // No group or other permission bits are set on the socket.
    EXPECT_EQ(st.st_mode & 077, 0u);
    // Switching to another account needs root, so the rest is skipped otherwise.
    if (::geteuid() != 0) return;
    EXPECT_EQ(InChild([&] {
                  // Exit code 2 marks a failed identity change, kept apart from the 1 that a
                  // request reaching the listener would give.
                  if (::setgid(65534) != 0 || ::setuid(65534) != 0) return 2;
                  return RequestActivation(lock->path()) ? 1 : 0;
              }),
              0);
    // The refused request left nothing for the listener to take.
    EXPECT_FALSE(listener->TakeActivationRequests());
}

// A first instance that never answers (stopped, hung) fills its backlog; every further start
// still ends at once.
TEST(InstanceChannel, ASecondStartNeverWaitsForASilentFirst) {
    const test::TempRoot root;
    const auto lock = NamedLock::TryAcquire("tavosetup", kPrivate);
    ASSERT_TRUE(lock);
    const auto listener = InstanceListener::Listen(lock->path());  // never accepts
    ASSERT_TRUE(listener);
    // Eight starts in a row go against a listener that never accepts; each RequestActivation must
    // return within a second even after the backlog is full.
    for (int start = 0; start < 8; ++start) {
        const auto begin = std::chrono::steady_clock::now();
        RequestActivation(lock->path());
        EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(1)) << start;
    }
}

}  // namespace
}  // namespace tavo::platform
