// The live set-up the recording and link benchmarks share: the simulator started from
// the benchmark's own folder, and a program folder that finds it as port 1.
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringList>

#include "settings/SessionFile.h"
#include "state/SessionState.h"
#include "support/StoredValues.h"

namespace kvbench {

// Starts the simulator beside this program with `args`; true once it reports its link
// ready within `ms` milliseconds.
inline bool StartSimulator(QProcess& sim, const QStringList& args, int ms = 10000)
{
    sim.setProgram(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("kv-simulator")));
    sim.setArguments(args);
    sim.start();
    if (!sim.waitForStarted(5000))
        return false;
    QByteArray out;
    QElapsedTimer t;
    t.start();
    while (!out.contains("READY") && t.elapsed() < ms) {
        sim.waitForReadyRead(100);
        out += sim.readAllStandardOutput();
    }
    return out.contains("READY");
}

// A program folder for one run: "ports.map" naming `link` as port 1 and "RA3.CFG"
// remembering that port (demo mode, port 0, when `link` is empty), with the template
// sound file beside it when `withTemplate`.
inline void PrepareRunFolder(const QString& folder, const QString& link, bool withTemplate)
{
    if (!link.isEmpty()) {
        QFile map(QDir(folder).filePath(QStringLiteral("ports.map")));
        map.open(QIODevice::WriteOnly);
        map.write(QStringLiteral("1=%1\n").arg(link).toUtf8());
    }
    kv::SessionState cfg;
    cfg.App_Dir = folder;
    kvtest::SetSessionDefaults(cfg);
    cfg.Port_Setting = link.isEmpty() ? 0 : 1;
    QFile cfgFile(kv::Session_File_Path(folder));
    cfgFile.open(QIODevice::WriteOnly);
    cfgFile.write(kv::Format_Session(cfg));
    cfgFile.close();
    if (withTemplate)
        QFile::copy(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("22KHz_sample.wav")),
                    QDir(folder).filePath(QStringLiteral("22KHz_sample.wav")));
}

}  // namespace kvbench
