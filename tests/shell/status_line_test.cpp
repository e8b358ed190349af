// The status line: its texts in every state of the link and the session (one table),
// notes that come and go without touching those texts, and the link state's change
// notifications.

#include <QLabel>
#include <QSignalSpy>
#include <QtTest>

#include "link/LinkState.h"
#include "link/PortsTried.h"
#include "shell/StatusLine.h"

using namespace kv;
using S = LinkState::State;
using K = SessionStatus::Kind;

Q_DECLARE_METATYPE(kv::LinkStatus)
Q_DECLARE_METATYPE(kv::SessionStatus)

namespace {

LinkStatus Link(S state, int port = 3, QString path = {}, QString serial = {}, double rate = 0, double silent = 0)
{
    LinkStatus l;
    l.state = state;
    l.port = port;
    l.devicePath = std::move(path);
    l.serialNumber = std::move(serial);
    l.readingsPerSecond = rate;
    l.silentSeconds = silent;
    return l;
}

SessionStatus Session(K kind, qint64 elapsed = 0, qint64 length = 0, qint64 readings = 0, QString name = {})
{
    SessionStatus s;
    s.kind = kind;
    s.elapsedMs = elapsed;
    s.lengthMs = length;
    s.readings = readings;
    s.name = std::move(name);
    return s;
}

}  // namespace

class StatusLineTest : public QObject {
    Q_OBJECT
private slots:
    void textsOfEveryState_data()
    {
        QTest::addColumn<LinkStatus>("link");
        QTest::addColumn<SessionStatus>("session");
        QTest::addColumn<QString>("linkText");
        QTest::addColumn<QString>("sessionText");
        const QString byId = QStringLiteral("/dev/serial/by-id/usb-Kelvane_KV3-if00");
        QTest::newRow("searching, idle") << Link(S::Searching) << Session(K::Idle) << QStringLiteral("Searching\u2026")
                                         << QString();
        QTest::newRow("connected, rate known")
            << Link(S::Connected, 3, byId, "KV3A12", 49.6) << Session(K::Idle)
            << QStringLiteral("Connected: Comm3 (%1) \u00B7 KV3A12 \u00B7 50 readings/s").arg(byId) << QString();
        QTest::newRow("connected, first second") << Link(S::Connected, 1, "/dev/ttyUSB0", "KV3A12", 0)
                                                 << Session(K::Idle)
                                                 << QStringLiteral("Connected: Comm1 (/dev/ttyUSB0) \u00B7 KV3A12")
                                                 << QString();
        QTest::newRow("connected, no path or serial") << Link(S::Connected, 7, {}, {}, 50) << Session(K::Idle)
                                                      << QStringLiteral("Connected: Comm7 \u00B7 50 readings/s")
                                                      << QString();
        QTest::newRow("silent 4.7 s, recording")
            << Link(S::Silent, 3, byId, "KV3A12", 0, 4.7) << Session(K::Recording, 83'400, 0, 4150)
            << QStringLiteral("No readings for 4 s") << QStringLiteral("Recording 01:23 \u00B7 4150 readings");
        QTest::newRow("disconnected, recording one reading")
            << Link(S::Disconnected, 3, byId) << Session(K::Recording, 999, 0, 1)
            << QStringLiteral("Disconnected: Comm3 \u2014 waiting for the instrument")
            << QStringLiteral("Recording 00:00 \u00B7 1 reading");
        QTest::newRow("reconnecting, recording past an hour")
            << Link(S::Reconnecting, 3, "/dev/ttyUSB0") << Session(K::Recording, 3'723'000, 0, 186150)
            << QStringLiteral("Reconnecting: Comm3 (/dev/ttyUSB0)\u2026")
            << QStringLiteral("Recording 1:02:03 \u00B7 186150 readings");
        QTest::newRow("demo, playing") << Link(S::Demo, 0) << Session(K::Playing, 41'900, 190'000, 0, "Sitzung ü 1")
                                       << QStringLiteral("Demo mode: no instrument chosen \u2014 Source > Connect looks for it")
                                       << QStringLiteral("Playing Sitzung ü 1 00:41 / 03:10");
        QTest::newRow("demo, take not saved") << Link(S::Demo, 0) << Session(K::Unsaved)
                                              << QStringLiteral("Demo mode: no instrument chosen \u2014 Source > Connect looks for it")
                                              << QStringLiteral("Take not saved");
    }

    void textsOfEveryState()
    {
        QFETCH(LinkStatus, link);
        QFETCH(SessionStatus, session);
        QFETCH(QString, linkText);
        QFETCH(QString, sessionText);
        StatusLine line;
        line.resize(900, 24);
        line.show();
        line.setLink(link);
        line.setSession(session);
        QCOMPARE(line.linkLabel()->text(), linkText);
        QCOMPARE(line.sessionLabel()->text(), sessionText);
        // Texts are shown as they are, never as markup; the whole link text is its tool tip.
        QCOMPARE(line.linkLabel()->textFormat(), Qt::PlainText);
        QCOMPARE(line.linkLabel()->toolTip(), linkText);
    }

    // A long device path is shortened from its start, keeping as many of its last parts
    // as fit; a last part longer than the room keeps its start and end.
    void devicePathShortened_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("room");
        QTest::addColumn<QString>("expected");
        QTest::newRow("fits") << "/dev/ttyUSB0" << 12 << "/dev/ttyUSB0";
        QTest::newRow("the last parts that fit") << "/home/newcomer/kelvane3-sim" << 20 << "\u2026/kelvane3-sim";
        QTest::newRow("two parts") << "/home/newcomer/kelvane3-sim" << 24 << "\u2026/newcomer/kelvane3-sim";
        QTest::newRow("by-id name, cut in its middle")
            << "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A12345-if00-port0" << 21 << "\u2026/usb-FTDI_\u2026f00-port0";
    }
    void devicePathShortened()
    {
        QFETCH(QString, path);
        QFETCH(int, room);
        QFETCH(QString, expected);
        QCOMPARE(Short_Device_Path(path, room), expected);
        QVERIFY(Short_Device_Path(path, room).size() <= room);
    }

    // The link's text in a room too small for it: the path gives way first, the
    // sentence around it stays whole; only when even the shortest path is too long is
    // the sentence itself left to be cut (at its end).
    void linkTextFitsByItsPath_data()
    {
        QTest::addColumn<int>("room");  // in characters
        QTest::addColumn<QString>("expected");
        const QString head = QStringLiteral("Connected: Comm1 (");
        const QString tail = QStringLiteral(") \u00B7 KV3A12 \u00B7 50 readings/s");
        QTest::newRow("room for everything") << 200 << head + "/home/newcomer/kelvane3-sim" + tail;
        QTest::newRow("the path's last parts") << 70 << head + "\u2026/newcomer/kelvane3-sim" + tail;
        QTest::newRow("the path's name") << 60 << head + "\u2026/kelvane3-sim" + tail;
        QTest::newRow("too small even so") << 20 << head + "\u2026/k\u2026m" + tail;
    }
    void linkTextFitsByItsPath()
    {
        QFETCH(int, room);
        QFETCH(QString, expected);
        const LinkStatus l = Link(S::Connected, 1, QStringLiteral("/home/newcomer/kelvane3-sim"), QStringLiteral("KV3A12"), 50);
        const QString fitted = Link_Status_Text_Fitted(l, room, [](const QString& t) { return int(t.size()); });
        QCOMPARE(fitted, expected);
    }

    // At 1366 px while a session plays (its text takes the right of the row), the
    // shown link text keeps its sentence and shortens the path: "…/kelvane3-sim".
    void playingAt1366ShortensThePathOnly()
    {
        QWidget window;
        window.resize(1366, 60);
        auto* line = new StatusLine(&window);
        line->setGeometry(0, 0, 1366, 60);
        const QString path = QStringLiteral("/home/a-newcomer-with-a-long-name/Documents/Kelvane 3/simulator links/kelvane3-sim");
        line->setLink(Link(S::Connected, 3, path, QStringLiteral("KV3A12"), 50));
        SessionStatus play = Session(K::Playing, 41000, 190000, 0, QStringLiteral("Sitzung am Montag mit Markern 1"));
        play.marker = QStringLiteral("Marker 3 \u00B7 01:02.340 \u00B7 the patient moved the left arm and then spoke");
        line->setSession(play);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(line->linkLabel()->width() > 0);
        const QString shown = line->linkShown();
        const QFontMetrics fm = line->linkLabel()->fontMetrics();
        QVERIFY2(fm.horizontalAdvance(line->linkText()) > line->linkLabel()->contentsRect().width(),
                 qPrintable(QStringLiteral("the whole text fits in %1 px: no shortening to see").arg(line->linkLabel()->width())));
        QVERIFY2(shown.startsWith(QStringLiteral("Connected: Comm3 (\u2026/")), qPrintable(shown));
        QVERIFY2(shown.endsWith(QStringLiteral("kelvane3-sim) \u00B7 KV3A12 \u00B7 50 readings/s")), qPrintable(shown));
        QVERIFY(fm.horizontalAdvance(shown) <= line->linkLabel()->contentsRect().width());
        QCOMPARE(line->linkLabel()->toolTip(), line->linkText());  // the whole text
        qInfo("%d px: %s", line->linkLabel()->contentsRect().width(), qPrintable(shown));
    }

    // A transient note stays its time and gives way to the persistent one; neither
    // touches the link or session text.
    void notesComeAndGo()
    {
        StatusLine line;
        line.setLink(Link(S::Demo, 0));
        line.setSession(Session(K::Unsaved));
        line.setPersistentNote(QStringLiteral("no sound device: recordings will have silent sound"));
        QCOMPARE(line.noteText(), QStringLiteral("no sound device: recordings will have silent sound"));
        line.showNote(QStringLiteral("Saved /tmp/a b/take.wav"), 150);
        QCOMPARE(line.noteText(), QStringLiteral("Saved /tmp/a b/take.wav"));
        line.setPersistentNote(QStringLiteral("persistent 2"));  // replaced meanwhile
        QCOMPARE(line.noteText(), QStringLiteral("Saved /tmp/a b/take.wav"));
        QTRY_COMPARE_WITH_TIMEOUT(line.noteText(), QStringLiteral("persistent 2"), 2000);
        line.setPersistentNote(QString());
        QCOMPARE(line.noteText(), QString());
        QCOMPARE(line.linkText(), QStringLiteral("Demo mode: no instrument chosen \u2014 Source > Connect looks for it"));
        QCOMPARE(line.sessionText(), QStringLiteral("Take not saved"));
        line.setPairPath(QStringLiteral("/home/u/Sitzung ü 1.wav"));
        QCOMPARE(line.toolTip(), QStringLiteral("/home/u/Sitzung ü 1.wav"));
        QCOMPARE(line.sessionLabel()->toolTip(), QStringLiteral("/home/u/Sitzung ü 1.wav"));
        QCOMPARE(line.noteLabel()->toolTip(), QString());  // the note's own text, now empty
    }

    // Every change of the link's state is announced once, with the state before it;
    // readings bring a silent link back; the rate follows the readings.
    void linkStateAnnouncesEachChange()
    {
        LinkState link;
        QSignalSpy spy(&link, &LinkState::changed);
        link.setConnected(3, QStringLiteral("/dev/ttyUSB0"), QStringLiteral("KV3A12"));
        link.setConnected(3, QStringLiteral("/dev/ttyUSB0"), QStringLiteral("KV3A12"));  // no change
        QVERIFY(!link.streamed());
        link.readingsArrived(1, 10.0);
        QVERIFY(link.streamed());
        link.updateRate(10.0);
        link.readingsArrived(49, 10.98);
        link.updateRate(11.0);
        QCOMPARE(qRound(link.readingsPerSecond()), 49);
        link.setSilent();
        link.readingsArrived(0, 12.0);  // nothing arrived: stays silent
        QCOMPARE(link.state(), S::Silent);
        link.readingsArrived(2, 13.0);
        QCOMPARE(link.state(), S::Connected);
        link.setDisconnected();
        link.readingsArrived(5, 14.0);  // stale characters of a gone port change nothing
        QCOMPARE(link.state(), S::Disconnected);
        link.setReconnecting();
        link.setDemo();
        link.setSearching();
        const QList<S> expected{S::Connected, S::Silent, S::Connected, S::Disconnected, S::Reconnecting, S::Demo,
                                S::Searching};
        QCOMPARE(spy.count(), expected.size());
        S before = S::Searching;
        for (int i = 0; i < spy.count(); ++i) {
            QCOMPARE(spy[i][0].value<S>(), expected[i]);
            QCOMPARE(spy[i][1].value<S>(), before);
            before = expected[i];
        }
        QCOMPARE(link.port(), 0);  // demo mode has no port
    }
};

QTEST_MAIN(StatusLineTest)
#include "status_line_test.moc"
