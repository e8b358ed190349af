#pragma once
// Helpers of the export tests: a recorded pair made on the spot (a data file with holds,
// a counted fall, a link loss and a gap, a short silent sound file, a markers file) and
// the program run without a screen.

#include <QDir>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <vector>

#include "markers/MarkersFile.h"
#include "overview/SessionDetails.h"
#include "recording/recording_test_util.h"

namespace kvtest {

// 1500 readings every 20 ms from 150 ms: a slow triangle wave; a step of 600 counts up
// at reading 300 and down at 400 (each caught as body motion); a steady fall of 2000
// counts over readings 900 to 950 (counted into BD COUNT); readings of 0 at 700 to 704
// (the link lost); and no reading for 900 ms before reading 1000 (a gap).
inline std::vector<kv::DataRecord> WavyRecords()
{
    std::vector<kv::DataRecord> out;
    int t = 150;
    for (int i = 0; i < 1500; ++i) {
        const int k = i % 60;
        int reading = 30000 + (k < 30 ? k : 60 - k) * 15 - 40 * std::clamp(i - 900, 0, 50);
        if (i >= 300 && i < 400)
            reading += 600;
        if (i >= 700 && i < 705)
            reading = 0;
        if (i == 1000)
            t += 900;
        out.push_back({reading, t, kv::kRecordType});
        t += 20;
    }
    return out;
}

// The notes a lab writes: tabs, line breaks, backslashes, letters beyond ASCII, a
// character beyond the 16-bit plane, nothing at all, and 500 characters.
inline QStringList HardNotes()
{
    QString long500;
    for (int i = 0; long500.size() < 500; ++i)
        long500 += QStringLiteral("Beobachtung %1: Atem ruhig, Hände warm. ").arg(i);
    long500.truncate(500);
    return {QStringLiteral("plain note"),
            QStringLiteral("tab\there"),
            QStringLiteral("line one\nline two"),
            QStringLiteral("windows\r\nline"),
            QStringLiteral("Grüße \u2713 \u65e5\u672c \U0001F600"),
            QString(),
            QStringLiteral("back\\slash and \\t written out"),
            long500};
}

inline kv::SessionDetails FixtureDetails()
{
    kv::SessionDetails d;
    d.start = QDateTime(QDate(2024, 5, 1), QTime(10, 15, 3, 250));
    d.instrumentModel = QStringLiteral("KV3 rev B");
    d.instrumentSerial = QStringLiteral("KV3A12");
    d.bootVersion = QStringLiteral("1.2");
    d.firmwareVersion = QStringLiteral("3.07");
    d.gainAtStart = QStringLiteral("4");
    d.programVersion = QStringLiteral("Kelvane 3 2.0.3");
    return d;
}

// Writes NAME.kvd, NAME.wav and NAME.kvm in `folder`; returns the data file's path.
inline QString WritePair(const QString& folder, const QString& name, const kv::SessionExtras& extras)
{
    const QString base = QDir(folder).filePath(name);
    QString why;
    if (!writeDataFile(base + QStringLiteral(".kvd"), WavyRecords()) || !writeSilence(base + QStringLiteral(".wav"), 500)
        || !kv::WriteMarkersFile(base + QStringLiteral(".kvm"), extras, why))
        return QString();
    return base + QStringLiteral(".kvd");
}

inline bool writeFileBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

struct Run {
    int status = -1;
    QString out;
    QString err;
};

// The program with no screen at all; `env` adds variables (LC_ALL=...).
inline Run RunProgram(const QStringList& args, const QStringList& env = {})
{
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.remove(QStringLiteral("DISPLAY"));
    e.remove(QStringLiteral("WAYLAND_DISPLAY"));
    e.remove(QStringLiteral("QT_QPA_PLATFORM"));
    for (const QString& v : env)
        e.insert(v.section(QLatin1Char('='), 0, 0), v.section(QLatin1Char('='), 1));
    QProcess p;
    p.setProcessEnvironment(e);
    p.start(qEnvironmentVariable("KV_BIN_DIR") + QStringLiteral("/Kelvane3"), args);
    Run r;
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// A tool's output (pdftotext, the validator), or a null array when it cannot run.
inline QByteArray ToolOutput(const QString& program, const QStringList& args, int* status = nullptr,
                             int timeoutMs = 120000)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return QByteArray();
    }
    if (status)
        *status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    QByteArray out = p.readAllStandardOutput();
    if (out.isNull())
        out = QByteArray("");
    return out;
}

}  // namespace kvtest
