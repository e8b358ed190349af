// "Save As" and "Load" on real files in a temporary folder, with the sound control
// running without a device and scripted dialogs.

#include <QCheckBox>
#include <QDir>
#include <QMap>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QtTest>

#include "support/FakeClock.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/SoundControl.h"
#include "recording/RecordingSession.h"
#include "recording/SessionPlayer.h"
#include "recording/SessionRecorder.h"
#include "recording_test_util.h"
#include "state/SessionState.h"

using namespace kv;

namespace {

// The recording side of the window, around a finished (unsaved) recording: the sound
// control holds a 700 ms sound, the working data file holds 30 records.
struct Fixture {
    QTemporaryDir dir;
    SessionState s;
    FakeClock clock;
    ScriptedDialogs dialogs;
    SoundControl mm{nullptr, false};
    QLabel loaded{"No file loaded"}, wavTime;
    QPushButton saveAs;
    QCheckBox repeat;
    QProgressBar progress;
    QSlider slider;
    std::unique_ptr<SessionRecorder> rec;
    std::unique_ptr<SessionPlayer> player;

    Fixture()
    {
        s.App_Dir = dir.path();
        s.Tmp_File = dir.filePath("tmp.kvd");
        RecordingView v{&mm, &loaded, &wavTime, &saveAs, &repeat, &progress, &slider, {}, {}, {}};
        rec = std::make_unique<SessionRecorder>(s, clock, dialogs, v);
        player = std::make_unique<SessionPlayer>(s, clock, dialogs, v, *rec);
        // The take's working sound, and another sound in the control (a loaded pair's):
        // "Save As" saves the take's.
        kvtest::writeSilence(dir.filePath("tmp_record.wav"), 700);
        kvtest::writeSilence(dir.filePath("sound.wav"), 300);
        mm.setFileName(dir.filePath("sound.wav"));
        mm.setCommand("Open");
        kvtest::writeDataFile(s.Tmp_File, kvtest::evenRecords(600));
        s.Data_File_Name = s.Tmp_File;
        rec->Data_File.openReadWrite(s.Tmp_File);
        rec->session().recordingStarted();
        rec->session().soundStopped();
    }
    QString path(const QString& name) const { return dir.filePath(name); }
    QStringList leftovers() const
    {
        return QDir(dir.path()).entryList({".kvsave*", "*.old", ".*kvsave-*", "save-journal*"}, QDir::Files | QDir::Hidden);
    }
};

qint64 wavLength(const QString& path)
{
    WavInfo info;
    QString err;
    return readWavFile(path, info, err) ? info.lengthMs() : -1;
}

}  // namespace

class SaveLoadTest : public QObject {
    Q_OBJECT
private slots:
    void saveAs_data();
    void saveAs();
    void saveAsAsksOrRefuses_data();
    void saveAsAsksOrRefuses();
    void failedSaveKeepsOldPair_data();
    void failedSaveKeepsOldPair();
    void cancelledSaveChangesNothing();
    void saveOverLoadedPairLoadsWhatWasSaved();
    void savedPairHasOrdinaryAccessRights();
    void load_data();
    void load();
    void loadPartnerInAnotherCase_data();
    void loadPartnerInAnotherCase();
    void failedLoadNamesWhatIsLoaded_data();
    void failedLoadNamesWhatIsLoaded();
};

void SaveLoadTest::saveAs_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("base");
    QTest::addColumn<bool>("oldPair");
    QTest::newRow("name with .wav") << "take1.wav" << "take1" << false;
    QTest::newRow("name without .wav gets it") << "session" << "session" << false;
    QTest::newRow("upper-case extension") << "Take.WAV" << "Take" << false;
    QTest::newRow("existing pair replaced") << "take1.wav" << "take1" << true;
    QTest::newRow("non-ASCII name") << "Sitzung \u00fc 1.wav" << "Sitzung \u00fc 1" << false;
    QTest::newRow("non-ASCII name replaced") << "\u6e2c\u5b9a \u00e9t\u00e9" << "\u6e2c\u5b9a \u00e9t\u00e9" << true;
    QTest::newRow("spaces and quotes") << "it's a \"take\" .wav" << "it's a \"take\" " << false;
#ifndef Q_OS_WIN
    QTest::newRow("backslash is a character here") << "a\\b.wav" << "a\\b" << false;
#endif
    QTest::newRow("long name") << QString(100, QChar(0x00e4)) << QString(100, QChar(0x00e4)) << false;
}

void SaveLoadTest::saveAs()
{
    QFETCH(QString, chosen);
    QFETCH(QString, base);
    QFETCH(bool, oldPair);
    Fixture f;
    if (oldPair) {
        kvtest::writeSilence(f.path(base + ".wav"), 200);
        kvtest::writeDataFile(f.path(base + ".kvd"), kvtest::evenRecords(100));
    }
    f.dialogs.fileAnswers.push_back(f.path(chosen));
    // The file dialog asks about the name as typed; a name without ".wav" over an
    // existing pair is asked about here, and replaces it when the answer is OK.
    const bool asked = oldPair && !chosen.endsWith(".wav", Qt::CaseInsensitive);
    if (asked)
        f.dialogs.messageAnswers = {MsgResult::OK};
    f.rec->cmdSaveAs_Click();

    QCOMPARE(f.dialogs.files.size(), size_t(1));
    QVERIFY(f.dialogs.files[0].save);
    QVERIFY(f.dialogs.files[0].overwritePrompt);
    QCOMPARE(f.dialogs.files[0].filter, QString("WAV file (*.wav*)|*.wav"));
    QCOMPARE(f.dialogs.messages.size(), size_t(asked ? 1 : 0));
    if (asked)
        QVERIFY(f.dialogs.messages[0].text.contains("Replace it?"));
    f.dialogs.messages.clear();
    QCOMPARE(wavLength(f.path(base + ".wav")), qint64(700));
    QCOMPARE(kvtest::readAll(f.path(base + ".kvd")), kvtest::readAll(f.s.Tmp_File));
    QCOMPARE(f.loaded.text(), base);
    QVERIFY(!f.saveAs.isEnabled());
    QVERIFY(f.rec->Data_File.isWritable());  // the working file is open again
    QCOMPARE(f.leftovers(), QStringList());

    // The pair loads back from its data file.
    f.dialogs.fileAnswers.push_back(f.path(base + ".kvd"));
    f.player->cmdLoadKVFile_Click();
    QVERIFY(f.dialogs.messages.empty());
    QCOMPARE(f.slider.maximum(), 700);
}

// Save As never replaces unasked and never saves over the program's own files: a name
// without ".wav" over an existing pair, or a ".wav" whose data file alone exists, is
// asked about (Cancel keeps the old files and the take); the working files' and the
// template's names are refused with the reason.
void SaveLoadTest::saveAsAsksOrRefuses_data()
{
    QTest::addColumn<QString>("existing");  // files there before, comma-separated
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("says");      // in the one message shown
    QTest::newRow("no extension over a pair") << "t1.wav,t1.kvd" << "t1" << "Replace it?";
    QTest::newRow("only the data file exists") << "t1.kvd" << "t1.wav" << "Replace it?";
    QTest::newRow("data file of a name with .kvd") << "t1.kvd.kvd" << "t1.kvd" << "Replace it?";
    QTest::newRow("working sound file") << "" << "tmp_record.wav" << "tmp_record.wav\" is one of the program's own";
    QTest::newRow("working data file's name") << "" << "tmp" << "tmp.kvd\" is one of the program's own";
    QTest::newRow("template") << "22KHz_sample.wav" << "22KHz_sample.wav" << "22KHz_sample.wav\" is one of";
}

void SaveLoadTest::saveAsAsksOrRefuses()
{
    QFETCH(QString, existing);
    QFETCH(QString, chosen);
    QFETCH(QString, says);
    Fixture f;
    f.s.Record_Template = f.path("22KHz_sample.wav");
    for (const QString& name : existing.split(',', Qt::SkipEmptyParts)) {
        if (name.endsWith(".wav"))
            kvtest::writeSilence(f.path(name), 200);
        else
            kvtest::writeDataFile(f.path(name), kvtest::evenRecords(100));
    }
    QMap<QString, QByteArray> before;
    for (const QString& name : QDir(f.dir.path()).entryList(QDir::Files | QDir::Hidden))
        before[name] = kvtest::readAll(f.path(name));
    f.dialogs.fileAnswers.push_back(f.path(chosen));
    f.dialogs.messageAnswers = {MsgResult::Cancel};
    f.rec->cmdSaveAs_Click();

    QCOMPARE(f.dialogs.messages.size(), size_t(1));
    QVERIFY2(f.dialogs.messages[0].text.contains(says), qPrintable(f.dialogs.messages[0].text));
    QMap<QString, QByteArray> after;
    for (const QString& name : QDir(f.dir.path()).entryList(QDir::Files | QDir::Hidden))
        after[name] = kvtest::readAll(f.path(name));
    QCOMPARE(after.keys(), before.keys());
    QVERIFY(after == before);  // every byte as it was
    QVERIFY(f.saveAs.isEnabled());  // the take is still unsaved
    QCOMPARE(f.loaded.text(), QString("No file loaded"));
}

void SaveLoadTest::failedSaveKeepsOldPair_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("named");
    QTest::newRow("sound cannot be saved") << "sound" << "old.wav";
    QTest::newRow("working data file missing") << "data" << "old.kvd";
    QTest::newRow("folder missing") << "folder" << "old.wav";
}

void SaveLoadTest::failedSaveKeepsOldPair()
{
    QFETCH(QString, fault);
    QFETCH(QString, named);
    Fixture f;
    kvtest::writeSilence(f.path("old.wav"), 200);
    kvtest::writeDataFile(f.path("old.kvd"), kvtest::evenRecords(100));
    const QByteArray oldWav = kvtest::readAll(f.path("old.wav"));
    const QByteArray oldKvd = kvtest::readAll(f.path("old.kvd"));
    QString target = f.path("old.wav");
    if (fault == "sound")
        QFile::remove(f.path("tmp_record.wav"));  // no sound to save
    else if (fault == "data")
        QFile::remove(f.s.Tmp_File);
    else
        target = f.path("gone/old.wav");

    f.dialogs.fileAnswers.push_back(target);
    f.rec->cmdSaveAs_Click();

    QCOMPARE(kvtest::readAll(f.path("old.wav")), oldWav);
    QCOMPARE(kvtest::readAll(f.path("old.kvd")), oldKvd);
    QCOMPARE(f.leftovers(), QStringList());
    QCOMPARE(f.dialogs.messages.size(), size_t(1));
    const MessageRequest& m = f.dialogs.messages[0];
    QCOMPARE(m.icon, MsgIcon::Exclamation);
    QCOMPARE(m.title, QString("Kelvane 3"));
    QVERIFY2(m.text.contains(named), qPrintable(m.text));
    QVERIFY(f.saveAs.isEnabled());  // still unsaved
    QCOMPARE(f.loaded.text(), QString("No file loaded"));
}

// A take saved over the pair that is loaded: the loaded pair is loaded again from what
// is on the disk now (the old sound and data are gone), so Play plays what was saved.
void SaveLoadTest::saveOverLoadedPairLoadsWhatWasSaved()
{
    Fixture f;
    f.rec->pairSaved = [&f](const QString&, const QString& kvd) { f.player->Reload_If_Loaded(kvd); };
    kvtest::writeSilence(f.path("c.wav"), 300);
    kvtest::writeDataFile(f.path("c.kvd"), kvtest::evenRecords(300));
    f.dialogs.fileAnswers.push_back(f.path("c.wav"));
    f.player->cmdLoadKVFile_Click();
    QCOMPARE(f.loaded.text(), QString("c"));
    QCOMPARE(f.mm.length(), 300);
    const qint64 oldSize = f.player->Play_File.size();

    QVERIFY(f.rec->Save_Take_As(f.path("c.wav")));

    QCOMPARE(f.loaded.text(), QString("c"));
    QCOMPARE(f.rec->session().loadedPair().kvd, f.path("c.kvd"));
    QCOMPARE(f.mm.fileName(), f.path("c.wav"));
    QCOMPARE(f.mm.length(), 700);          // the take's sound, not the old 300 ms
    QCOMPARE(f.slider.maximum(), 700);
    QVERIFY(f.player->Play_File.isOpen());
    QCOMPARE(f.player->Play_File.size(), QFileInfo(f.path("c.kvd")).size());
    QVERIFY(f.player->Play_File.size() != oldSize);
    QCOMPARE(kvtest::readAll(f.path("c.kvd")), kvtest::readAll(f.s.Tmp_File));
}

void SaveLoadTest::cancelledSaveChangesNothing()
{
    Fixture f;
    const QStringList before = QDir(f.dir.path()).entryList(QDir::Files | QDir::Hidden);
    f.rec->cmdSaveAs_Click();  // the dialog answers Cancel
    QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files | QDir::Hidden), before);
    QVERIFY(f.dialogs.messages.empty());
    QVERIFY(f.saveAs.isEnabled());
    QVERIFY(f.rec->Data_File.isWritable());
}

// A new pair is readable like any new file (not only by its owner, as the temporary
// files it is written under are); a replaced pair keeps the rights of the old files.
void SaveLoadTest::savedPairHasOrdinaryAccessRights()
{
    Fixture f;
    f.dialogs.fileAnswers.push_back(f.path("new.wav"));
    f.rec->cmdSaveAs_Click();
    QVERIFY(f.dialogs.messages.empty());
    for (const char* name : {"new.wav", "new.kvd"}) {
        const auto rights = QFile::permissions(f.path(name));
        QVERIFY2(rights & QFileDevice::ReadOwner && rights & QFileDevice::WriteOwner, name);
        QVERIFY2(rights & QFileDevice::ReadOther, name);
    }

    Fixture g;
    const auto kept = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
        | QFileDevice::WriteUser | QFileDevice::ReadGroup | QFileDevice::WriteGroup;
    for (const char* name : {"old.wav", "old.kvd"}) {
        QFile file(g.path(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("x");
        file.close();
        QVERIFY(QFile::setPermissions(g.path(name), kept));
    }
    g.saveAs.setEnabled(true);
    g.dialogs.fileAnswers.push_back(g.path("old.wav"));
    g.rec->cmdSaveAs_Click();
    QVERIFY(g.dialogs.messages.empty());
    QVERIFY(QFileInfo(g.path("old.kvd")).size() > 1);
    QCOMPARE(QFile::permissions(g.path("old.wav")), kept);
    QCOMPARE(QFile::permissions(g.path("old.kvd")), kept);
}

void SaveLoadTest::load_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("remove");     // file of the pair taken away first
    QTest::addColumn<QString>("title");      // message shown, "" for none
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("loads");
    const QString missing = "file is missing. The KVD and WAV files must reside in the same folder.  Please check "
                            "and try again.";
    QTest::newRow("the .wav of a pair") << "pair.wav" << "" << "" << "" << true;
    QTest::newRow("the .kvd of a pair") << "pair.kvd" << "" << "" << "" << true;
    QTest::newRow("upper-case extension") << "pair.KVD" << "" << "" << "" << true;
    QTest::newRow("wrong extension") << "pair.txt" << "" << "File selection"
                                     << "You must select a .KVD or .WAV file." << false;
    QTest::newRow("missing .kvd") << "pair.wav" << "pair.kvd" << "File No Found" << "The KVD " + missing << false;
    QTest::newRow("missing .wav") << "pair.kvd" << "pair.wav" << "File No Found" << "The WAV " + missing << false;
    QTest::newRow("not a sound file") << "bad.kvd" << "" << "Kelvane 3"
                                      << "The WAV file could not be loaded for the following reason(s): \n"
                                      << false;
    QTest::newRow("five characters") << "a.wav" << "" << "" << "" << false;
    QTest::newRow("cancelled") << "" << "" << "" << "" << false;
}

void SaveLoadTest::load()
{
    QFETCH(QString, chosen);
    QFETCH(QString, remove);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(bool, loads);
    Fixture f;
    kvtest::writeSilence(f.path("pair.wav"), 1500);
    kvtest::writeDataFile(f.path("pair.kvd"), kvtest::evenRecords(1500));
    QFile bad(f.path("bad.wav"));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write("not a RIFF file at all");
    bad.close();
    kvtest::writeDataFile(f.path("bad.kvd"), {});
    if (!remove.isEmpty())
        QFile::remove(f.path(remove));

    if (chosen == "a.wav")
        f.dialogs.fileAnswers.push_back(QString("a.wav"));
    else if (!chosen.isEmpty())
        f.dialogs.fileAnswers.push_back(f.path(chosen));
    f.player->cmdLoadKVFile_Click();

    QCOMPARE(f.dialogs.files.size(), size_t(1));
    QCOMPARE(f.dialogs.files[0].filter, QString("WAV file (*.wav*)|*.wav"));
    QCOMPARE(f.dialogs.files[0].title, QString("Load Kelvane File"));
    if (title.isEmpty()) {
        QVERIFY(f.dialogs.messages.empty());
    } else {
        QCOMPARE(f.dialogs.messages.size(), size_t(1));
        QCOMPARE(f.dialogs.messages[0].title, title);
        QVERIFY2(f.dialogs.messages[0].text.startsWith(text), qPrintable(f.dialogs.messages[0].text));
        if (title == "File selection")
            QCOMPARE(f.dialogs.messages[0].icon, MsgIcon::Information);
        if (title == "File No Found")
            QCOMPARE(f.dialogs.messages[0].icon, MsgIcon::Exclamation);
    }
    if (loads) {
        QCOMPARE(f.loaded.text(), QString("pair"));
        QCOMPARE(f.s.Data_File_Name, f.path("pair.kvd"));
        QCOMPARE(f.slider.maximum(), 1500);
        QCOMPARE(f.mm.mode(), int(SoundControl::ModeStopped));
        DataRecord r;
        QVERIFY(f.player->Play_File.readRecord(2, r));
        QCOMPARE(r.Rec_Reading, 1000);
        QVERIFY(!f.player->Play_File.isWritable());
        QVERIFY(f.rec->Data_File.isWritable());  // the take's own file is untouched
    } else {
        QCOMPARE(f.loaded.text(), QString("No file loaded"));
        // Only a choice that reached the pair check closes the previous sound.
        const bool closed = !remove.isEmpty() || chosen.startsWith("bad");
        QCOMPARE(f.mm.mode(), int(closed ? SoundControl::ModeNotOpen : SoundControl::ModeStopped));
    }
}

// A pair copied from a disk that ignores case keeps its upper-case extensions; a file
// whose base name differs in case is not a partner.
void SaveLoadTest::loadPartnerInAnotherCase_data()
{
    QTest::addColumn<QString>("wav");
    QTest::addColumn<QString>("kvd");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<bool>("loads");
    QTest::newRow("UP.WAV chosen, UP.KVD beside") << "UP.WAV" << "UP.KVD" << "UP.WAV" << true;
    QTest::newRow("UP.KVD chosen, UP.WAV beside") << "UP.WAV" << "UP.KVD" << "UP.KVD" << true;
    QTest::newRow("mixed cases") << "Mix.Wav" << "Mix.kVd" << "Mix.kVd" << true;
    QTest::newRow("base name in another case") << "up.wav" << "UP.kvd" << "UP.kvd" << false;
}

void SaveLoadTest::loadPartnerInAnotherCase()
{
    QFETCH(QString, wav);
    QFETCH(QString, kvd);
    QFETCH(QString, chosen);
    QFETCH(bool, loads);
    Fixture f;
    QDir(f.dir.path()).mkdir("copied");
    kvtest::writeSilence(f.path("copied/" + wav), 900);
    kvtest::writeDataFile(f.path("copied/" + kvd), kvtest::evenRecords(900));
    f.dialogs.fileAnswers.push_back(f.path("copied/" + chosen));
    f.player->cmdLoadKVFile_Click();
    if (!loads) {
        QCOMPARE(f.dialogs.messages.size(), size_t(1));
        QCOMPARE(f.dialogs.messages[0].title, QString("File No Found"));
        return;
    }
    QVERIFY(f.dialogs.messages.empty());
    QCOMPARE(f.slider.maximum(), 900);
    QCOMPARE(f.s.Data_File_Name, f.path("copied/" + kvd));
    QCOMPARE(f.rec->session().loadedPair().wav, f.path("copied/" + wav));
    DataRecord r;
    QVERIFY(f.player->Play_File.readRecord(46, r));
    QCOMPARE(r.Rec_Time, 44 * 20);
}

// A failed Load has closed the pair loaded before (and stopped it if it played): the
// window, the state and the buttons say that nothing is loaded, nothing plays or starts
// again by itself, and the next good Load works.
void SaveLoadTest::failedLoadNamesWhatIsLoaded_data()
{
    QTest::addColumn<QString>("fault");     // what is wrong with the pair chosen
    QTest::addColumn<QString>("before");    // "nothing", "loaded" or "playing" (with Repeat)
    QTest::addColumn<QString>("title");
    for (const char* before : {"nothing", "loaded", "playing"}) {
        QTest::addRow("missing .wav, %s before", before) << "wav" << before << "File No Found";
        QTest::addRow("missing .kvd, %s before", before) << "kvd" << before << "File No Found";
        QTest::addRow("bad .wav, %s before", before) << "bad" << before << "Kelvane 3";
    }
}

void SaveLoadTest::failedLoadNamesWhatIsLoaded()
{
    QFETCH(QString, fault);
    QFETCH(QString, before);
    QFETCH(QString, title);
    Fixture f;
    QObject::connect(&f.mm, &SoundControl::PlayClick, [&](bool&) { f.player->Play_Pressed(); });
    QObject::connect(&f.mm, &SoundControl::PlayCompleted, [&](int e) { f.player->Playback_Started(e); });
    QObject::connect(&f.mm, &SoundControl::StopClick, [&](bool&) { f.player->Stop_Pressed(); });
    QObject::connect(&f.mm, &SoundControl::StopCompleted, [&](int) { f.player->Stopped(); });
    QObject::connect(&f.mm, &SoundControl::StatusUpdate, [&] { f.player->Status_Update(); });
    RecordingSession& session = f.rec->session();
    kvtest::writeSilence(f.path("prev.wav"), 400);
    kvtest::writeDataFile(f.path("prev.kvd"), kvtest::evenRecords(400));
    kvtest::writeSilence(f.path("pair.wav"), 1500);
    kvtest::writeDataFile(f.path("pair.kvd"), kvtest::evenRecords(1500));
    kvtest::writeDataFile(f.path("chosen.kvd"), kvtest::evenRecords(1500));
    if (fault == "bad") {
        QFile bad(f.path("chosen.wav"));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write("not a RIFF file at all");
    } else if (fault == "kvd") {
        kvtest::writeSilence(f.path("chosen.wav"), 1500);
        QFile::remove(f.path("chosen.kvd"));
    }
    if (before != "nothing") {
        f.dialogs.fileAnswers.push_back(f.path("prev.wav"));
        f.player->cmdLoadKVFile_Click();
        QCOMPARE(f.loaded.text(), QString("prev"));
        QCOMPARE(session.loadedPair().kvd, f.path("prev.kvd"));
    }
    if (before != "nothing") {
        // The loaded pair's length shows (00:00 for the 400 ms sound: a longer one).
        kvtest::writeSilence(f.path("prev.wav"), 65000);
        f.dialogs.fileAnswers.push_back(f.path("prev.wav"));
        f.player->cmdLoadKVFile_Click();
        f.player->Status_Update();
        QCOMPARE(f.wavTime.text(), Format_Play_Time(65000));
    }
    if (before == "playing") {
        f.repeat.setChecked(true);
        f.mm.pressPlay();
        QVERIFY(f.s.Playback_Mode());
        QVERIFY(f.s.Repeat_Play);
        QTest::qWait(50);
    }

    f.dialogs.fileAnswers.push_back(f.path(fault == "kvd" ? "chosen.wav" : "chosen.kvd"));
    f.player->cmdLoadKVFile_Click();
    QCOMPARE(f.dialogs.messages.size(), size_t(1));
    QCOMPARE(f.dialogs.messages[0].title, title);

    auto nothingLoaded = [&] {
        QCOMPARE(f.loaded.text(), QString("No file loaded"));
        QVERIFY(f.s.Data_File_Name.isEmpty());
        QVERIFY(session.loadedPair().kvd.isEmpty());
        QVERIFY(session.currentPair().wav.isEmpty());
        QVERIFY(session.phase() != RecordingSession::Phase::Playing);
        QVERIFY(!f.player->Play_File.isOpen());
        QCOMPARE(f.mm.mode(), int(SoundControl::ModeNotOpen));
        QCOMPARE(f.slider.maximum(), 0);
        QVERIFY(!f.s.Playback_Mode());
        QVERIFY(!f.s.Repeat_Play);
        QVERIFY(!f.player->Due_Timer_Armed());
        QVERIFY(!f.mm.stopEnabled());
        // No length of the pair that was closed stays in view.
        QCOMPARE(f.wavTime.text(), Format_Play_Time(0));
    };
    nothingLoaded();
    // The sound control's updates come and go: nothing starts again by itself.
    QTest::qWait(450);
    nothingLoaded();
    QVERIFY(f.rec->Data_File.isWritable());  // the take's own file is untouched

    // The next Load of a good pair loads it.
    f.dialogs.fileAnswers.push_back(f.path("pair.wav"));
    f.player->cmdLoadKVFile_Click();
    QCOMPARE(f.dialogs.messages.size(), size_t(1));
    QCOMPARE(f.loaded.text(), QString("pair"));
    QCOMPARE(f.s.Data_File_Name, f.path("pair.kvd"));
    QCOMPARE(session.loadedPair().kvd, f.path("pair.kvd"));
    QCOMPARE(f.mm.mode(), int(SoundControl::ModeStopped));
}

QTEST_MAIN(SaveLoadTest)
#include "save_load_test.moc"
