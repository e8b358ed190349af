// The built simulator over a real pseudo-terminal, opened with QSerialPort
// at 9600,n,8,1 as the program opens it: replies, stream pacing, quieting,
// the command log, the sent-frame log, the loader and unplugging.
#include <QtSerialPort/QSerialPort>
#include <QtTest>

#include <signal.h>

namespace {

// One simulator process on a link in a temporary folder.
class Sim {
public:
    explicit Sim(const QStringList& extraArgs)
    {
        link = dir.filePath("link");
        log = dir.filePath("commands.log");
        sent = dir.filePath("sent.log");
        const QString bin = qEnvironmentVariable("KV_BIN_DIR") + "/kv-simulator";
        proc.start(bin, QStringList{"--link", link, "--log", log, "--sent-log", sent} + extraArgs);
        if (!proc.waitForStarted(5000))
            return;
        // The simulator prints "READY <link>" once the link exists.
        QElapsedTimer t;
        t.start();
        while (!proc.canReadLine() && t.elapsed() < 5000)
            proc.waitForReadyRead(100);
        readyLine = QString::fromUtf8(proc.readLine()).trimmed();
        // Then what to choose in the program to reach it.
        while (!proc.canReadLine() && t.elapsed() < 5000)
            proc.waitForReadyRead(100);
        hintLine = QString::fromUtf8(proc.readLine()).trimmed();
    }
    ~Sim()
    {
        if (proc.state() != QProcess::NotRunning) {
            proc.terminate();
            if (!proc.waitForFinished(3000))
                proc.kill();
        }
        proc.waitForFinished(3000);
    }
    QStringList lines(const QString& path) const
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromLatin1(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }

    QTemporaryDir dir;
    QString link, log, sent, readyLine, hintLine;
    QProcess proc;
};

bool openPort(QSerialPort& port, const QString& path)
{
    port.setPortName(path);
    port.setBaudRate(QSerialPort::Baud9600);
    port.setDataBits(QSerialPort::Data8);
    port.setParity(QSerialPort::NoParity);
    port.setStopBits(QSerialPort::OneStop);
    port.setFlowControl(QSerialPort::NoFlowControl);
    return port.open(QIODevice::ReadWrite);
}

QByteArray readFor(QSerialPort& port, int ms)
{
    QByteArray out;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        port.waitForReadyRead(std::max<qint64>(1, ms - t.elapsed()));
        out += port.readAll();
    }
    return out;
}

QByteArray readLineCr(QSerialPort& port, int ms)
{
    QByteArray out;
    QElapsedTimer t;
    t.start();
    while (!out.endsWith('\r') && t.elapsed() < ms) {
        if (port.bytesAvailable() == 0)
            port.waitForReadyRead(std::max<qint64>(1, ms - t.elapsed()));
        char c;
        while (!out.endsWith('\r') && port.getChar(&c))
            out += c;
    }
    return out;
}

void send(QSerialPort& port, const QByteArray& bytes)
{
    port.write(bytes);
    port.waitForBytesWritten(1000);
}

QList<long> decode(const QByteArray& stream)
{
    QList<long> values;
    for (const QByteArray& f : stream.split('\r')) {
        if (f.isEmpty())
            continue;
        bool ok = false;
        values << f.toLong(&ok, 16);
        if (!ok)
            values.back() = -1;
    }
    return values;
}

} // namespace

class SimulatorProtocolTest : public QObject {
    Q_OBJECT

private slots:
    void commandsRepliesStreamAndLogs();
    void rateIsCappedByTheLine();
    void loaderHandshakeAndRetry();
    void exitAfterUnplugsAndTermRemovesLink_data();
    void exitAfterUnplugsAndTermRemovesLink();
};

void SimulatorProtocolTest::commandsRepliesStreamAndLogs()
{
    Sim sim({"--start-streaming", "--rate", "50", "--version-line", "V,KV3B77,2.0,4.10"});
    QCOMPARE(sim.readyLine, "READY " + sim.link);
    QCOMPARE(sim.hintLine, QStringLiteral("In Kelvane 3 choose Source > Port > Device\u2026 and enter %1, then Source > Connect.")
                               .arg(sim.link));
    QVERIFY(QFileInfo(sim.link).isSymLink());

    QSerialPort port;
    QVERIFY2(openPort(port, sim.link), qPrintable(port.errorString()));
    // The program raises DTR and RTS after opening; a pseudo-terminal has no
    // modem lines, so report what the port says rather than require it.
    const bool dtr = port.setDataTerminalReady(true);
    const bool rts = port.setRequestToSend(true);
    qInfo("DTR on a pty: %s, RTS: %s (%s)", dtr ? "ok" : "refused", rts ? "ok" : "refused",
          qPrintable(port.errorString()));
    port.clearError();

    // Streaming from start: frames flow before any command.
    QByteArray all = readFor(port, 300);
    QVERIFY2(all.count('\r') >= 5, all.constData());

    // Quiet: the stream stops; nothing more arrives.
    send(port, "H\r");
    all += readFor(port, 200);
    QVERIFY2(readFor(port, 300).isEmpty(), "frames after H");

    send(port, "V\r");
    QCOMPARE(readLineCr(port, 2000), QByteArray("V,KV3B77,2.0,4.10\r"));

    // Run: about 50 frames per second.
    send(port, "R\r");
    QElapsedTimer t;
    t.start();
    const QByteArray run = readFor(port, 1000);
    const double perSecond = run.count('\r') * 1000.0 / t.elapsed();
    QVERIFY2(perSecond > 25 && perSecond < 60, qPrintable(QString::number(perSecond)));
    all += run;

    send(port, "G07\r");
    send(port, "H\r");
    all += readFor(port, 200);
    QVERIFY(readFor(port, 200).isEmpty());
    port.close();

    // Every frame the simulator logged as sent arrived, in order, and nothing else.
    QList<long> sentValues;
    for (const QString& s : sim.lines(sim.sent))
        sentValues << s.toLong();
    QVERIFY(!all.contains("V,KV")); // the version reply came on its own while quiet
    QCOMPARE(decode(all), sentValues);
    QVERIFY(sentValues.size() > 40);

    QCOMPARE(sim.lines(sim.log), (QStringList{"H\\r", "V\\r", "R\\r", "G07\\r", "H\\r"}));
}

void SimulatorProtocolTest::rateIsCappedByTheLine()
{
    // 9600 baud carries 960 characters a second: at most 192 frames of "8000\r".
    Sim sim({"--start-streaming", "--rate", "1000", "--scenario", "constant"});
    QSerialPort port;
    QVERIFY2(openPort(port, sim.link), qPrintable(port.errorString()));
    readFor(port, 200);
    QElapsedTimer t;
    t.start();
    const QByteArray got = readFor(port, 1000);
    const double perSecond = got.count('\r') * 1000.0 / t.elapsed();
    qInfo("frames per second at --rate 1000: %.1f", perSecond);
    QVERIFY2(perSecond <= 200 && perSecond > 100, qPrintable(QString::number(perSecond)));
    for (long v : decode(got))
        QCOMPARE(v, 32768L);
}

void SimulatorProtocolTest::loaderHandshakeAndRetry()
{
    Sim sim({"--start-streaming", "--fail-at-line", "2"});
    QSerialPort port;
    QVERIFY2(openPort(port, sim.link), qPrintable(port.errorString()));
    send(port, "H\r");
    readFor(port, 200);
    send(port, QByteArray("\xC2\xD4\x3A", 3));
    QCOMPARE(readLineCr(port, 2000), QByteArray("PASS\r"));
    const QList<QByteArray> lines{":020000040000FA", ":10000000000102030405060708090A0B0C0D0E0F78",
                                  ":10000000000102030405060708090A0B0C0D0E0F78", ":00000001FF"};
    const QList<QByteArray> answers{"PASS\r", "FAIL\r", "PASS\r", "PASS\r"};
    for (int i = 0; i < lines.size(); ++i) {
        send(port, lines[i] + "\r");
        QCOMPARE(readLineCr(port, 2000), answers[i]);
    }
    // The end record returns to command mode, and the loader sent no readings.
    send(port, "V\r");
    QCOMPARE(readLineCr(port, 2000), QByteArray("V,KV3A12,1.2,3.04\r"));
    QVERIFY(readFor(port, 100).isEmpty());
    const QStringList log = sim.lines(sim.log);
    QCOMPARE(log.size(), 7);
    QCOMPARE(log[1], "\\xC2\\xD4:");
    QCOMPARE(log[5], ":00000001FF\\r");
}

void SimulatorProtocolTest::exitAfterUnplugsAndTermRemovesLink_data()
{
    QTest::addColumn<bool>("byExitAfter");
    QTest::newRow("--exit-after") << true;
    QTest::newRow("SIGTERM") << false;
}

void SimulatorProtocolTest::exitAfterUnplugsAndTermRemovesLink()
{
    QFETCH(bool, byExitAfter);
    Sim sim(byExitAfter ? QStringList{"--start-streaming", "--exit-after", "0.8"} : QStringList{"--start-streaming"});
    QSerialPort port;
    QVERIFY2(openPort(port, sim.link), qPrintable(port.errorString()));
    const int received = readFor(port, 400).count('\r');
    QVERIFY(received > 0);
    if (!byExitAfter)
        ::kill(static_cast<pid_t>(sim.proc.processId()), SIGTERM);
    QVERIFY(sim.proc.waitForFinished(3000));
    QCOMPARE(sim.proc.exitStatus(), QProcess::NormalExit);
    QCOMPARE(sim.proc.exitCode(), 0);
    QVERIFY(!QFileInfo::exists(sim.link) && !QFileInfo(sim.link).isSymLink());
    const QString err = QString::fromUtf8(sim.proc.readAllStandardError());
    QVERIFY2(err.contains(QRegularExpression("SENT \\d+")), qPrintable(err));
    if (byExitAfter) {
        // The other end has gone: the port reports it instead of hanging.
        readFor(port, 300);
        QVERIFY(port.error() != QSerialPort::NoError || !port.isOpen());
    }
}

QTEST_GUILESS_MAIN(SimulatorProtocolTest)
#include "simulator_protocol_test.moc"
