#include "platform/own_program_file.h"

#include <fcntl.h>

#include "platform/folders.h"

namespace tavo::platform {

int OwnProgramFd() {
    // Process-wide like the program file it stands for; kept open until the process ends.
    static const int fd = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    return fd;
}

std::string OwnProgramPath() {
    const int fd = OwnProgramFd();
    return fd >= 0 ? "/proc/self/fd/" + std::to_string(fd) : ProgramFile();
}

}  // namespace tavo::platform
