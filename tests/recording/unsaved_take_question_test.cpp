// No take is lost without a question: Record with an unsaved take asks Save, Discard or
// Cancel; closing the window (or Exit) asks Save or Discard and always closes; a
// termination signal asks nothing and leaves the take for the next start's offer. Each
// answer's outcome is checked on disk, in the real window on a temporary program folder,
// with the sound control running without a device and scripted dialogs.

#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QtTest>

#include "platform/SoundControl.h"
#include "recording/RecordingSession.h"
#include "recording/TakeRecovery.h"
#include "support/LoopDriver.h"
#include "support/WindowFixture.h"

using namespace kv;
using Fixture = kvtest::BasicWindowFixture<SystemClock>;

Q_DECLARE_METATYPE(kv::MsgResult)

namespace {

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The window loaded in demo mode on a folder holding the template sound file, with a
// take of about half a second recorded and stopped (unsaved).
void RecordTake(Fixture& f, bool& ok)
{
    ok = false;
    const QString bin = QString::fromLocal8Bit(qgetenv("KV_BIN_DIR"));
    // The template sound file the build puts beside the program.
    QVERIFY(QFile::exists(f.path("22KHz_sample.wav"))
            || QFile::copy(QDir(bin).filePath("22KHz_sample.wav"), f.path("22KHz_sample.wav")));
    QVERIFY(kvtest::Load(*f.w));
    f.w->show();
    f.w->Prepare_Loop();
    kvtest::Child<kv::SoundControl>(*f.w, "MMControl1")->pressRecord();
    QVERIFY2(f.w->State().Recording(), f.dialogs.messages.empty() ? "" : qPrintable(f.dialogs.messages.back().text));
    kvtest::RunEventsUntil({}, 0.5);
    kvtest::Child<kv::SoundControl>(*f.w, "MMControl1")->pressStop();
    QVERIFY(!f.w->State().Recording());
    QVERIFY(kvtest::WindowPeer::session(*f.w)->takeUnsaved());
    ok = true;
}

bool RecordTake(Fixture& f)
{
    bool ok = false;
    RecordTake(f, ok);
    return ok;
}

}  // namespace

class UnsavedTakeQuestionTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        qputenv("KV_NO_AUDIO", "1");
        QStandardPaths::setTestModeEnabled(true);
    }

    void eachAnswerOnDisk_data()
    {
        QTest::addColumn<QString>("action");   // record, close, exit, signal
        QTest::addColumn<MsgResult>("answer");
        QTest::addColumn<QString>("saveName");  // the Save As dialog's answer; empty: cancelled
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("pairSaved");     // the old take's sound saved as "kept.wav"
        QTest::addColumn<bool>("workingKept");   // the old take's working files untouched
        QTest::addColumn<bool>("markKept");      // offered at the next start
        QTest::addColumn<bool>("recordingNow");  // a new recording runs

        const QString none;
        const QString kept = QStringLiteral("kept.wav");
        // action, answer, save name, asked, pair saved, working kept, mark kept, recording
        QTest::newRow("record: save") << "record" << MsgResult::Save << kept << true << true << false << true << true;
        QTest::newRow("record: save, Save As cancelled")
            << "record" << MsgResult::Save << none << true << false << true << true << false;
        QTest::newRow("record: discard") << "record" << MsgResult::Discard << none << true << false << false << true << true;
        QTest::newRow("record: cancel") << "record" << MsgResult::Cancel << none << true << false << true << true << false;
        QTest::newRow("close: save") << "close" << MsgResult::Save << kept << true << true << true << false << false;
        QTest::newRow("close: save, Save As cancelled")
            << "close" << MsgResult::Save << none << true << false << true << true << false;
        QTest::newRow("close: discard") << "close" << MsgResult::Discard << none << true << false << false << false << false;
        QTest::newRow("close: box closed unanswered")
            << "close" << MsgResult::Cancel << none << true << false << true << true << false;
        QTest::newRow("exit menu: discard") << "exit" << MsgResult::Discard << none << true << false << false << false << false;
        QTest::newRow("exit menu: save") << "exit" << MsgResult::Save << kept << true << true << true << false << false;
        QTest::newRow("termination signal: nothing asked")
            << "signal" << MsgResult::Discard << none << false << false << true << true << false;
    }

    void eachAnswerOnDisk()
    {
        QFETCH(QString, action);
        QFETCH(MsgResult, answer);
        QFETCH(QString, saveName);
        QFETCH(bool, asked);
        QFETCH(bool, pairSaved);
        QFETCH(bool, workingKept);
        QFETCH(bool, markKept);
        QFETCH(bool, recordingNow);

        Fixture f;
        QVERIFY(RecordTake(f));
        const FilePair take = kvtest::WindowPeer::session(*f.w)->takePair();
        const QByteArray takeWav = ReadAll(take.wav);
        const QByteArray takeKvd = ReadAll(take.kvd);
        QVERIFY(takeWav.size() > 44);
        QVERIFY(TakeMarked(f.dir.path()));

        f.dialogs.messages.clear();
        f.dialogs.messageAnswers = {answer};
        f.dialogs.fileAnswers = {saveName.isEmpty() ? std::optional<QString>() : f.path(qPrintable(saveName))};
        if (action == QLatin1String("record")) {
            kvtest::Child<QAction>(*f.w, "mnuSessionRecord")->trigger();
        } else if (action == QLatin1String("close")) {
            f.w->close();
        } else if (action == QLatin1String("exit")) {
            kvtest::Child<QAction>(*f.w, "mnuExit")->trigger();
        } else {
            f.w->Signal_Quit(15);
        }

        int questions = 0;
        for (const MessageRequest& m : f.dialogs.messages) {
            if (m.buttons == MsgButtons::SaveDiscardCancel || m.buttons == MsgButtons::SaveDiscard) {
                ++questions;
                QCOMPARE(m.buttons, action == QLatin1String("record") ? MsgButtons::SaveDiscardCancel
                                                                      : MsgButtons::SaveDiscard);
                QVERIFY2(m.text.contains(QLatin1String("not been saved")), qPrintable(m.text));
            } else {
                QFAIL(qPrintable(QStringLiteral("unexpected message: ") + m.text));
            }
        }
        QCOMPARE(questions, asked ? 1 : 0);
        // Save As was shown only after Save.
        QCOMPARE(f.dialogs.files.size(), size_t(asked && answer == MsgResult::Save ? 1 : 0));

        // The saved pair holds the old take, byte for byte.
        QCOMPARE(QFile::exists(f.path("kept.wav")), pairSaved);
        QCOMPARE(QFile::exists(f.path("kept.kvd")), pairSaved);
        if (pairSaved) {
            QCOMPARE(ReadAll(f.path("kept.wav")), takeWav);
            QCOMPARE(ReadAll(f.path("kept.kvd")), takeKvd);
        }
        if (workingKept) {
            QCOMPARE(ReadAll(take.wav), takeWav);
            QCOMPARE(ReadAll(take.kvd), takeKvd);
        } else if (!recordingNow) {
            // Discarded at the close: nothing of it is left.
            QVERIFY(!QFile::exists(take.wav));
            QVERIFY(!QFile::exists(take.kvd));
        }
        QCOMPARE(TakeMarked(f.dir.path()), markKept);
        QCOMPARE(f.w->State().Recording(), recordingNow);
        // Closing is never cancelled.
        if (action != QLatin1String("record"))
            QVERIFY(f.w->State().Quit_Flag);
        if (recordingNow)
            kvtest::Child<kv::SoundControl>(*f.w, "MMControl1")->pressStop();
        f.w->Close_Files();
    }

    // Record while recording throws the running take away as well: asked the same way.
    void recordDuringRecordingAsks()
    {
        Fixture f;
        QVERIFY(RecordTake(f));
        f.dialogs.messageAnswers = {MsgResult::Discard};
        kvtest::Child<kv::SoundControl>(*f.w, "MMControl1")->pressRecord();
        QVERIFY(f.w->State().Recording());
        f.dialogs.messages.clear();
        f.dialogs.messageAnswers = {MsgResult::Cancel};
        kvtest::Child<kv::SoundControl>(*f.w, "MMControl1")->pressRecord();
        QCOMPARE(f.dialogs.messages.size(), size_t(1));
        QCOMPARE(f.dialogs.messages[0].buttons, MsgButtons::SaveDiscardCancel);
        QVERIFY(f.w->State().Recording());  // Cancel: the recording goes on
        kvtest::Child<kv::SoundControl>(*f.w, "MMControl1")->pressStop();
        f.w->Close_Files();
    }

    // A saved take asks nothing: Record starts at once, closing closes.
    void savedTakeAsksNothing()
    {
        Fixture f;
        QVERIFY(RecordTake(f));
        f.dialogs.fileAnswers = {f.path("first.wav")};
        kvtest::Child<QPushButton>(*f.w, "cmdSaveAs")->click();
        QVERIFY(QFile::exists(f.path("first.kvd")));
        f.dialogs.messages.clear();
        kvtest::Child<QAction>(*f.w, "mnuSessionRecord")->trigger();
        QVERIFY(f.w->State().Recording());
        QVERIFY(f.dialogs.messages.empty());
        kvtest::Child<kv::SoundControl>(*f.w, "MMControl1")->pressStop();
        // The new take is unsaved again: the close asks about it.
        f.dialogs.messageAnswers = {MsgResult::Discard};
        f.w->close();
        QCOMPARE(f.dialogs.messages.size(), size_t(1));
        QVERIFY(!TakeMarked(f.dir.path()));
        QVERIFY(QFile::exists(f.path("first.kvd")));
    }
};

QTEST_MAIN(UnsavedTakeQuestionTest)
#include "unsaved_take_question_test.moc"
#include "support/WindowParts.h"
