// The sessions index: its rows, its search of the notes (checked against the markers
// files), the pairs read again only when changed, an index lost or broken made again,
// and a folder's changes on disk followed.

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "markers/MarkersFile.h"
#include "sessions/SessionIndex.h"
#include "sessions/sessions_test_util.h"

using kvtest::MakePair;

class SessionIndexTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    QString folder_;

    // The test never makes the index subfolder, so making it is left to SessionIndex::open.
    QString indexFile() const { return dir_.filePath(QStringLiteral("index/sessions.sqlite")); }

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        folder_ = dir_.filePath(QStringLiteral("pairs"));
        QVERIFY(QDir().mkpath(folder_));
        // The markers are given out of time order, one note spans a line break and the one at 8000
        // ms is empty; search gives pump@1000 before pump@5000, so matches come sorted by time.
        QVERIFY(!MakePair(folder_, QStringLiteral("pump"),
                          {{5000, QStringLiteral("pump started twice")},
                           {1000, QStringLiteral("Pump started")},
                           {7000, QStringLiteral("door\nclosed")},
                           {8000, QString()}})
                     .isEmpty());
        QVERIFY(!MakePair(folder_, QStringLiteral("greek"), {{2000, QStringLiteral("\u03A9\u03BC\u03AD\u03B3\u03B1 \u03A3\u0395\u0399\u03A1\u0386")}}).isEmpty());
        QVERIFY(!MakePair(folder_, QStringLiteral("cyr"), {{3000, QStringLiteral("\u041D\u0430\u0441\u043E\u0441 \u0437\u0430\u043F\u0443\u0449\u0435\u043D")}}).isEmpty());
        QVERIFY(!MakePair(folder_, QStringLiteral("de"), {{4000, QStringLiteral("Gr\u00F6\u00DFe GR\u00DCN")}}).isEmpty());
        // The note holds a plain e followed by a combining acute accent, searched below with the
        // single composed capital letter.
        QVERIFY(!MakePair(folder_, QStringLiteral("cafe"), {{61234, QStringLiteral("Cafe\u0301 break")}}, 70000).isEmpty());
        QVERIFY(!MakePair(folder_, QStringLiteral("crlf"), {{600, QStringLiteral("first line\r\nSecond\tLINE")}}).isEmpty());
        // "0% s" lies within "100% sure_thing" but not within "1000 sure thing", and "sure_" lies
        // only in the first, so % and _ are treated as letters rather than wildcards.
        QVERIFY(!MakePair(folder_, QStringLiteral("sure"), {{900, QStringLiteral("100% sure_thing")},
                                                            {950, QStringLiteral("1000 sure thing")}}).isEmpty());
        // A pair with no markers; with pump, greek, cyr, de, cafe, crlf and sure it makes the
        // eight pairs counted in lostOrBrokenIndexIsMadeAgain.
        QVERIFY(!MakePair(folder_, QStringLiteral("silent"), {}).isEmpty());
        // Not pairs: a data file without its sound file, a sound file alone.
        QVERIFY(kvtest::writeDataFile(folder_ + QStringLiteral("/lonely.kvd"), kvtest::evenRecords(1000)));
        QVERIFY(kvtest::writeSilence(folder_ + QStringLiteral("/alone.wav"), 100));
    }

    void search_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("found");  // "name@ms", by pair then time
        QTest::newRow("word, any case") << "PUMP" << QStringList{"pump@1000", "pump@5000"};
        QTest::newRow("words in a row") << "started twice" << QStringList{"pump@5000"};
        QTest::newRow("across a line break") << "door closed" << QStringList{"pump@7000"};
        QTest::newRow("second line, CR LF and tab") << "second line" << QStringList{"crlf@600"};
        // Runs of spaces and the spaces at both ends are ignored: this finds the note written
        // "door", line break, "closed".
        QTest::newRow("extra spaces asked") << "  door   CLOSED " << QStringList{"pump@7000"};
        QTest::newRow("Cyrillic capitals") << "\u041D\u0410\u0421\u041E\u0421" << QStringList{"cyr@3000"};
        QTest::newRow("Greek small with accent") << "\u03C3\u03B5\u03B9\u03C1\u03AC" << QStringList{"greek@2000"};
        QTest::newRow("umlaut small") << "gr\u00FCn" << QStringList{"de@4000"};
        QTest::newRow("composed against decomposed") << "CAF\u00C9" << QStringList{"cafe@61234"};
        QTest::newRow("percent is a letter") << "0% s" << QStringList{"sure@900"};
        QTest::newRow("underscore is a letter") << "sure_" << QStringList{"sure@900"};
        QTest::newRow("no such word") << "pumps" << QStringList{};
        // Blank text matches nothing rather than every note.
        QTest::newRow("blank text finds nothing") << "   " << QStringList{};
    }
    void search()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, found);
        // Every row of the table opens the same index file again.
        kv::SessionIndex index(indexFile());
        QString why;
        QVERIFY2(index.open(why), qPrintable(why));
        index.setFolders({folder_});
        QStringList got;
        // Each match's note must equal the marker with the same time in the pair's markers file.
        for (const kv::SessionMatch& m : index.search(text)) {
            got << QStringLiteral("%1@%2").arg(QFileInfo(m.kvd).completeBaseName()).arg(m.timeMs);
            // The note is the markers file's own, at that time.
            kv::SessionExtras extras;
            QCOMPARE(kv::ReadMarkersFile(kv::MarkersFileFor(m.kvd), extras, why), kv::MarkersRead::Read);
            const auto it = std::find_if(extras.markers.begin(), extras.markers.end(),
                                         [&](const kv::SessionMarker& s) { return s.timeMs == m.timeMs; });
            QVERIFY(it != extras.markers.end());
            QCOMPARE(m.note, it->note);
        }
        QCOMPARE(got, found);
    }

    // 600 readings over 12000 ms gives one every 20 ms; markers counts all three, the blank one
    // included; firstNote passes over the blank note at 2000 and takes 3000, the earliest one with
    // text, not 4000, which is listed first; instrument joins model and serial with a space.
    void rowsHoldEachPairsFigures()
    {
        QTemporaryDir own;
        kv::SessionDetails d;
        d.start = QDateTime(QDate(2025, 3, 4), QTime(9, 30, 0));
        d.instrumentModel = QStringLiteral("3");
        d.instrumentSerial = QStringLiteral("KV3A12");
        const QString kvd = MakePair(own.path(), QStringLiteral("one"),
                                     {{4000, QStringLiteral("later")}, {2000, QStringLiteral("  ")},
                                      {3000, QStringLiteral("earliest with a note")}},
                                     12000, d);
        // An empty file name still opens and holds rows.
        kv::SessionIndex index(QString{});
        QString why;
        QVERIFY(index.open(why));
        index.setFolders({own.path()});
        const auto rows = index.sessions();
        QCOMPARE(rows.size(), size_t(1));
        // Paths are compared in canonical form, since the index may keep them written another way.
        QCOMPARE(QFileInfo(rows[0].kvd).canonicalFilePath(), QFileInfo(kvd).canonicalFilePath());
        QCOMPARE(rows[0].start, d.start);
        QCOMPARE(rows[0].readings, int64_t(600));
        QCOMPARE(rows[0].lengthMs, int64_t(12000));
        QCOMPARE(rows[0].markers, int64_t(3));
        QCOMPARE(rows[0].instrument, QStringLiteral("3 KV3A12"));
        QCOMPARE(rows[0].firstNote, QStringLiteral("earliest with a note"));
    }

    void onlyFoldersAskedForShow()
    {
        QTemporaryDir a, b;
        MakePair(a.path(), QStringLiteral("a"), {{10, QStringLiteral("shared word")}});
        MakePair(b.path(), QStringLiteral("b"), {{20, QStringLiteral("shared word")}});
        kv::SessionIndex index(indexFile());
        QString why;
        QVERIFY(index.open(why));
        index.setFolders({a.path(), b.path()});
        QCOMPARE(index.sessions().size(), size_t(2));
        QCOMPARE(index.search(QStringLiteral("shared")).size(), size_t(2));
        // Narrowing the folders narrows both the rows and the search results.
        index.setFolders({b.path()});
        QCOMPARE(index.sessions().size(), size_t(1));
        QCOMPARE(index.search(QStringLiteral("shared")).size(), size_t(1));
        QCOMPARE(QFileInfo(index.search(QStringLiteral("shared"))[0].kvd).completeBaseName(), QStringLiteral("b"));
    }

    void onlyChangedPairsAreReadAgain()
    {
        QTemporaryDir own;
        MakePair(own.path(), QStringLiteral("x"), {{10, QStringLiteral("first")}});
        MakePair(own.path(), QStringLiteral("y"), {{10, QStringLiteral("other")}});
        const QString file = own.filePath(QStringLiteral("idx.sqlite"));
        {
            kv::SessionIndex index(file);
            QString why;
            QVERIFY(index.open(why));
            index.setFolders({own.path()});
            // setFolders has already read both pairs, so update reads none and returns 0; its
            // result is the number of pairs read again.
            QCOMPARE(index.update(), 0);
        }
        kv::SessionIndex index(file);
        QString why;
        QVERIFY(index.open(why));
        index.setFolders({own.path()});  // a new run: nothing changed, nothing read
        QCOMPARE(index.update(), 0);
        QCOMPARE(index.sessions().size(), size_t(2));
        // The markers of x change (a different size): x alone is read again.
        MakePair(own.path(), QStringLiteral("x"), {{10, QStringLiteral("first, and changed")}});
        QCOMPARE(index.update(), 1);
        QCOMPARE(index.search(QStringLiteral("changed")).size(), size_t(1));
        QCOMPARE(index.search(QStringLiteral("first")).size(), size_t(1));
    }

    void lostOrBrokenIndexIsMadeAgain_data()
    {
        // A null array stands for a deleted file; otherwise the file is overwritten with these
        // bytes, here about 4 KB of plain text.
        QTest::addColumn<QByteArray>("replacement");  // null: the file is deleted
        QTest::newRow("deleted") << QByteArray();
        QTest::newRow("not a database") << QByteArray("this is no SQLite file at all, just bytes\n").repeated(100);
    }
    void lostOrBrokenIndexIsMadeAgain()
    {
        QFETCH(QByteArray, replacement);
        QTemporaryDir own;
        const QString file = own.filePath(QStringLiteral("idx.sqlite"));
        std::vector<QString> before;
        {
            kv::SessionIndex index(file);
            QString why;
            QVERIFY(index.open(why));
            index.setFolders({folder_});
            for (const auto& s : index.sessions())
                before.push_back(s.kvd);
        }
        QVERIFY(QFile::remove(file));
        // SQLite's side files may not exist, so these removals are not checked.
        QFile::remove(file + QStringLiteral("-wal"));
        QFile::remove(file + QStringLiteral("-shm"));
        if (!replacement.isNull())
            QVERIFY(kvtest::writeFileBytes(file, replacement));
        kv::SessionIndex index(file);
        QString why;
        QVERIFY2(index.open(why), qPrintable(why));
        index.setFolders({folder_});
        std::vector<QString> after;
        for (const auto& s : index.sessions())
            after.push_back(s.kvd);
        // The rebuilt index lists the same pairs in the same order.
        QCOMPARE(after, before);
        QCOMPARE(before.size(), size_t(8));
        QCOMPARE(index.search(QStringLiteral("door closed")).size(), size_t(1));
    }

    // A pair copied in by hand appears, one deleted by hand goes, without a call.
    void folderChangesOnDiskAreFollowed()
    {
        QTemporaryDir own, elsewhere;
        MakePair(own.path(), QStringLiteral("kept"), {{10, QStringLiteral("kept")}});
        const QString made = MakePair(elsewhere.path(), QStringLiteral("copied"), {{1500, QStringLiteral("copied in")}});
        kv::SessionIndex index(QString{});
        QString why;
        QVERIFY(index.open(why));
        index.setWatching(true);
        index.setFolders({own.path()});
        QCOMPARE(index.sessions().size(), size_t(1));
        QSignalSpy changed(&index, &kv::SessionIndex::changed);

        // All three files are copied, data, sound and markers; the assertion below waits up to 5 s
        // for the folder watch to pick them up.
        for (const char* ext : {".kvd", ".wav", ".kvm"})
            QVERIFY(QFile::copy(elsewhere.filePath(QStringLiteral("copied") + QLatin1String(ext)),
                                own.filePath(QStringLiteral("copied") + QLatin1String(ext))));
        QTRY_COMPARE_WITH_TIMEOUT(index.sessions().size(), size_t(2), 5000);
        QVERIFY(changed.count() >= 1);
        QCOMPARE(index.search(QStringLiteral("COPIED")).size(), size_t(1));

        // Removing only the sound file is enough: kept is no longer a pair and leaves both the
        // rows and the search.
        QVERIFY(QFile::remove(own.filePath(QStringLiteral("kept.wav"))));
        QTRY_COMPARE_WITH_TIMEOUT(index.sessions().size(), size_t(1), 5000);
        QCOMPARE(QFileInfo(index.sessions()[0].kvd).completeBaseName(), QStringLiteral("copied"));
        QVERIFY(index.search(QStringLiteral("kept")).empty());
    }

    void timeText_data()
    {
        QTest::addColumn<qlonglong>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0LL << "00:00.000";
        QTest::newRow("a minute and a bit") << 61234LL << "01:01.234";
        // Minutes are not carried into hours: 3723004 ms is 62 min 3.004 s.
        QTest::newRow("past an hour") << 3723004LL << "62:03.004";
    }
    void timeText()
    {
        QFETCH(qlonglong, ms);
        QFETCH(QString, text);
        QCOMPARE(kv::MatchTimeText(ms), text);
    }
};

QTEST_GUILESS_MAIN(SessionIndexTest)
#include "session_index_test.moc"
