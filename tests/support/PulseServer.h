// The private PulseAudio server of tests/platform/with_pulse.sh, ended and started again
// from a test: ending it (a signal to its process) is the sound server going away under
// the program; starting it again (tests/platform/pulse_server.sh, as with_pulse.sh does)
// is the server coming back, with the same sink, source and defaults.
#pragma once

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <csignal>
#include <sys/types.h>

namespace kvtest {

class PulseServer {
public:
    // True when run under with_pulse.sh.
    static bool available() { return !qEnvironmentVariableIsEmpty("KV_PULSE_PID_FILE"); }

    static qint64 pid()
    {
        QFile f(qEnvironmentVariable("KV_PULSE_PID_FILE"));
        return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toLongLong() : 0;
    }

    // True while the server answers.
    static bool answers()
    {
        QProcess p;
        p.start(QStringLiteral("pactl"), {QStringLiteral("info")});
        return p.waitForFinished(3000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }

    // Sends `sig` to the server (returns at once: see ended()).
    static bool signal(int sig)
    {
        const qint64 p = pid();
        return p > 0 && ::kill(pid_t(p), sig) == 0;
    }

    // True once the server's process has ended.
    static bool ended() { return !alive(pid()); }

    // Starts the server again (returns at once, before it answers).
    static bool launch()
    {
        qint64 p = 0;
        if (!QProcess::startDetached(QStringLiteral("bash"), {qEnvironmentVariable("KV_PULSE_SERVER_SCRIPT")},
                                     QString(), &p))
            return false;
        QFile f(qEnvironmentVariable("KV_PULSE_PID_FILE"));
        return f.open(QIODevice::WriteOnly) && f.write(QByteArray::number(p)) > 0;
    }

    // Starts the server again and waits (up to 10 s) until it answers.
    static bool start()
    {
        if (!launch())
            return false;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 10000) {
            if (answers())
                return true;
            QThread::msleep(100);
        }
        return false;
    }

private:
    // A process that ended but is not yet reaped by its parent (with_pulse.sh waits for
    // the test first) counts as ended.
    static bool alive(qint64 p)
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(p));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray s = stat.readAll();
        const int close = s.lastIndexOf(')');
        return close > 0 && s.size() > close + 2 && s[close + 2] != 'Z' && s[close + 2] != 'X';
    }
};

}  // namespace kvtest
