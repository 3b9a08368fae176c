/*
 * Finds and controls database servers for tests. FixtureDbServer reads the env file named by
 * TAVO_TEST_DB_ENV. PrivateDbServer starts its own server through the script that file names, in a
 * state folder per test process, then reads the server.env the script writes there. Stop signals
 * the recorded pid, Restart reruns the script and rereads server.env, and the destructor stops the
 * server through the script and removes the folder. Each script runs as a forked child that is
 * given the test's pid in TAVO_TEST_DB_WATCH_PID.
 */
#include "tests/support/db_server.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/process_alive.h"

namespace tavo::test {
namespace {

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// One value of a server.env file; empty when it is not there.
std::string EnvFileValue(const std::string& path, const std::string& key) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        // This is a prefix test, and the first matching line wins. For example,
        // "TAVO_TEST_DB_PORT=3307" gives "3307".
        if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
    }
    return {};
}

std::optional<DbServerInfo> ReadEnvFile(const std::string& path) {
    DbServerInfo info;
    info.host = EnvFileValue(path, "TAVO_TEST_DB_HOST");
    info.port = std::atoi(EnvFileValue(path, "TAVO_TEST_DB_PORT").c_str());
    info.socket = EnvFileValue(path, "TAVO_TEST_DB_SOCKET");
    info.pid = static_cast<pid_t>(std::atol(EnvFileValue(path, "TAVO_TEST_DB_PID").c_str()));
    if (info.host.empty() || info.port <= 0) return std::nullopt;
    return info;
}

// Runs the server script with its arguments and this process as the one to watch.
bool RunScript(const std::string& script, const std::vector<std::string>& args) {
    if (script.empty()) return false;
    const pid_t child = ::fork();
    if (child == 0) {
        ::setenv("TAVO_TEST_DB_WATCH_PID", std::to_string(::getppid()).c_str(), 1);
        std::vector<char*> argv{const_cast<char*>(script.c_str())};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(script.c_str(), argv.data());
        ::_exit(127);
    }
    int status = 0;
    // Succeeds only when the fork worked and the script exited normally with status 0.
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

}  // namespace

std::optional<DbServerInfo> FixtureDbServer() {
    const std::string path = Env("TAVO_TEST_DB_ENV");
    if (path.empty()) return std::nullopt;
    return ReadEnvFile(path);
}

PrivateDbServer::PrivateDbServer() {
    const std::string fixture = Env("TAVO_TEST_DB_ENV");
    if (fixture.empty()) return;
    // Beside the fixture's state, one folder per test process.
    const std::string base = fixture.substr(0, fixture.rfind('/'));
    state_ = base + "/private-" + std::to_string(::getpid());
    script_ = EnvFileValue(fixture, "TAVO_TEST_DB_SCRIPT");
    // On a failed start, info_ stays empty but state_ is already set, so the destructor still runs
    // "stop".
    if (!RunScript(script_, {"start", state_, EnvFileValue(fixture, "TAVO_TEST_DB_TABLES")}))
        return;
    info_ = ReadEnvFile(state_ + "/server.env");
}

PrivateDbServer::~PrivateDbServer() {
    if (!state_.empty()) RunScript(script_, {"stop", state_});
    // rmdir removes the folder only if the script's "stop" left it empty.
    if (!state_.empty()) ::rmdir(state_.c_str());
}

void PrivateDbServer::Stop() {
    if (!info_ || info_->pid <= 0) return;
    ::kill(info_->pid, SIGTERM);
    // Waits at most 300 × 100 ms, that is 30 s, for the process to end or become a zombie.
    for (int i = 0; i < 300 && ProcessLives(info_->pid); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

bool PrivateDbServer::Restart() {
    // A restart needs a server that started once. A failed restart leaves info_ as it was.
    if (!info_ || !RunScript(script_, {"restart", state_})) return false;
    info_ = ReadEnvFile(state_ + "/server.env");
    return info_.has_value();
}

std::string PrivateDbServer::DataFolder() const {
    // Without TAVO_TEST_DB_DIR in server.env, this yields "/data/".
    return EnvFileValue(state_ + "/server.env", "TAVO_TEST_DB_DIR") + "/data/";
}

}  // namespace tavo::test
