#pragma once

#include <unistd.h>

#include <string>

namespace tavo::test {

// Starts Xvfb on a free display number of its own choosing with one screen of the given
// geometry ("800x600x24"), no TCP and no reset when the last client goes. Returns the
// display's name (":N"), empty when the server did not start; pid is the server's, for the
// caller to end. With authFile, only clients that show a cookie of that file get in.
inline std::string StartXvfb(const char* geometry, pid_t& pid, const std::string& authFile = {}) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return {};
    pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        const std::string fd = std::to_string(pipeFds[1]);
        if (!authFile.empty())
            ::execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", geometry,
                    "-nolisten", "tcp", "-noreset", "-auth", authFile.c_str(),
                    static_cast<char*>(nullptr));
        ::execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", geometry,
                "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    std::string number;
    char c = 0;
    while (::read(pipeFds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(pipeFds[0]);
    return number.empty() ? std::string() : ":" + number;
}

}  // namespace tavo::test
