// The firmware upgrade from warning to final message, on an in-memory port with a
// scripted loader behind it, scripted answers from the user and a fake clock. The
// upload runs on from the event loop; the tests move the fake clock and run the loop
// until it reports its end.

#include <QLabel>
#include <QtTest>

#include "support/FakeClock.h"
#include "platform/Clock.h"
#include "platform/CommControl.h"
#include "platform/Dialogs.h"
#include "upgrade/FirmwareUpload.h"
#include "upgrade/LoaderProtocol.h"
#include "upgrade/frmUpgrade.h"

using namespace kv;

namespace {

const QByteArray Entry = QByteArray::fromHex("C2D43A");
const QByteArray ThreeLines = ":10010000214601360121470136007EFE09D2190140\r\n"
                              ":100110002146017E17C20001FF5F16002148011928\r\n"
                              ":00000001FF\r\n";

// Dialogs that also note whether the port was open when the file dialog came up.
struct Dialogs_ : ScriptedDialogs {
    CommControl* port = nullptr;
    std::vector<bool> portOpenAtFileDialog;
    std::optional<QString> chooseFile(const FileRequest& request) override
    {
        portOpenAtFileDialog.push_back(port && port->isOpen());
        return ScriptedDialogs::chooseFile(request);
    }
    QStringList texts() const
    {
        QStringList out;
        for (const auto& m : messages)
            out << m.text;
        return out;
    }
};

// The loader behind the in-memory port: answers each write from a script. Each
// firmware line takes the next queued answer for it, or "PASS\r".
struct Rig {
    QTemporaryDir dir;
    FakeClock clock;
    MemoryCommControl port;
    Dialogs_ dialogs;
    std::deque<QByteArray> entryAnswers;  // answers to the entry bytes (default "PASS\r")
    std::map<QByteArray, std::deque<QByteArray>> lineAnswers;
    QByteArray quietAnswer = "1234\r";  // leftovers of the stream, to be discarded
    size_t seen = 0;
    std::vector<double> writeSeenAt;  // clock time each write was first seen (within a step)
    QStringList portEvents;
    std::unique_ptr<FirmwareUpload> upload;
    FirmwareUpload* timed = nullptr;  // the upload whose waits the clock's steps end

    Rig()
    {
        dialogs.port = &port;
        // Each step of the clock: the loader answers what was written, then a wait whose
        // time is up ends.
        clock.onAdvance = [this] {
            Answer();
            if (timed)
                timed->checkTime();
        };
        upload = std::make_unique<FirmwareUpload>(
            port, clock, dialogs,
            [this] {
                if (!port.isOpen()) {
                    port.InputLen = 1;
                    port.open();
                    portEvents << "open";
                }
            },
            [this] {
                if (port.isOpen()) {
                    port.close();
                    portEvents << "close";
                }
            });
        timed = upload.get();
    }
    // Starts the upload and runs it to its end on the fake clock.
    UpgradeOutcome Run() { return Run(*upload); }
    UpgradeOutcome Run(FirmwareUpload& u)
    {
        u.start();
        clock.waitUntil(clock.monotonic() + 600, [&] { return !u.running(); });
        return u.outcome();
    }
    void Answer()
    {
        for (; seen < port.writes.size(); ++seen) {
            writeSeenAt.push_back(clock.monotonic());
            const QByteArray w = port.writes[seen];
            if (w == QuietCommand()) {
                port.arrive(quietAnswer);
            } else if (w == Entry) {
                QByteArray a = "PASS\r";
                if (!entryAnswers.empty()) {
                    a = entryAnswers.front();
                    entryAnswers.pop_front();
                }
                port.arrive(a);
            } else {
                auto& q = lineAnswers[w.chopped(1)];
                QByteArray a = "PASS\r";
                if (!q.empty()) {
                    a = q.front();
                    q.pop_front();
                }
                port.arrive(a);
            }
        }
    }
    QString File(const QByteArray& content, const QString& name = "fw.KVH")
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(content);
        return path;
    }
    // The user says OK to the warning, to "Select file" (choosing `path`) and to "Ready".
    void UserGoesAhead(const QString& path)
    {
        dialogs.messageAnswers = {MsgResult::OK, MsgResult::OK, MsgResult::OK};
        dialogs.fileAnswers = {path};
    }
    // Everything written after the handshake, split per write.
    std::vector<QByteArray> LineWrites() const
    {
        std::vector<QByteArray> out;
        bool after = false;
        for (const auto& w : port.writes) {
            if (after)
                out.push_back(w);
            if (w == Entry)
                after = true;
        }
        return out;
    }
};

}  // namespace

class FirmwareUploadTest : public QObject {
    Q_OBJECT
private slots:
    void completeUpload()
    {
        Rig r;
        const QString path = r.File(ThreeLines);
        r.UserGoesAhead(path);
        const QString workingFolder = QDir::currentPath();
        QCOMPARE(r.Run(), UpgradeOutcome::Complete);

        const std::vector<QByteArray> expected{
            "H\r", Entry, ":10010000214601360121470136007EFE09D2190140\r",
            ":100110002146017E17C20001FF5F16002148011928\r", ":00000001FF\r"};
        QCOMPARE(r.port.writes, expected);
        QCOMPARE(r.dialogs.texts(), (QStringList{
            "Warning! Starting firmware upgrade will render the device inoperable until new firmware upgrade is complete",
            "Select file to download?", "Ready to download " + path, "Download Complete."}));
        for (const auto& m : r.dialogs.messages)
            QCOMPARE(m.title, QString("Firmware Upgrade"));
        const auto& warn = r.dialogs.messages[0];
        QCOMPARE(warn.icon, MsgIcon::Exclamation);
        QCOMPARE(warn.buttons, MsgButtons::OKCancel);
        QVERIFY(warn.cancelIsDefault);
        QCOMPARE(r.dialogs.messages[1].icon, MsgIcon::Question);
        QVERIFY(r.dialogs.messages[1].cancelIsDefault);
        QCOMPARE(r.dialogs.messages[2].icon, MsgIcon::Exclamation);
        QVERIFY(r.dialogs.messages[2].cancelIsDefault);
        QCOMPARE(r.dialogs.messages[3].icon, MsgIcon::Information);
        QCOMPARE(r.dialogs.files.size(), size_t(1));
        QCOMPARE(r.dialogs.files[0].filter, QString("Firmware Upgrade Files (*.KVH)|*.KVH"));
        QVERIFY(!r.dialogs.files[0].save);
        // Closed while the user picks the file, open from the upload on.
        QCOMPARE(r.dialogs.portOpenAtFileDialog, std::vector<bool>{false});
        QCOMPARE(r.portEvents, (QStringList{"open", "close", "open"}));
        QVERIFY(r.port.isOpen());
        QCOMPARE(r.upload->linesSent, 3);
        // The entry bytes follow the quiet command after the 0.2 s of discarded input.
        const double quietTime = r.writeSeenAt[1] - r.writeSeenAt[0];
        QVERIFY2(quietTime >= 0.2 - 1e-6 && quietTime <= 0.2 + r.clock.waitStep + 1e-6,
                 qPrintable(QString::number(quietTime)));
        // The process's working folder is left alone.
        QCOMPARE(QDir::currentPath(), workingFolder);
    }

    // Files and loader answers that end without success, and what goes out.
    void uploadEndings_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArray>("line");        // a line the loader answers specially
        QTest::addColumn<QByteArray>("answer");      // its first answer
        QTest::addColumn<QList<int>>("userAnswers");  // for the "Error sending" prompts (Retry=2, Cancel=1)
        QTest::addColumn<QList<QByteArray>>("sent");
        QTest::addColumn<QString>("finalText");
        using B = QList<QByteArray>;
        QTest::newRow("no end record: sent in full, unexpected end")
            << QByteArray(":10\r\n:20\r\n") << QByteArray() << QByteArray() << QList<int>{} << B{":10\r", ":20\r"}
            << "Unexpected end of file";
        QTest::newRow("blank line goes out as a lone CR")
            << QByteArray(":10\r\n\r\n:00000001FF\r\n") << QByteArray() << QByteArray() << QList<int>{}
            << B{":10\r", "\r", ":00000001FF\r"} << "Download Complete.";
        QTest::newRow("PASS anywhere counts") << ThreeLines.left(0) + ":10\n:00000001FF\n" << QByteArray(":10")
                                              << QByteArray("LINE OK PASSED\r") << QList<int>{}
                                              << B{":10\r", ":00000001FF\r"} << "Download Complete.";
        QTest::newRow("PASS and FAIL together count as PASS")
            << QByteArray(":10\n:00000001FF\n") << QByteArray(":10") << QByteArray("FAIL PASS\r") << QList<int>{}
            << B{":10\r", ":00000001FF\r"} << "Download Complete.";
        QTest::newRow("lower-case pass is refused; retry resends the same line")
            << QByteArray(":10\n:00000001FF\n") << QByteArray(":10") << QByteArray("pass\r") << QList<int>{2}
            << B{":10\r", ":10\r", ":00000001FF\r"} << "Download Complete.";
        QTest::newRow("refused line, cancel: upload stops")
            << QByteArray(":10\n:20\n:00000001FF\n") << QByteArray(":20") << QByteArray("FAIL\r") << QList<int>{1}
            << B{":10\r", ":20\r"} << "Unexpected end of file";
        QTest::newRow("cancelled retry of the end record is not complete")
            << QByteArray(":10\n:00000001FF\n") << QByteArray(":00000001FF") << QByteArray("FAIL\r")
            << QList<int>{1} << B{":10\r", ":00000001FF\r"} << "Unexpected end of file";
        QTest::newRow("empty file") << QByteArray() << QByteArray() << QByteArray() << QList<int>{} << B{}
                                    << "Unexpected end of file";
        QTest::newRow("lines after the end record") << QByteArray(":00000001FF\n:10\n") << QByteArray()
                                                    << QByteArray() << QList<int>{}
                                                    << B{":00000001FF\r", ":10\r"} << "Unexpected end of file";
    }
    void uploadEndings()
    {
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, answer);
        QFETCH(QList<int>, userAnswers);
        QFETCH(QList<QByteArray>, sent);
        QFETCH(QString, finalText);

        Rig r;
        const QString path = r.File(content);
        r.UserGoesAhead(path);
        for (int a : userAnswers)
            r.dialogs.messageAnswers.push_back(a == 2 ? MsgResult::Retry : MsgResult::Cancel);
        if (!line.isNull())
            r.lineAnswers[line] = {answer};
        const UpgradeOutcome outcome = r.Run();

        const std::vector<QByteArray> lineWrites = r.LineWrites();
        QCOMPARE(QList<QByteArray>(lineWrites.begin(), lineWrites.end()), sent);
        QCOMPARE(r.dialogs.texts().last(), finalText);
        QCOMPARE(outcome, finalText == "Download Complete." ? UpgradeOutcome::Complete : UpgradeOutcome::Incomplete);
        int prompts = 0;
        for (const auto& m : r.dialogs.messages) {
            if (m.text.startsWith("Error sending ")) {
                ++prompts;
                QCOMPARE(m.text, "Error sending " + QString::fromLatin1(line));
                QCOMPARE(m.buttons, MsgButtons::RetryCancel);
                QCOMPARE(m.icon, MsgIcon::Information);
            }
        }
        QCOMPARE(prompts, userAnswers.size());
        QVERIFY(r.port.isOpen());  // left open once the upload has begun
    }

    void answerWithoutCarriageReturnWaitsTenSeconds()
    {
        Rig r;
        r.UserGoesAhead(r.File(":10\n:00000001FF\n"));
        r.lineAnswers[":10"] = {"PASS"};  // no CR: the loader never finishes its answer... but PASS is in it
        r.lineAnswers[":00000001FF"] = {"BUSY"};
        r.dialogs.messageAnswers.push_back(MsgResult::Cancel);
        const double start = r.clock.monotonic();
        QCOMPARE(r.Run(), UpgradeOutcome::Incomplete);
        const double took = r.clock.monotonic() - start;
        // Two answers without CR, each given the full 10 s, plus the 0.2 s quiet time.
        QVERIFY2(took >= 20.2 - 1e-6 && took < 20.5, qPrintable(QString::number(took)));
        QCOMPARE(r.dialogs.texts().mid(3),
                 (QStringList{"Error sending :00000001FF", "Unexpected end of file"}));
    }

    void loaderRefusesEntry()
    {
        Rig r;
        r.entryAnswers = {"FAIL\r"};
        r.dialogs.messageAnswers = {MsgResult::OK};
        QCOMPARE(r.Run(), UpgradeOutcome::LoaderRefused);
        QCOMPARE(r.dialogs.texts().last(), QString("This should not happen, call manufacturer"));
        QCOMPARE(r.dialogs.messages.back().icon, MsgIcon::Information);
        QCOMPARE(r.dialogs.messages.size(), size_t(2));
        QVERIFY(r.dialogs.files.empty());
        QVERIFY(!r.port.isOpen());
        QCOMPARE(r.port.writes, (std::vector<QByteArray>{"H\r", Entry}));
        QVERIFY(r.upload->Upgrade_Abort);
    }

    // Silence or an odd answer to the entry: one more answer is awaited and shown; OK
    // repeats the handshake, Cancel abandons it with the port closed.
    void loaderNotResponding_data()
    {
        QTest::addColumn<QList<QByteArray>>("answers");
        QTest::addColumn<MsgResult>("user");
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<int>("handshakes");
        QTest::addColumn<bool>("goesOn");
        QTest::newRow("silence, cancel") << QList<QByteArray>{""} << MsgResult::Cancel
                                         << "Hardware not responding (), check connections, try again " << 1 << false;
        QTest::newRow("odd answer, second answer shown, cancel")
            << QList<QByteArray>{"HELLO\rWORLD\r"} << MsgResult::Cancel
            << "Hardware not responding (WORLD\r), check connections, try again " << 1 << false;
        QTest::newRow("silence, OK retries and then passes")
            << QList<QByteArray>{"", "PASS\r"} << MsgResult::OK
            << "Hardware not responding (), check connections, try again " << 2 << true;
    }
    void loaderNotResponding()
    {
        QFETCH(QList<QByteArray>, answers);
        QFETCH(MsgResult, user);
        QFETCH(QString, prompt);
        QFETCH(int, handshakes);
        QFETCH(bool, goesOn);

        Rig r;
        for (const auto& a : answers)
            r.entryAnswers.push_back(a);
        r.dialogs.messageAnswers = {MsgResult::OK, user, MsgResult::Cancel};  // then Cancel "Select file"
        const double start = r.clock.monotonic();
        r.Run();
        QCOMPARE(r.dialogs.messages[1].text, prompt);
        QCOMPARE(r.dialogs.messages[1].buttons, MsgButtons::OKCancel);
        QCOMPARE(r.dialogs.messages[1].icon, MsgIcon::Information);
        const auto entries = std::count(r.port.writes.begin(), r.port.writes.end(), Entry);
        const auto quiets = std::count(r.port.writes.begin(), r.port.writes.end(), QuietCommand());
        QCOMPARE(int(entries), handshakes);
        QCOMPARE(int(quiets), handshakes);
        QVERIFY(!r.port.isOpen());
        if (goesOn)
            QCOMPARE(r.dialogs.messages[2].text, QString("Select file to download?"));
        else
            QCOMPARE(r.dialogs.messages.size(), size_t(2));
        // Silence costs the first answer's 10 s and the second's 10 s.
        if (answers.first().isEmpty())
            QVERIFY(r.clock.monotonic() - start >= 20.0);
    }

    // Each early way out, and where it leaves the port.
    void earlyExits_data()
    {
        QTest::addColumn<QList<MsgResult>>("answers");
        QTest::addColumn<bool>("chooseFile");
        QTest::addColumn<UpgradeOutcome>("outcome");
        QTest::addColumn<int>("writes");
        QTest::newRow("warning cancelled") << QList<MsgResult>{MsgResult::Cancel} << true << UpgradeOutcome::Declined
                                           << 0;
        QTest::newRow("select file cancelled")
            << QList<MsgResult>{MsgResult::OK, MsgResult::Cancel} << true << UpgradeOutcome::FileNotWanted << 2;
        QTest::newRow("file dialog cancelled")
            << QList<MsgResult>{MsgResult::OK, MsgResult::OK} << false << UpgradeOutcome::FileNotChosen << 2;
        QTest::newRow("ready cancelled") << QList<MsgResult>{MsgResult::OK, MsgResult::OK, MsgResult::Cancel} << true
                                         << UpgradeOutcome::NotConfirmed << 2;
    }
    void earlyExits()
    {
        QFETCH(QList<MsgResult>, answers);
        QFETCH(bool, chooseFile);
        QFETCH(UpgradeOutcome, outcome);
        QFETCH(int, writes);
        Rig r;
        for (auto a : answers)
            r.dialogs.messageAnswers.push_back(a);
        if (chooseFile)
            r.dialogs.fileAnswers = {r.File(ThreeLines)};
        QCOMPARE(r.Run(), outcome);
        QCOMPARE(int(r.port.writes.size()), writes);
        QCOMPARE(int(r.dialogs.messages.size()), answers.size());  // no further message
        QVERIFY(!r.port.isOpen());
    }

    void missingFile()
    {
        Rig r;
        const QString path = r.dir.filePath("gone.KVH");
        r.UserGoesAhead(path);
        QCOMPARE(r.Run(), UpgradeOutcome::CannotOpenFile);
        QCOMPARE(r.dialogs.texts().last(), "Cannot open Disk File " + path);
        QCOMPARE(r.dialogs.messages.back().icon, MsgIcon::Information);
        QCOMPARE(r.dialogs.messages.size(), size_t(4));
        QCOMPARE(r.port.writes.size(), size_t(2));  // nothing after the handshake
        QVERIFY(r.port.isOpen());
    }

    // A file that cannot be read to its end is never reported complete, even when the
    // last line that could be read was the end record.
    void readErrorIsNotComplete()
    {
        struct Broken : QIODevice {
            QByteArray data = ":10\r\n:00000001FF\r\n";
            qint64 pos = 0;
            Broken() { open(ReadOnly); }
            bool isSequential() const override { return true; }
            qint64 readData(char* d, qint64 max) override
            {
                if (pos >= data.size())
                    return -1;  // the disk fails where the file should go on
                const qint64 n = std::min<qint64>(max, data.size() - pos);
                memcpy(d, data.constData() + pos, size_t(n));
                pos += n;
                return n;
            }
            qint64 writeData(const char*, qint64) override { return -1; }
        };
        Rig r;
        r.UserGoesAhead("fw.KVH");
        r.upload->openFile = [](const QString&) -> std::unique_ptr<QIODevice> { return std::make_unique<Broken>(); };
        QCOMPARE(r.Run(), UpgradeOutcome::Incomplete);
        QCOMPARE(r.LineWrites(), (std::vector<QByteArray>{":10\r", ":00000001FF\r"}));
        QCOMPARE(r.dialogs.texts().last(), QString("Unexpected end of file"));
        QVERIFY(r.upload->Err_Code != 0);
    }

    // start() returns as soon as the first wait begins; stop() ends the upload where it
    // stands, in each of its waits: nothing more is written or shown, and the end is
    // reported once.
    void stopInAWait_data()
    {
        // Written: H, entry (silence), H, entry (PASS), ":10" (PASS), ":20" (no CR).
        QTest::addColumn<int>("writesBeforeStop");  // stop once this many writes went out
        QTest::newRow("quiet time") << 1;
        QTest::newRow("entry answer") << 2;
        QTest::newRow("answer to a line") << 6;
    }
    void stopInAWait()
    {
        QFETCH(int, writesBeforeStop);
        Rig r;
        r.UserGoesAhead(r.File(":10\n:20\n:00000001FF\n"));
        r.lineAnswers[":20"] = {"BUSY"};  // no CR: the loader keeps the upload waiting
        r.entryAnswers = {""};            // silence first: the handshake waits too
        r.dialogs.messageAnswers.insert(r.dialogs.messageAnswers.begin() + 1, MsgResult::OK);  // try again
        QList<UpgradeOutcome> ends;
        QObject::connect(r.upload.get(), &FirmwareUpload::finished, [&](UpgradeOutcome o) { ends << o; });
        r.upload->start();
        QVERIFY(r.upload->running());
        QCOMPARE(r.port.writes, std::vector<QByteArray>{"H\r"});  // the quiet time runs on its own
        const auto stopAt = [&] { return int(r.port.writes.size()) >= writesBeforeStop; };
        r.clock.waitUntil(r.clock.monotonic() + 60, stopAt);
        QVERIFY(stopAt());
        QVERIFY(r.upload->running());
        const auto writes = r.port.writes;
        const size_t messages = r.dialogs.messages.size();
        r.upload->stop();
        QCOMPARE(ends, QList<UpgradeOutcome>{UpgradeOutcome::Stopped});
        QVERIFY(!r.upload->running());
        QVERIFY(!r.port.rawHeld());  // the measurement stream may read the port again
        r.clock.waitUntil(r.clock.monotonic() + 30);
        QCOMPARE(r.port.writes, writes);
        QCOMPARE(r.dialogs.messages.size(), messages);
        QCOMPARE(ends.size(), 1);
    }

    // The dialog: caption and label, the port taken from the main window on loading,
    // the upgrade run on the first showing, and the dialog closed at the end.
    void dialogRunsOnceAndCloses()
    {
        Rig r;
        r.UserGoesAhead(r.File(ThreeLines));
        int opens = 0, closes = 0;
        frmUpgrade dlg(r.port, r.clock, r.dialogs, [&] { ++opens; r.port.InputLen = 1; if (!r.port.isOpen()) r.port.open(); },
                       [&] { ++closes; r.port.close(); });
        QCOMPARE(dlg.windowTitle(), QString("Kelvane Firmware Upgrade"));
        QCOMPARE(dlg.Label1->text(), QString("Kelvane Firmware Upgrade"));
        QCOMPARE(closes, 1);  // loading closes the main window's port
        QCOMPARE(opens, 0);
        QVERIFY(dlg.First_Activation);
        r.timed = &dlg.upload();
        dlg.show();
        r.clock.waitUntil(r.clock.monotonic() + 600, [&] { return !dlg.First_Activation && !dlg.running(); });
        QVERIFY(!dlg.First_Activation);
        QCOMPARE(dlg.outcome(), UpgradeOutcome::Complete);
        QCOMPARE(r.dialogs.texts().last(), QString("Download Complete."));
        QVERIFY(!dlg.isVisible());
        // Showing it again does not start a second upgrade.
        const size_t shown = r.dialogs.messages.size();
        dlg.show();
        QTest::qWait(20);
        QCOMPARE(r.dialogs.messages.size(), shown);
    }

    // The upgrade has no cancel: while it runs, Escape and the close button leave the
    // dialog up; a reject() from the program (it is closing) stops the upload quietly.
    void dialogStaysUpUntilTheEnd()
    {
        Rig r;
        r.UserGoesAhead(r.File(":10\n:00000001FF\n"));
        r.lineAnswers[":10"] = {"BUSY"};  // no CR: the upload waits for the loader
        frmUpgrade dlg(r.port, r.clock, r.dialogs, [&] { r.port.InputLen = 1; if (!r.port.isOpen()) r.port.open(); },
                       [&] { r.port.close(); });
        r.timed = &dlg.upload();
        dlg.show();
        r.clock.waitUntil(r.clock.monotonic() + 60, [&] { return r.port.writes.size() == 3; });
        QVERIFY(dlg.running());
        QTest::keyClick(&dlg, Qt::Key_Escape);
        QVERIFY(!dlg.close());
        QVERIFY(dlg.isVisible());
        QVERIFY(dlg.running());
        const size_t shown = r.dialogs.messages.size();
        dlg.reject();
        QVERIFY(!dlg.running());
        QVERIFY(!dlg.isVisible());
        QCOMPARE(dlg.outcome(), UpgradeOutcome::Stopped);
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
        r.clock.waitUntil(r.clock.monotonic() + 20);
        QCOMPARE(r.dialogs.messages.size(), shown);
        QCOMPARE(r.port.writes.size(), size_t(3));
    }
};

QTEST_MAIN(FirmwareUploadTest)
#include "firmware_upload_test.moc"
