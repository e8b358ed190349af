// `Kelvane3 --upgrade-firmware FILE.KVH` against the instrument simulator's loader: the
// program itself, started with the simulator's link as its device. Exit status 0 only on
// "Download Complete."; every other end is a non-zero status with the loader's verdict
// on the terminal. The session file is read, never written.

#include <QCryptographicHash>
#include <QProcess>
#include <QtTest>

#include "link_sim.h"

namespace {

// Lines written into the firmware files that the rows build; the end record is what a complete
// file must close with.
const QByteArray L1 = ":10010000214601360121470136007EFE09D2190140";
const QByteArray L2 = ":100110002146017E17C20001FF5F16002148011928";
const QByteArray End = ":00000001FF";

// Hashes the whole file so the test can show the session file is unchanged byte for byte. A file
// that cannot be opened gives "none", so a session file that is absent both before and after the
// run still compares equal.
QByteArray Fingerprint(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1) : "none";
}

}  // namespace

class UpgradeCommandE2ETest : public QObject {
    Q_OBJECT
private slots:
    void upgrade_data()
    {
        QTest::addColumn<QStringList>("simArgs");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("lastLine");
        // Counts the loader log entries after the quiet command and the entry bytes. "good file"
        // gives 3 because both data lines and the end record went through.
        QTest::addColumn<int>("linesLogged");  // upload lines that reached the loader
        const QByteArray three = L1 + "\r\n" + L2 + "\r\n" + End + "\r\n";
        QTest::newRow("good file") << QStringList{} << three << 0 << "Firmware Upgrade: Download Complete." << 3;
        // The loader fails at entry, so no line of the file is ever sent and the count is 0.
        QTest::newRow("loader refuses the upgrade")
            << QStringList{"--loader-entry", "fail"} << three << 1
            << "Firmware Upgrade: This should not happen, call manufacturer" << 0;
        QTest::newRow("loader refuses a line") << QStringList{"--fail-at-line-always", "2"} << three << 1
                                               << "Firmware Upgrade: Unexpected end of file" << 2;
        // A file holding one data line and no end record sends that one line. It then ends with
        // the same verdict text as a refused line.
        QTest::newRow("file without its end record")
            << QStringList{} << L1 + "\r\n" << 1 << "Firmware Upgrade: Unexpected end of file" << 1;
    }

    void upgrade()
    {
        QFETCH(QStringList, simArgs);
        QFETCH(QByteArray, file);
        QFETCH(int, status);
        QFETCH(QString, lastLine);
        QFETCH(int, linesLogged);

        QTemporaryDir dir;
        kvtest::SimProcess sim(dir.path());
        QVERIFY(sim.start(simArgs));
        const QString kvh = dir.filePath("firmware.KVH");
        {
            QFile f(kvh);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(file);
        }
        // The session file in the build folder is fingerprinted before the run and compared once
        // the loader's log has been checked.
        const QString session = QDir(kvtest::BinDir()).filePath("RA3.CFG");
        const QByteArray before = Fingerprint(session);

        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");  // a service run needs no screen
        // With both variables gone, the command runs with no display and no platform chosen.
        env.remove("QT_QPA_PLATFORM");
        p.setProcessEnvironment(env);
        p.start(QDir(kvtest::BinDir()).filePath("Kelvane3"),
                {"--upgrade-firmware", kvh, "--device", sim.linkPath(), "--port", "7"});
        QVERIFY(p.waitForFinished(60000));
        // Standard output is split into lines with empty ones dropped. The first line is then the
        // warning and the last is the loader's verdict.
        const QStringList out = QString::fromLocal8Bit(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QVERIFY2(!out.isEmpty(), qPrintable(err));
        QCOMPARE(out.first(), QStringLiteral("Firmware Upgrade: Warning! Starting firmware upgrade will render the "
                                             "device inoperable until new firmware upgrade is complete"));
        QCOMPARE(out.last(), lastLine);
        QCOMPARE(p.exitCode(), status);
        // Standard error must stay empty on every row, failing ones included: each verdict appears
        // on standard output.
        QCOMPARE(err, QString());

        // The loader saw the quiet command, the entry bytes and then the lines.
        const QStringList commands = sim.commands();
        QVERIFY2(commands.size() >= 2, qPrintable(commands.join(' ')));
        // The simulator logs control bytes as escaped text. This is why the expected strings
        // contain doubled backslashes. The two entries after them are the uploaded lines, and the
        // next check counts those.
        QCOMPARE(commands.mid(0, 2), (QStringList{"H\\r", "\\xC2\\xD4:"}));
        QCOMPARE(commands.size() - 2, linesLogged);
        QCOMPARE(Fingerprint(session), before);
    }

    void noInstrumentPort()
    {
        QTemporaryDir dir;
        const QString kvh = dir.filePath("firmware.KVH");
        {
            QFile f(kvh);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(End + "\r\n");
        }
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        p.setProcessEnvironment(env);
        // Port 20 of the build folder: no ports.map names it and no machine has 20 ports.
        p.start(QDir(kvtest::BinDir()).filePath("Kelvane3"), {"--upgrade-firmware", kvh, "--port", "20"});
        QVERIFY(p.waitForFinished(60000));
        // With no usable port the command fails before anything reaches a loader. Only the status
        // and the exact error line are checked.
        QCOMPARE(p.exitCode(), 1);
        QCOMPARE(QString::fromLocal8Bit(p.readAllStandardError()), QStringLiteral("Port 20 cannot be opened\n"));
    }
};

// Runs without a GUI application object, matching a command started with no display.
QTEST_GUILESS_MAIN(UpgradeCommandE2ETest)
#include "upgrade_command_e2e_test.moc"
