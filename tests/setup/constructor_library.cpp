// A library that leaves a mark when it is loaded: its constructor must never run.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

namespace {

__attribute__((constructor)) void LeaveMark() {
    if (const char* mark = std::getenv("TAVO_TEST_CONSTRUCTOR_MARK"))
        ::close(::open(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
}

}  // namespace
