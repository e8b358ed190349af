// kv-simulator: plays the Kelvane 3 instrument on a pseudo-terminal.
#include "PtyLink.h"
#include "SimOptions.h"
#include "Simulator.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Write end of the wake pipe; it stays -1 until the pipe exists, so a signal arriving earlier
// writes nothing.
int g_wakeWrite = -1;

void onSignal(int)
{
    // Writes one byte to make the simulator's wake descriptor readable; the write end is
    // non-blocking, so a full pipe drops the byte instead of blocking the handler.
    if (g_wakeWrite >= 0) {
        const char c = 1;
        const ssize_t n = ::write(g_wakeWrite, &c, 1);
        (void)n;
    }
}

} // namespace

int main(int argc, char** argv)
{
    using namespace kv::sim;

    // Messages name the program as it was started: the build's "kv-simulator" or the
    // package's "kelvane3-simulator".
    std::string program = argc > 0 && argv[0][0] != '\0' ? argv[0] : "kv-simulator";
    // With no slash, find_last_of returns npos and npos + 1 wraps to 0, so the whole name is kept.
    program = program.substr(program.find_last_of('/') + 1);
    const char* name = program.c_str();

    SimOptions options;
    std::string error;
    bool wantHelp = false;
    if (!parseOptions(argc, argv, options, error, wantHelp)) {
        std::fprintf(stderr, "%s: %s\n\n%s", name, error.c_str(), usageText(program).c_str());
        // Exit code 2 marks bad arguments; runtime failures below return 1.
        return 2;
    }
    if (wantHelp) {
        std::fputs(usageText(program).c_str(), stdout);
        return 0;
    }

    int wake[2];
    if (::pipe(wake) != 0) {
        std::fprintf(stderr, "%s: pipe: %s\n", name, std::strerror(errno));
        return 1;
    }
    for (int fd : wake) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    g_wakeWrite = wake[1];
    struct sigaction sa{};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGHUP, &sa, nullptr);
    // With SIGPIPE ignored, writing to a closed peer fails with EPIPE instead of ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);

    Simulator sim(options, wake[0]);
    if (!sim.openLogs(error)) {
        std::fprintf(stderr, "%s: %s\n", name, error.c_str());
        return 1;
    }

    PtyLink link;
    if (!link.open(options.linkPath, error)) {
        std::fprintf(stderr, "%s: %s\n", name, error.c_str());
        return 1;
    }
    std::printf("READY %s\n", options.linkPath.c_str());
    // What a user does in the program to reach this instrument, with the link's whole path.
    std::string whole = options.linkPath;
    // A relative or empty path gets the working directory prepended; if getcwd fails, the path is
    // printed as given.
    if (whole.empty() || whole[0] != '/') {
        char cwd[4096];
        if (::getcwd(cwd, sizeof cwd))
            whole = std::string(cwd) + "/" + whole;
    }
    std::printf("In Kelvane 3 choose Source > Port > Device\u2026 and enter %s, then Source > Connect.\n",
                whole.c_str());
    std::fflush(stdout);

    const int rc = sim.run(link);
    link.close();
    // The frame count goes to stderr, after the link is closed.
    std::fprintf(stderr, "SENT %lld\n", sim.sentFrames());
    return rc;
}
