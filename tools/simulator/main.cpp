// kv-simulator: plays the Kelvane 3 instrument on a pseudo-terminal.
#include "PtyLink.h"
#include "SimOptions.h"
#include "Simulator.h"

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

int g_wakeWrite = -1;

void onSignal(int)
{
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

    SimOptions options;
    std::string error;
    bool wantHelp = false;
    if (!parseOptions(argc, argv, options, error, wantHelp)) {
        std::fprintf(stderr, "kv-simulator: %s\n\n%s", error.c_str(), usageText());
        return 2;
    }
    if (wantHelp) {
        std::fputs(usageText(), stdout);
        return 0;
    }

    int wake[2];
    if (::pipe(wake) != 0) {
        std::perror("kv-simulator: pipe");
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
    std::signal(SIGPIPE, SIG_IGN);

    Simulator sim(options, wake[0]);
    if (!sim.openLogs(error)) {
        std::fprintf(stderr, "kv-simulator: %s\n", error.c_str());
        return 1;
    }

    PtyLink link;
    if (!link.open(options.linkPath, error)) {
        std::fprintf(stderr, "kv-simulator: %s\n", error.c_str());
        return 1;
    }
    std::printf("READY %s\n", options.linkPath.c_str());
    std::fflush(stdout);

    const int rc = sim.run(link);
    link.close();
    std::fprintf(stderr, "SENT %lld\n", sim.sentFrames());
    return rc;
}
