#include "Simulator.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <poll.h>
#include <time.h>
#include <unistd.h>

namespace kv::sim {

namespace {

ProtocolConfig protocolConfig(const SimOptions& o)
{
    ProtocolConfig c;
    c.versionLine = o.versionLine;
    c.loaderEntry = o.loaderEntry;
    c.loaderLineAnswer = o.loaderLineAnswer;
    c.failAtLine = o.failAtLine;
    c.failAlways = o.failAlways;
    c.quietDelayMs = o.quietDelayMs;
    c.ignoreQuiet = o.ignoreQuiet;
    return c;
}

// How often a closed line is checked for a new opener. Poll cannot wait for
// that: a pty master reports a hang-up continuously while nobody holds the slave.
constexpr double kPresenceInterval = 0.02;
// Wake-up delay the line's clock absorbs (about 19 characters at 9600 baud).
constexpr double kLineSlack = 0.02;
constexpr double kInf = std::numeric_limits<double>::infinity();

} // namespace

Simulator::Simulator(const SimOptions& options, int wakeFd)
    : m_opt(options),
      m_wakeFd(wakeFd),
      m_protocol(protocolConfig(options)),
      m_charTime(10.0 / static_cast<double>(options.baud)), // start + 8 data + stop bits
      m_period(1.0 / options.rate)
{
    // The scenario's time scale is the pace frames really go out at.
    const double lineFps = 1.0 / (5.0 * m_charTime);
    m_scenario = makeScenario(options.scenario, std::min(options.rate, lineFps), options.value, options.seed);
}

Simulator::~Simulator()
{
    if (m_logFd >= 0)
        ::close(m_logFd);
    if (m_sentLogFd >= 0)
        ::close(m_sentLogFd);
}

bool Simulator::openLogs(std::string& error)
{
    auto openAppend = [&](const std::string& path, int& fd) {
        if (path.empty())
            return true;
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd < 0) {
            error = "cannot open " + path + ": " + std::strerror(errno);
            return false;
        }
        return true;
    };
    return openAppend(m_opt.logPath, m_logFd) && openAppend(m_opt.sentLogPath, m_sentLogFd);
}

double Simulator::now() const
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count() - m_t0;
}

void Simulator::appendLine(int fd, const std::string& line)
{
    if (fd < 0)
        return;
    const std::string text = line + "\n";
    // One write per line: the line is in the file as soon as it returns.
    const ssize_t n = ::write(fd, text.data(), text.size());
    (void)n;
}

int Simulator::run(PtyLink& link)
{
    m_fd = link.fd();
    m_t0 = 0;
    m_t0 = now();
    m_exitAt = m_opt.exitAfter >= 0 ? m_opt.exitAfter : kInf;

    // Nobody has the line open yet: treat it like a closed port until
    // somebody opens the link, so nothing piles up unread.
    {
        const int probe = ::open(link.slaveName().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (probe >= 0)
            ::close(probe);
        m_readerPresent = false;
        m_nextPresenceCheck = 0;
    }

    if (m_opt.startStreaming)
        startStream();

    while (!m_fatal) {
        double t = now();
        if (t >= m_exitAt)
            break;
        if (m_stopAt >= 0 && t >= m_stopAt) {
            m_streaming = false;
            m_stopAt = -1;
        }
        if (!m_readerPresent && t >= m_nextPresenceCheck) {
            checkReaderBack();
            m_nextPresenceCheck = t + kPresenceInterval;
        }
        if (m_readerPresent)
            writeOutput();
        produceFrame();
        if (m_readerPresent)
            writeOutput();

        // Sleep until the next thing to do.
        t = now();
        double wake = m_exitAt;
        if (m_stopAt >= 0)
            wake = std::min(wake, m_stopAt);
        if (m_streaming && m_queue.empty())
            wake = std::min(wake, m_readerPresent ? std::max(m_nextDue, m_lineFreeAt) : m_nextDue);
        if (!m_queue.empty() && m_readerPresent && !m_waitWritable)
            wake = std::min(wake, m_lineFreeAt);
        if (!m_readerPresent)
            wake = std::min(wake, m_nextPresenceCheck);
        int timeoutMs = -1;
        if (wake != kInf)
            timeoutMs = static_cast<int>(std::max(0.0, std::ceil((wake - t) * 1000.0)));

        pollfd fds[2];
        nfds_t nfds = 0;
        int wakeIndex = -1;
        int lineIndex = -1;
        if (m_wakeFd >= 0) {
            wakeIndex = static_cast<int>(nfds);
            fds[nfds++] = {m_wakeFd, POLLIN, 0};
        }
        if (m_readerPresent) {
            lineIndex = static_cast<int>(nfds);
            fds[nfds++] = {m_fd, static_cast<short>(POLLIN | (m_waitWritable ? POLLOUT : 0)), 0};
        }
        const int r = ::poll(fds, nfds, timeoutMs);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            std::fprintf(stderr, "kv-simulator: poll: %s\n", std::strerror(errno));
            return 1;
        }
        if (wakeIndex >= 0 && (fds[wakeIndex].revents & POLLIN))
            break;
        if (lineIndex >= 0 && fds[lineIndex].revents) {
            const short ev = fds[lineIndex].revents;
            if (ev & POLLOUT)
                m_waitWritable = false;
            if (ev & (POLLIN | POLLHUP | POLLERR))
                readInput();
        }
    }
    return m_fatal ? 1 : 0;
}

void Simulator::readInput()
{
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(m_fd, buf, sizeof buf);
        if (n > 0) {
            for (const ProtocolAction& a : m_protocol.feed(std::string(buf, static_cast<std::size_t>(n))))
                apply(a);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        // EIO (or end of file): the program has closed the port.
        readerGone();
        return;
    }
}

void Simulator::apply(const ProtocolAction& a)
{
    switch (a.kind) {
    case ProtocolAction::Kind::Log:
        if (m_opt.logTimes) {
            timespec ts{};
            ::clock_gettime(CLOCK_MONOTONIC, &ts);
            const long long ns = static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
            appendLine(m_logFd, a.text + ' ' + std::to_string(ns));
        } else {
            appendLine(m_logFd, a.text);
        }
        break;
    case ProtocolAction::Kind::Reply:
        if (m_readerPresent)
            m_queue.push_back({a.text, false, 0});
        break;
    case ProtocolAction::Kind::StartStream:
        startStream();
        // A connector that bounces: the instrument goes away a moment after it was
        // told to run, once.
        if (m_opt.exitAfterRunMs >= 0 && !m_runExitSet) {
            m_runExitSet = true;
            m_exitAt = std::min(m_exitAt, now() + m_opt.exitAfterRunMs / 1000.0);
        }
        break;
    case ProtocolAction::Kind::StopStream:
        if (a.delayMs <= 0) {
            m_streaming = false;
            m_stopAt = -1;
        } else if (m_streaming && m_stopAt < 0) {
            m_stopAt = now() + a.delayMs / 1000.0;
        }
        break;
    }
}

void Simulator::startStream()
{
    if (!m_streaming)
        m_nextDue = now();
    m_streaming = true;
    m_runFrames = 0;
    m_stopAt = -1;
}

void Simulator::produceFrame()
{
    if (!m_streaming || !m_scenario)
        return;
    const double t = now();
    if (t < m_nextDue)
        return;
    if (m_readerPresent && (!m_queue.empty() || t < m_lineFreeAt))
        return; // the line is still busy: the frame goes out once it is free

    const Frame f = m_scenario->next();
    if (m_readerPresent)
        m_queue.push_back({f.bytes, true, f.value});
    // else: nobody listens; the frame is lost on the line, as with a closed port.

    m_nextDue += m_period;
    // Behind by more than a frame (the line cannot carry the rate, or the
    // process was held up): carry on from now instead of bursting.
    if (m_nextDue < t - m_period)
        m_nextDue = t;
    ++m_runFrames;
    if (m_opt.count >= 0 && m_runFrames >= m_opt.count) {
        if (m_opt.pauseForMs >= 0) {
            // An instrument that only pauses: the next run starts by itself.
            m_runFrames = 0;
            m_nextDue = t + m_opt.pauseForMs / 1000.0;
        } else {
            m_streaming = false;
        }
    }
}

void Simulator::writeOutput()
{
    while (!m_queue.empty() && !m_waitWritable) {
        const double t = now();
        if (t < m_lineFreeAt)
            return;
        Chunk& c = m_queue.front();
        const ssize_t n = ::write(m_fd, c.bytes.data(), c.bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                m_waitWritable = true;
                return;
            }
            readerGone();
            return;
        }
        // Keep the line's clock exact across wake-up delays of a busy machine,
        // so the average rate is right; after a real pause (idle line) the
        // line starts afresh.
        const double start = (t - m_lineFreeAt < kLineSlack) ? m_lineFreeAt : t;
        m_lineFreeAt = start + static_cast<double>(n) * m_charTime;
        c.bytes.erase(0, static_cast<std::size_t>(n));
        if (c.bytes.empty()) {
            if (c.isFrame) {
                ++m_sent;
                if (m_opt.sentTimes) {
                    // The moment the frame's last byte (its carriage return) went out,
                    // on the machine's monotonic clock, which other programs can read.
                    timespec ts{};
                    ::clock_gettime(CLOCK_MONOTONIC, &ts);
                    const long long ns = static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
                    appendLine(m_sentLogFd, std::to_string(c.value) + ' ' + std::to_string(ns));
                } else {
                    appendLine(m_sentLogFd, std::to_string(c.value));
                }
            }
            m_queue.pop_front();
        }
    }
}

void Simulator::readerGone()
{
    // What was still waiting for the line is lost with the connection.
    m_readerPresent = false;
    m_queue.clear();
    m_waitWritable = false;
    m_nextPresenceCheck = now() + kPresenceInterval;
}

void Simulator::checkReaderBack()
{
    pollfd p{m_fd, POLLIN, 0};
    if (::poll(&p, 1, 0) < 0)
        return;
    if (p.revents & POLLHUP)
        return;
    m_readerPresent = true;
    m_lineFreeAt = now();
    if (p.revents & POLLIN)
        readInput();
}

} // namespace kv::sim
