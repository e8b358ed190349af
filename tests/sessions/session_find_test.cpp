// Kelvane3 --find TEXT [FOLDER...]: the lines it prints (data file, mm:ss.fff, note on
// one line, tab-separated) and its exit status, run as the user runs it.

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "sessions/sessions_test_util.h"

using kvtest::MakePair;

namespace {

// Status -1 stands for a run that did not finish within the wait or did not exit normally; out and
// err hold everything the program wrote to each stream.
struct Run {
    int status = -1;
    QString out;
    QString err;
};

// Runs the built program with --find and the given arguments, naming `index` as its index file
// through KV_SESSION_INDEX; the display variables are removed, so the run has no display to use.
Run Find(const QStringList& args, const QString& index)
{
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.remove(QStringLiteral("DISPLAY"));
    e.remove(QStringLiteral("WAYLAND_DISPLAY"));
    e.remove(QStringLiteral("QT_QPA_PLATFORM"));
    e.insert(QStringLiteral("KV_SESSION_INDEX"), index);
    QProcess p;
    p.setProcessEnvironment(e);
    p.start(qEnvironmentVariable("KV_BIN_DIR") + QStringLiteral("/Kelvane3"), QStringList{QStringLiteral("--find")} + args);
    Run r;
    // The wait is up to 60 s; on a timeout the process is killed and reaped, and the Run goes back
    // with status -1 and empty output.
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    // A crash also gives -1, which never equals the 0, 1 or 2 the tests expect.
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

}  // namespace

class SessionFindTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    // The two folders made in initTestCase; every test searches one or both of them.
    QString a_, b_;

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        a_ = dir_.filePath(QStringLiteral("a"));
        b_ = dir_.filePath(QStringLiteral("b"));
        QVERIFY(QDir().mkpath(a_) && QDir().mkpath(b_));
        // The monday notes at 61234 ms and 125000 ms print as 01:01.234 and 02:05.000; the one
        // with a line break comes out with the break written as a backslash and n, so each match
        // stays on one line.
        QVERIFY(!MakePair(a_, QStringLiteral("monday"),
                          {{61234, QStringLiteral("Pump started")}, {125000, QStringLiteral("pump stopped\nby hand")}},
                          130000)
                     .isEmpty());
        // A non-ASCII letter and a tab, which is printed as a backslash and t.
        QVERIFY(!MakePair(b_, QStringLiteral("tuesday"), {{500, QStringLiteral("Die PUMPE l\u00E4uft\tnoch")}}).isEmpty());
    }

    void printsMatches_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        // Each argument "A" or "B" is replaced by a_ or b_, and the A/ and B/ prefixes of the
        // expected lines by those paths.
        QTest::addColumn<QStringList>("lines");  // with A/ and B/ for the folders
        QTest::newRow("one folder, two notes")
            << QStringList{"pump", "A"} << 0
            << QStringList{"A/monday.kvd\t01:01.234\tPump started", "A/monday.kvd\t02:05.000\tpump stopped\\nby hand"};
        QTest::newRow("two folders, non-ASCII")
            << QStringList{"L\u00C4UFT", "A", "B"} << 0 << QStringList{"B/tuesday.kvd\t00:00.500\tDie PUMPE l\u00E4uft\\tnoch"};
        QTest::newRow("words across the line break")
            << QStringList{"stopped by", "A", "B"} << 0 << QStringList{"A/monday.kvd\t02:05.000\tpump stopped\\nby hand"};
        // Status 1 when nothing matches, with nothing printed.
        QTest::newRow("nothing found") << QStringList{"valve", "A", "B"} << 1 << QStringList{};
        // Only the tuesday note in b_ holds "pumpe", so searching a_ alone finds nothing: only the
        // folders named are searched.
        QTest::newRow("found in the other folder only") << QStringList{"pumpe", "A"} << 1 << QStringList{};
    }
    void printsMatches()
    {
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QStringList, lines);
        for (QString& a : args)
            a = a == QLatin1String("A") ? a_ : a == QLatin1String("B") ? b_ : a;
        for (QString& l : lines)
            l.replace(QStringLiteral("A/"), a_ + QLatin1Char('/')).replace(QStringLiteral("B/"), b_ + QLatin1Char('/'));
        const Run r = Find(args, dir_.filePath(QStringLiteral("index.sqlite")));
        QCOMPARE(r.status, status);
        // SkipEmptyParts drops the empty piece after the final newline.
        QStringList got = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(got, lines);
        QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
    }

    // The index file is only an index: with it deleted the same lines come back.
    void indexDeletedLosesNothing()
    {
        // A file of its own, so deleting it leaves index.sqlite of the other tests alone.
        const QString index = dir_.filePath(QStringLiteral("again.sqlite"));
        const Run first = Find({QStringLiteral("pump"), a_}, index);
        QCOMPARE(first.status, 0);
        QVERIFY(QFileInfo::exists(index));
        QFile::remove(index);
        const Run second = Find({QStringLiteral("pump"), a_}, index);
        QCOMPARE(second.status, 0);
        QCOMPARE(second.out, first.out);
    }

    void mistakes_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("no text") << QStringList{};
        QTest::newRow("not a folder") << QStringList{"pump", "/no/such/folder"};
    }
    void mistakes()
    {
        QFETCH(QStringList, args);
        const Run r = Find(args, dir_.filePath(QStringLiteral("index.sqlite")));
        // Status 2 for wrong arguments, with nothing on standard output and a message naming
        // --find on standard error.
        QCOMPARE(r.status, 2);
        QVERIFY(r.out.isEmpty());
        QVERIFY(r.err.contains(QStringLiteral("--find")));
    }
};

QTEST_GUILESS_MAIN(SessionFindTest)
#include "session_find_test.moc"
