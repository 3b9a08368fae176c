#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace tavo::test {

// A database server for tests: where it listens. root has no password.
struct DbServerInfo {
    std::string host;  // 127.0.0.1
    int port = 0;
    std::string socket;
    pid_t pid = 0;
};

// The server of the ctest fixture tavo_db_server (see tests/CMakeLists.txt); nothing when
// the test runs without the fixture.
std::optional<DbServerInfo> FixtureDbServer();

// A server of one test alone, for tests that stop it: started like the fixture's in a
// folder of the build, stopped and removed when the object goes. Its watchdog ends it with
// the test process, should the test die first.
class PrivateDbServer {
  public:
    PrivateDbServer();
    ~PrivateDbServer();
    PrivateDbServer(const PrivateDbServer&) = delete;
    PrivateDbServer& operator=(const PrivateDbServer&) = delete;

    // Nothing when it could not be started (the reason went to standard error).
    const std::optional<DbServerInfo>& info() const { return info_; }
    // Stops the server now (its folder stays until the object goes).
    void Stop();
    // Starts it again on the same data folder and port; false when it did not come up.
    bool Restart();
    // Its data folder, with a trailing "/".
    std::string DataFolder() const;

  private:
    std::string state_;
    std::string script_;
    std::optional<DbServerInfo> info_;
};

}  // namespace tavo::test
