#pragma once
// The instrument simulator as a child process for end-to-end tests: started on a
// pseudo-terminal linked at a path, stopped (the instrument unplugged) on request, with
// its command log and its record of frames sent.

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QThread>

#include "settings/SessionFile.h"
#include "state/SessionState.h"
#include "support/StoredValues.h"

namespace kvtest {

inline QString BinDir()
{
    const QByteArray env = qgetenv("KV_BIN_DIR");
    return env.isEmpty() ? QStringLiteral(".") : QString::fromLocal8Bit(env);
}

// A program folder that remembers port `port` (the simulator's) and holds the template
// sound file the build puts beside the program, as a user's folder would.
inline bool PrepareProgramFolder(const QString& folder, int16_t port = 1)
{
    kv::SessionState s;
    s.App_Dir = folder;
    kvtest::SetSessionDefaults(s);
    s.Port_Setting = port;
    QFile cfg(kv::Session_File_Path(folder));
    if (!cfg.open(QIODevice::WriteOnly) || cfg.write(kv::Format_Session(s)) < 0)
        return false;
    cfg.close();
    return QFile::copy(QDir(BinDir()).filePath("22KHz_sample.wav"),
                       QDir(folder).filePath("22KHz_sample.wav"));
}

class SimProcess {
public:
    explicit SimProcess(QString folder) : folder_(std::move(folder)) {}
    ~SimProcess() { stop(); }

    QString linkPath() const { return QDir(folder_).filePath(QStringLiteral("kv-link")); }
    QString logPath() const { return QDir(folder_).filePath(QStringLiteral("sim-commands.log")); }
    QString sentPath() const { return QDir(folder_).filePath(QStringLiteral("sim-sent.log")); }

    // Starts the simulator; true once it reports its link ready (within 10 s: a loaded
    // machine may be slow to start the process).
    bool start(const QStringList& extra = {})
    {
        stop();
        QStringList args{"--link", linkPath(), "--log", logPath(), "--sent-log", sentPath()};
        args << extra;
        proc_.setProgram(QDir(BinDir()).filePath(QStringLiteral("kv-simulator")));
        proc_.setArguments(args);
        proc_.setProcessChannelMode(QProcess::SeparateChannels);
        proc_.start();
        if (!proc_.waitForStarted(5000))
            return false;
        QElapsedTimer t;
        t.start();
        QByteArray out;
        while (t.elapsed() < 10000) {
            proc_.waitForReadyRead(100);
            out += proc_.readAllStandardOutput();
            if (out.contains("READY"))
                return true;
            if (proc_.state() == QProcess::NotRunning)
                return false;
        }
        return false;
    }

    // Ends the simulator as an unplugged instrument would go: its link disappears.
    void stop()
    {
        if (proc_.state() == QProcess::NotRunning)
            return;
        proc_.terminate();
        if (!proc_.waitForFinished(5000)) {
            proc_.kill();
            proc_.waitForFinished(2000);
        }
    }
    bool running() const { return proc_.state() == QProcess::Running; }

    // Writes the folder's "ports.map" so that the serial control finds the link as
    // port `port`.
    bool mapAsPort(int port) const
    {
        QFile map(QDir(folder_).filePath(QStringLiteral("ports.map")));
        if (!map.open(QIODevice::WriteOnly))
            return false;
        return map.write(QStringLiteral("%1=%2\n").arg(QString::number(port), linkPath()).toUtf8()) > 0;
    }

    // Commands received, one escaped line each ("H\r").
    QStringList commands() const { return readLines(logPath()); }
    // Values of the frames sent, in order.
    QList<int> sent() const
    {
        QList<int> out;
        for (const QString& l : readLines(sentPath()))
            out << l.section(QLatin1Char(' '), 0, 0).toInt();
        return out;
    }
    // With --sent-times: the monotonic time (s) each frame of sent() went out.
    QList<double> sentTimes() const
    {
        QList<double> out;
        for (const QString& l : readLines(sentPath()))
            out << l.section(QLatin1Char(' '), 1, 1).toLongLong() / 1e9;
        return out;
    }
    void clearLogs()
    {
        QFile::remove(logPath());
        QFile::remove(sentPath());
    }

private:
    static QStringList readLines(const QString& path)
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList out;
        for (const QByteArray& l : f.readAll().split('\n'))
            if (!l.isEmpty())
                out << QString::fromLatin1(l);
        return out;
    }

    QString folder_;
    QProcess proc_;
};

// Waits for a line starting with `prefix` on the process's output (stdout or stderr).
inline QString WaitForLine(QProcess& p, const QByteArray& prefix, int ms)
{
    QElapsedTimer t;
    t.start();
    QByteArray seen;
    while (t.elapsed() < ms) {
        p.waitForReadyRead(50);
        seen += p.readAllStandardOutput();
        seen += p.readAllStandardError();
        const int at = seen.indexOf(prefix);
        if (at >= 0) {
            const int end = seen.indexOf('\n', at);
            if (end > at)
                return QString::fromUtf8(seen.mid(at, end - at));
        }
        if (p.state() == QProcess::NotRunning)
            break;
    }
    qWarning("no line \"%s\" within %d ms; output:\n%s", prefix.constData(), ms, seen.constData());
    return {};
}

}  // namespace kvtest
