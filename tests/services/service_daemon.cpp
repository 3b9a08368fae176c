// A small service program for the service tests. It writes what the tests look at and runs
// until SIGTERM ends it (or, with --ignore-term, until it is killed).
//   --report FILE    writes "<uid> <pid>" and its arguments, one a line
//   --ignore-term    ignores SIGTERM
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>

namespace {
volatile sig_atomic_t stopRequested = 0;
void OnTerm(int) {
    stopRequested = 1;
}
}  // namespace

int main(int argc, char** argv) {
    bool ignoreTerm = false;
    std::string report;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--ignore-term") == 0) ignoreTerm = true;
        if (std::strcmp(argv[i], "--report") == 0 && i + 1 < argc) report = argv[i + 1];
    }
    struct sigaction action {};
    action.sa_handler = ignoreTerm ? SIG_IGN : OnTerm;
    ::sigaction(SIGTERM, &action, nullptr);
    if (!report.empty()) {
        const std::string temp = report + ".tmp";
        {
            std::ofstream out(temp);
            out << ::getuid() << " " << ::getpid() << "\n";
            for (int i = 1; i < argc; ++i) out << argv[i] << "\n";
        }
        std::rename(temp.c_str(), report.c_str());
    }
    while (!stopRequested) ::pause();
    return 0;
}
