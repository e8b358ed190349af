// The loader's answer rules, the timed waits for the loader (one answer, the quiet
// time) and how a firmware file is cut into the lines that go out.

#include <QBuffer>
#include <QtTest>

#include "support/FakeClock.h"
#include "platform/Clock.h"
#include "platform/CommControl.h"
#include "upgrade/LoaderProtocol.h"

using namespace kv;

namespace {

// A device that hands out `good` bytes of its content and then fails every read.
class FailingDevice : public QIODevice {
public:
    // Opens itself read-only at construction, so a reader can pull from it with no further setup;
    // pos_ counts the bytes handed out so far.
    FailingDevice(QByteArray content, qint64 good) : content_(std::move(content)), good_(good)
    {
        open(QIODevice::ReadOnly);
    }
    // Sequential and never at its end, so a reader cannot learn from size or atEnd that the
    // content stops; only the -1 from readData ends it.
    bool isSequential() const override { return true; }
    bool atEnd() const override { return false; }

protected:
    // Serves bytes until good_ of them have gone, then returns -1 on every later call. Example:
    // with good_ 7 and max 3, calls return 3, 3, 1, then -1.
    qint64 readData(char* data, qint64 max) override
    {
        if (pos_ >= good_)
            return -1;
        const qint64 n = std::min(max, good_ - pos_);
        memcpy(data, content_.constData() + pos_, size_t(n));
        pos_ += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray content_;
    qint64 good_;
    qint64 pos_ = 0;
};

// Runs content through a FirmwareLineReader that reads chunk bytes at a time, and collects every
// line next yields until it returns false; failed, when given, receives the reader's failure flag
// after the last line.
QList<QByteArray> ReadAll(const QByteArray& content, int chunk, bool* failed = nullptr)
{
    QBuffer buffer;
    buffer.setData(content);
    buffer.open(QIODevice::ReadOnly);
    FirmwareLineReader reader(buffer, chunk);
    QList<QByteArray> lines;
    QByteArray line;
    while (reader.next(line))
        lines << line;
    if (failed)
        *failed = reader.failed();
    return lines;
}

}  // namespace

class LoaderProtocolTest : public QObject {
    Q_OBJECT
private slots:
    // Pins the exact entry bytes and the quiet command, so a change to either shows up here first.
    void entryBytesAreFixed()
    {
        QCOMPARE(LoaderEntryBytes(), QByteArray::fromHex("C2D43A"));
        QCOMPARE(QuietCommand(), QByteArray("H\r"));
    }

    // The rows set the rule: an uppercase PASS anywhere gives "PASS"; otherwise an uppercase FAIL
    // anywhere gives "FAIL"; otherwise the raw text comes back unchanged, CR included. PASS wins
    // over FAIL in either order, and case and a split word both matter.
    void classify_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("result");
        QTest::newRow("pass") << QByteArray("PASS\r") << "PASS";
        QTest::newRow("ready pass") << QByteArray("READY PASS\r") << "PASS";
        QTest::newRow("passed") << QByteArray("PASSED") << "PASS";
        QTest::newRow("lower-case pass is text") << QByteArray("pass\r") << "pass\r";
        QTest::newRow("mixed case is text") << QByteArray("Pass\r") << "Pass\r";
        QTest::newRow("fail") << QByteArray("FAIL\r") << "FAIL";
        QTest::newRow("failed line 3") << QByteArray("LINE 3 FAILED\r") << "FAIL";
        QTest::newRow("pass then fail") << QByteArray("PASS FAIL\r") << "PASS";
        QTest::newRow("fail then pass") << QByteArray("FAIL PASS\r") << "PASS";
        QTest::newRow("split PASS does not count") << QByteArray("PA SS\r") << "PA SS\r";
        QTest::newRow("empty") << QByteArray() << "";
        QTest::newRow("other text") << QByteArray("OK\r") << "OK\r";
        QTest::newRow("partial without CR") << QByteArray("PAS") << "PAS";
    }
    void classify()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, result);
        QCOMPARE(ClassifyAnswer(answer), result);
    }

    // What arrives, when it arrives, and what the wait for one answer ends with after
    // how long.
    void readAnswer_data()
    {
        // incoming arrives arrivesAfter seconds after the wait starts, on a clock whose time of
        // day begins at startTimeOfDay; the wait must end between minSeconds and maxSeconds,
        // having read answer and left leftWaiting on the port.
        QTest::addColumn<QByteArray>("incoming");
        QTest::addColumn<double>("arrivesAfter");
        QTest::addColumn<double>("startTimeOfDay");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QByteArray>("leftWaiting");
        QTest::addColumn<double>("minSeconds");
        QTest::addColumn<double>("maxSeconds");
        QTest::newRow("answer with CR ends at once") << QByteArray("PASS\r") << 0.5 << 3600.0 << QByteArray("PASS\r")
                                                     << QByteArray() << 0.5 << 0.6;
        QTest::newRow("stops at CR; the rest stays waiting")
            << QByteArray("PASS\rNEXT") << 0.1 << 3600.0 << QByteArray("PASS\r") << QByteArray("NEXT") << 0.1 << 0.2;
        // With no CR the wait runs to its 10 s limit and hands back the partial bytes.
        QTest::newRow("no CR: what came, after 10 s")
            << QByteArray("PAS") << 1.0 << 3600.0 << QByteArray("PAS") << QByteArray() << 10.0 << 10.05;
        QTest::newRow("silence: empty after 10 s")
            << QByteArray() << 0.0 << 3600.0 << QByteArray() << QByteArray() << 10.0 << 10.05;
        // Starting at 86399 s, the time of day passes midnight during the wait, yet the expected
        // limit stays 10 s.
        QTest::newRow("no CR across midnight still 10 s")
            << QByteArray("FAI") << 0.2 << 86399.0 << QByteArray("FAI") << QByteArray() << 10.0 << 10.05;
        // An answer at 9.9 s is inside the 10 s limit and ends the wait at that moment.
        QTest::newRow("late answer after 9.9 s counts")
            << QByteArray("PASS\r") << 9.9 << 3600.0 << QByteArray("PASS\r") << QByteArray() << 9.9 << 10.0;
        // A zero delay delivers the bytes before acknowledge is called, so the wait finds them
        // already waiting and ends with no time passing.
        QTest::newRow("waiting before the wait: read at once")
            << QByteArray("FAIL\r") << 0.0 << 3600.0 << QByteArray("FAIL\r") << QByteArray() << 0.0 << 0.0;
    }
    void readAnswer()
    {
        QFETCH(QByteArray, incoming);
        QFETCH(double, arrivesAfter);
        QFETCH(double, startTimeOfDay);
        QFETCH(QByteArray, answer);
        QFETCH(QByteArray, leftWaiting);
        QFETCH(double, minSeconds);
        QFETCH(double, maxSeconds);

        FakeClock clock(startTimeOfDay);
        MemoryCommControl port;
        port.InputLen = 1;
        QVERIFY(port.open());
        LoaderLink link(port, clock);
        // The link holds the port before anything arrives, so arrivals stay on the port for the
        // link instead of going to the stream.
        link.hold();
        const double start = clock.monotonic();
        bool sent = false;
        // Delivers incoming once, on the first clock step at or past arrivesAfter; the 1e-9 slack
        // stops rounding from missing a step that lands exactly on the time.
        const auto arrive = [&] {
            if (!sent && clock.monotonic() - start >= arrivesAfter - 1e-9) {
                port.arrive(incoming);
                sent = true;
            }
        };
        // Each clock step first delivers any due bytes, then lets the link check its limit, so an
        // arrival and a timeout falling on the same fake instant resolve in the arrival's favour.
        clock.onAdvance = [&] {
            arrive();
            link.checkTime();
        };
        arrive();  // an answer due at once is there before the wait begins
        QStringList replies;
        link.acknowledge([&](const QString& reply) { replies << reply; });
        // The 60 s cap is far past the 10 s limit, so a wait that never reports fails the compares
        // below instead of hanging.
        clock.waitUntil(start + 60, [&] { return !replies.isEmpty(); });
        // Exactly one reply: the callback sees the classified text, while answer() keeps the raw
        // bytes.
        QCOMPARE(replies, QStringList{ClassifyAnswer(answer)});
        QCOMPARE(link.answer(), answer);
        const double took = clock.monotonic() - start;
        // The 1e-6 slack absorbs floating-point error in the summed clock steps.
        QVERIFY2(took >= minSeconds - 1e-6 && took <= maxSeconds + 1e-6, qPrintable(QString::number(took)));
        QCOMPARE(port.received, leftWaiting);
        QVERIFY(!link.waiting());
    }

    void drainDiscardsForItsTime()
    {
        FakeClock clock;
        MemoryCommControl port;
        port.InputLen = 1;
        QVERIFY(port.open());
        LoaderLink link(port, clock);
        link.hold();
        // Bytes already waiting before the drain begins.
        port.received = "1234\r5678\r";
        const double start = clock.monotonic();
        QByteArray leftAfterArrival = "not yet";
        clock.onAdvance = [&] {
            // Each clock step between 0.1 and 0.11 s after the start delivers ABCD\r during the
            // drain and records what is left on the port just after it.
            if (clock.monotonic() - start > 0.1 && clock.monotonic() - start < 0.11) {
                port.arrive("ABCD\r");
                leftAfterArrival = port.received;
            }
            link.checkTime();
        };
        bool drained = false;
        link.drain(0.2, [&] { drained = true; });
        QCOMPARE(port.received, QByteArray());  // what waited went at once
        clock.waitUntil(start + 5, [&] { return drained; });
        QVERIFY(drained);
        QCOMPARE(leftAfterArrival, QByteArray());  // what arrived went as it came
        QCOMPARE(port.received, QByteArray());
        // The drain lasts at least its 0.2 s and overshoots by less than 0.05 s of clock steps.
        QVERIFY(clock.monotonic() - start >= 0.2 - 1e-9);
        QVERIFY(clock.monotonic() - start < 0.25);
    }

    // While the loader holds the port, arrivals are its own: the measurement stream is
    // not told, and characters that come between two waits stay for the next answer.
    // When the hold ends the stream is told of what waits.
    void heldPortKeepsArrivalsFromTheStream()
    {
        FakeClock clock;
        MemoryCommControl port;
        port.InputLen = 1;
        QVERIFY(port.open());
        int streamTold = 0;
        // Counts each time the stream is told of arrivals.
        port.onArrival = [&] { ++streamTold; };
        {
            LoaderLink link(port, clock);
            link.hold();
            port.arrive("PA");
            QCOMPARE(streamTold, 0);
            QCOMPARE(port.received, QByteArray("PA"));  // no wait runs: left as it came
            QStringList replies;
            link.acknowledge([&](const QString& reply) { replies << reply; });
            // The wait takes the earlier PA together with SS\r, stops at the CR and leaves X on
            // the port.
            port.arrive("SS\rX");
            // QTRY_COMPARE runs the event loop, so a report delivered after the arrival rather
            // than during it is still caught.
            QTRY_COMPARE(replies, QStringList{"PASS"});
            QCOMPARE(port.received, QByteArray("X"));
            QCOMPARE(streamTold, 0);
            // Ending the hold tells the stream once about the X still waiting.
            link.release();
            QVERIFY(!port.rawHeld());
            QCOMPARE(streamTold, 1);  // the "X" left waiting
            // With no hold, each arrival goes straight to the stream.
            port.arrive("Y");
            QCOMPARE(streamTold, 2);
            link.hold();  // the link's end releases a hold it still has
        }
        QVERIFY(!port.rawHeld());
        // The hold taken just before the link's end is released by it, and that release tells the
        // stream a third time.
        QCOMPARE(streamTold, 3);
    }

    // A wait that was cancelled, or replaced by another, never reports.
    void cancelledWaitNeverReports()
    {
        FakeClock clock;
        MemoryCommControl port;
        port.InputLen = 1;
        QVERIFY(port.open());
        LoaderLink link(port, clock);
        link.hold();
        clock.onAdvance = [&] { link.checkTime(); };
        QStringList reports;
        link.acknowledge([&](const QString& r) { reports << "first " + r; });
        port.arrive("FAIL\r");  // ends the first wait; its report is on its way
        // A second wait with a 1.0 s limit replaces the first, so the first's pending report must
        // be dropped.
        link.acknowledge([&](const QString& r) { reports << "second " + r; }, 1.0);
        link.cancel();
        // Only the drain, started after the cancel, may report; 3 s of fake time covers both the
        // 0.5 s drain and the 1.0 s limit, so a late report from either wait would show.
        link.drain(0.5, [&] { reports << "drained"; });
        clock.waitUntil(clock.monotonic() + 3);
        QCOMPARE(reports, QStringList{"drained"});
    }

    // CR, LF and CRLF each end a line; CR then LF is one end, LF then CR is two, and CR CR LF is
    // an end plus a blank line. A last line needs no end, and an empty file yields no lines.
    void lines_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QList<QByteArray>>("lines");
        using L = QList<QByteArray>;
        QTest::newRow("CRLF") << QByteArray(":10\r\n:00000001FF\r\n") << L{":10", ":00000001FF"};
        QTest::newRow("LF") << QByteArray(":10\n:20\n") << L{":10", ":20"};
        QTest::newRow("CR") << QByteArray(":10\r:20\r") << L{":10", ":20"};
        QTest::newRow("last line without end") << QByteArray(":10\r\n:00000001FF") << L{":10", ":00000001FF"};
        QTest::newRow("blank line in the middle") << QByteArray("a\r\n\r\nb\r\n") << L{"a", "", "b"};
        QTest::newRow("CR CR LF is a blank line") << QByteArray("a\r\r\nb") << L{"a", "", "b"};
        QTest::newRow("LF CR is two line ends") << QByteArray("a\n\rb") << L{"a", "", "b"};
        QTest::newRow("empty file") << QByteArray() << L{};
        QTest::newRow("only a line end") << QByteArray("\r\n") << L{""};
        QTest::newRow("two LFs") << QByteArray("\n\n") << L{"", ""};
        // The explicit length 6 keeps the embedded NUL; the line keeps every byte before the CRLF.
        QTest::newRow("bytes pass unchanged") << QByteArray("\xC2\x00\xFFz\r\n", 6) << L{QByteArray("\xC2\x00\xFFz", 4)};
    }
    void lines()
    {
        QFETCH(QByteArray, content);
        QFETCH(QList<QByteArray>, lines);
        // The cut must not depend on where the file's reads happen to split it.
        for (int chunk : {1, 2, 3, 4096}) {
            // Starting at true proves that the reader itself reports no failure.
            bool failed = true;
            QCOMPARE(ReadAll(content, chunk, &failed), lines);
            QVERIFY(!failed);
        }
    }

    void readErrorStopsAndIsReported()
    {
        const QByteArray content(":10\r\n:20\r\n:00000001FF\r\n");
        FailingDevice device(content, 7);  // ":10\r\n:2" then an error
        // Three-byte reads fetch ":10", "\r\n:" and "2" before the error.
        FirmwareLineReader reader(device, 3);
        QByteArray line;
        QVERIFY(reader.next(line));
        QCOMPARE(line, QByteArray(":10"));
        QVERIFY(!reader.next(line));  // the half-read ":2" is not passed on as a line
        QVERIFY(reader.failed());
        // Once failed, the reader stays finished: later calls keep returning false.
        QVERIFY(!reader.next(line));
    }
};

QTEST_MAIN(LoaderProtocolTest)
#include "loader_protocol_test.moc"
