#include "platform/QuitSignals.h"

#include <QMetaObject>
#include <cerrno>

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
    if (g_count.fetch_add(1) >= 1)
        _exit(128 + sig);
    const char byte = static_cast<char>(sig);
    const ssize_t n = ::write(g_fds[0], &byte, 1);
    (void)n;
}

}  // namespace

QuitSignals::QuitSignals(QObject* parent) : QObject(parent)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_fds) != 0)
        return;
    watcher_ = std::thread([this] { watch(); });
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    installed_ = true;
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
    if (watcher_.joinable()) {
        // A zero byte tells the watcher to end.
        const char stop = 0;
        const ssize_t n = ::write(g_fds[0], &stop, 1);
        (void)n;
        watcher_.join();
    }
    for (int& fd : g_fds) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    g_count = 0;
}

void QuitSignals::watch()
{
    while (true) {
        char byte = 0;
        const ssize_t n = ::read(g_fds[1], &byte, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n != 1 || byte == 0)
            return;
        const int sig = static_cast<unsigned char>(byte);
        QMetaObject::invokeMethod(this, [this, sig] { emit quitRequested(sig); }, Qt::QueuedConnection);
    }
}

#else

QuitSignals::QuitSignals(QObject* parent) : QObject(parent) {}
QuitSignals::~QuitSignals() = default;
void QuitSignals::watch() {}

#endif

}  // namespace kv
