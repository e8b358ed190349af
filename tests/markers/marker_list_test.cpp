// The marker list: time order, numbering, and undo and redo over every kind of change.

#include <QtTest>

#include "markers/MarkerList.h"

using namespace kv;

namespace {

// "t:note" per marker, in list order.
QString Shown(const MarkerList& l)
{
    // An empty note shows as "100:", so the strings also show markers without notes and their
    // order.
    QStringList parts;
    for (const SessionMarker& m : l.markers())
        parts << QStringLiteral("%1:%2").arg(m.timeMs).arg(m.note);
    // An empty list joins to an empty string, which the empty-list row and the full-undo check
    // compare against.
    return parts.join(QLatin1Char(' '));
}

// Steps of a script: "a T" add at T, "d I" delete index I, "e I TEXT" edit, "m I T" move.
void Run(MarkerList& l, const QString& script)
{
    // SkipEmptyParts makes an empty script run no step. Each step is trimmed, so a note given here
    // cannot end in a space.
    for (const QString& step : script.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QStringList w = step.trimmed().split(QLatin1Char(' '));
        // Words are split on single spaces with empty parts kept, so rejoining from the third word
        // restores an edit's text exactly. A step with any other first word is ignored.
        if (w[0] == "a")
            l.add(w[1].toLongLong());
        else if (w[0] == "d")
            l.remove(w[1].toInt());
        else if (w[0] == "e")
            l.editNote(w[1].toInt(), w.mid(2).join(QLatin1Char(' ')));
        else if (w[0] == "m")
            l.move(w[1].toInt(), w[2].toLongLong());
    }
}

}  // namespace

class MarkerListTest : public QObject {
    Q_OBJECT
private slots:
    void undoRedo_data()
    {
        QTest::addColumn<QString>("setUp");  // steps before
        QTest::addColumn<QString>("step");   // the step undone and redone
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::newRow("add in the middle") << "a 100;a 300" << "a 200" << "100: 300:" << "100: 200: 300:";
        // A marker added at a time already taken goes after the existing one, as "100:first 100:"
        // shows.
        QTest::newRow("add at an equal time goes after") << "a 100;e 0 first" << "a 100" << "100:first"
                                                          << "100:first 100:";
        QTest::newRow("add to an empty list") << "" << "a 5" << "" << "5:";
        QTest::newRow("delete the first") << "a 100;a 200;e 0 x" << "d 0" << "100:x 200:" << "200:";
        // Deletion is by index: index 0 removes x and keeps y at the same time.
        QTest::newRow("delete one of two at a time") << "a 100;a 100;e 0 x;e 1 y" << "d 0" << "100:x 100:y"
                                                      << "100:y";
        QTest::newRow("edit a note") << "a 100;a 200" << "e 1 caf\u00e9\ttab" << "100: 200:" << "100: 200:caf\u00e9\ttab";
        // A move puts the marker back in time order: moving x to 250 places it after 200.
        QTest::newRow("move past others") << "a 100;a 200;a 300;e 0 x" << "m 0 250" << "100:x 200: 300:"
                                          << "200: 250:x 300:";
        QTest::newRow("move back to the start") << "a 100;a 200;e 1 y" << "m 1 50" << "100: 200:y" << "50:y 100:";
        // A marker moved onto a time already taken lands after the existing one.
        QTest::newRow("move onto an equal time") << "a 100;a 200;e 1 y" << "m 1 100" << "100: 200:y"
                                                 << "100: 100:y";
    }
    void undoRedo()
    {
        QFETCH(QString, setUp);
        QFETCH(QString, step);
        QFETCH(QString, before);
        QFETCH(QString, after);
        MarkerList l;
        Run(l, setUp);
        QCOMPARE(Shown(l), before);
        // The step under test must push exactly one undo command. The check compares the count
        // before and after it.
        const int depth = l.undoStack().count();
        Run(l, step);
        QCOMPARE(Shown(l), after);
        QCOMPARE(l.undoStack().count(), depth + 1);
        // Two rounds check that undo and redo can repeat without drifting.
        for (int round = 0; round < 2; ++round) {
            l.undoStack().undo();
            QCOMPARE(Shown(l), before);
            l.undoStack().redo();
            QCOMPARE(Shown(l), after);
        }
        // Everything undone brings the empty list back, everything redone the end.
        while (l.undoStack().canUndo())
            l.undoStack().undo();
        QCOMPARE(Shown(l), QString());
        while (l.undoStack().canRedo())
            l.undoStack().redo();
        QCOMPARE(Shown(l), after);
    }

    // Changes that change nothing, and out-of-range indexes, leave no step behind.
    void noStepForNothing()
    {
        MarkerList l;
        l.add(100);
        l.editNote(0, QStringLiteral("n"));
        const int depth = l.undoStack().count();
        // With one marker, indexes 1 and -1 are out of range. Writing the same note again and
        // moving to the marker's own time change nothing, so each call returns false and adds no
        // step.
        QVERIFY(!l.remove(1));
        QVERIFY(!l.remove(-1));
        QVERIFY(!l.editNote(0, QStringLiteral("n")));
        QVERIFY(!l.editNote(3, QStringLiteral("x")));
        QVERIFY(!l.move(0, 100));
        QVERIFY(!l.move(5, 10));
        QCOMPARE(l.undoStack().count(), depth);
    }

    // A new list (a file read) is sorted and cannot be undone into the old one.
    void replaceSortsAndClearsTheStack()
    {
        MarkerList l;
        l.add(5);
        // The two markers at 100 keep their given order, a before a2. The earlier add(5) can no
        // longer be undone.
        l.replace({{300, "c"}, {100, "a"}, {200, "b"}, {100, "a2"}});
        QCOMPARE(Shown(l), QString("100:a 100:a2 200:b 300:c"));
        QVERIFY(!l.undoStack().canUndo());
    }

    void navigation_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<int>("next");
        QTest::addColumn<int>("previous");
        QTest::addColumn<int>("passed");
        // Markers at 1000, 2000, 2000, 5000.
        QTest::newRow("before all") << qint64(0) << 0 << -1 << -1;
        QTest::newRow("on the first") << qint64(1000) << 1 << -1 << 0;
        QTest::newRow("between") << qint64(1500) << 1 << 0 << 0;
        QTest::newRow("on two at once") << qint64(2000) << 3 << 0 << 2;
        QTest::newRow("after all") << qint64(9000) << -1 << 3 << 3;
    }
    void navigation()
    {
        QFETCH(qint64, ms);
        QFETCH(int, next);
        QFETCH(int, previous);
        QFETCH(int, passed);
        MarkerList l;
        l.replace({{1000, ""}, {2000, ""}, {2000, ""}, {5000, ""}});
        QCOMPARE(l.nextAfter(ms), next);
        QCOMPARE(l.previousBefore(ms), previous);
        QCOMPARE(l.lastAtOrBefore(ms), passed);
    }

    void texts()
    {
        // Minutes do not roll over into hours: 7500000 ms is 125 minutes.
        QCOMPARE(MarkerTimeText(62340), QString("01:02.340"));
        QCOMPARE(MarkerTimeText(0), QString("00:00.000"));
        QCOMPARE(MarkerTimeText(7500000), QString("125:00.000"));
        // A line break in the note becomes a space. An empty note leaves off the last separator.
        QCOMPARE(MarkerCaption(3, {62340, "door\nclosed"}), QString("Marker 3 \u00B7 01:02.340 \u00B7 door closed"));
        QCOMPARE(MarkerCaption(1, {5, ""}), QString("Marker 1 \u00B7 00:00.005"));
        // A note longer than 80 characters is cut to 80: the 100 x's add only 80 to the caption's
        // length.
        QCOMPARE(MarkerCaption(1, {5, QString(100, 'x')}).size(), QString("Marker 1 \u00B7 00:00.005 \u00B7 ").size() + 80);
    }
};

QTEST_MAIN(MarkerListTest)
#include "marker_list_test.moc"
