/*
 * Turns SIGTERM, SIGINT and SIGHUP into the Qt signal quitRequested: the handler writes the
 * signal's number as one byte into a socket pair, and a notifier on the other end reads it in the
 * event loop. A second signal ends the process at once. Elsewhere than Unix the class does
 * nothing.
 */
#include "platform/QuitSignals.h"

#include <QSocketNotifier>

#if defined(Q_OS_UNIX)
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>
#include <atomic>
#endif

namespace kv {

#if defined(Q_OS_UNIX)

namespace {

int g_fds[2] = {-1, -1};
// Signals taken so far; the handler ends the process on the second.
std::atomic<int> g_count{0};

void OnSignal(int sig)
{
    // fetch_add gives the count before this signal, so the first sees 0 and the second exits; a
    // second SIGTERM (15) exits with 143.
    if (g_count.fetch_add(1) >= 1)
        _exit(128 + sig);
    const char byte = static_cast<char>(sig);
    // Only an async-signal-safe write happens here; the Qt work waits for the event loop.
    const ssize_t n = ::write(g_fds[0], &byte, 1);
    (void)n;
}

}  // namespace

QuitSignals::QuitSignals(QObject* parent) : QObject(parent)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_fds) != 0)
        return;
    notifier_ = new QSocketNotifier(g_fds[1], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { onReadable(); });
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    installed_ = true;
    // installed_ ends false if any of the three fails.
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        if (::sigaction(sig, &sa, nullptr) != 0)
            installed_ = false;
}

QuitSignals::~QuitSignals()
{
    struct sigaction sa {};
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(sig, &sa, nullptr);
    delete notifier_;
    notifier_ = nullptr;
    for (int& fd : g_fds) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    // A later instance then starts counting from zero.
    g_count = 0;
}

void QuitSignals::onReadable()
{
    char byte = 0;
    if (::read(g_fds[1], &byte, 1) != 1)
        return;
    emit quitRequested(static_cast<unsigned char>(byte));
}

#else

QuitSignals::QuitSignals(QObject* parent) : QObject(parent) {}
QuitSignals::~QuitSignals() = default;
void QuitSignals::onReadable() {}

#endif

}  // namespace kv
