// What the user may do while the program is busy with a pair or a take, end to end: the
// simulated instrument on a pseudo-terminal, sound on a private PulseAudio server, real
// files in a temporary program folder, the window's own event loop.
// - While a pair plays, rests or a take records: Load, a click on the session overview,
//   About (a modal dialog: the sound, the feeder and the recorder go on under it).
// - While a Save As runs (the moment its journal says the new files are whole), with its
//   file box open, and in the Save As that Exit asks for: Exit, a termination signal,
//   About. The program ends or lives on as asked, the pair on disk is the old one or the
//   new one whole, and a take that was not saved is offered at the next start.
// Every row ends with: no splash, every file written at most once (the ones an ending
// writes, exactly once), no reading lost or doubled against what the simulator sent,
// and the sound buttons, Save As, the mode text and the meter agreeing with the state.

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <csignal>
#include <map>
#include <memory>
#include <sys/inotify.h>
#include <unistd.h>

#include "link/LinkState.h"
#include "link_sim.h"
#include "overview/OverviewPainter.h"
#include "overview/OverviewWidget.h"
#include "overview/OverviewWindow.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/QtCommControl.h"
#include "platform/QuitSignals.h"
#include "platform/SoundControl.h"
#include "platform/WavFile.h"
#include "recording/DataFile.h"
#include "recording/PairReplace.h"
#include "recording/PlayPosition.h"
#include "recording/RecordingSession.h"
#include "recording/SessionPlayer.h"
#include "recording/SessionRecorder.h"
#include "recording/TakeRecovery.h"
#include "recording/recording_test_util.h"
#include "settings/SessionFile.h"
#include "shell/frmMain.h"
#include "shell/frmRA3Splash.h"
#include "support/LoopDriver.h"
#include "upgrade/frmAbout.h"

using namespace kv;
using kvtest::SimProcess;

namespace {

// The instrument's readings rise from 20000; the pairs' readings are far below them, so a
// reading tells where it came from.
const QStringList kSimArgs{"--scenario", "ramp", "--value", "20000", "--rate", "50"};
constexpr int kPairMs = 6000;
constexpr int kPairA = 7000;  // first reading of pair "a"
constexpr int kPairB = 9000;  // first reading of pair "b"
constexpr int kPairRecords = kPairMs / 20;

bool FromPair(int32_t reading, int first) { return reading >= first && reading < first + kPairRecords; }
bool Live(int32_t reading) { return reading >= 20000; }

// Writes of each file of a folder, as the kernel reports them: a file closed after
// writing, or another file renamed onto it. The temporary files a whole-file write or a
// Save As goes through ("#<number>" and ".<name>.kvsave-...") are not counted: their names
// come back as inode numbers do, and a save's hidden file is made before it is filled.
class FileWrites {
public:
    explicit FileWrites(const QString& folder)
    {
        fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ >= 0)
            inotify_add_watch(fd_, QFile::encodeName(folder).constData(), IN_CLOSE_WRITE | IN_MOVED_TO);
    }
    ~FileWrites()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool ok() const { return fd_ >= 0; }
    const std::map<QString, int>& counts()
    {
        alignas(inotify_event) char buf[8192];
        for (;;) {
            const ssize_t n = ::read(fd_, buf, sizeof buf);
            if (n <= 0)
                break;
            for (char* p = buf; p < buf + n;) {
                auto* e = reinterpret_cast<inotify_event*>(p);
                const QString name = e->len > 0 ? QFile::decodeName(e->name) : QString();
                if (!name.isEmpty() && !name.startsWith(QLatin1Char('#')) && !name.contains(QLatin1String(".kvsave")))
                    ++counts_[name];
                p += sizeof(inotify_event) + e->len;
            }
        }
        return counts_;
    }
    int of(const QString& name) { return counts().count(name) ? counts().at(name) : 0; }
    QString twice()
    {
        QStringList out;
        for (const auto& [name, n] : counts())
            if (n > 1)
                out << QStringLiteral("%1 x%2").arg(name).arg(n);
        return out.join(QStringLiteral(", "));
    }
    QString all()
    {
        QStringList out;
        for (const auto& [name, n] : counts())
            out << QStringLiteral("%1 x%2").arg(name).arg(n);
        return out.join(QStringLiteral(", "));
    }

private:
    int fd_ = -1;
    std::map<QString, int> counts_;
};

// Scripted answers, except that a file box can be a real modal dialog with its own event
// loop, as the user's file box is: `duringFileBox` runs while it is open; the box is then
// accepted (the scripted answer) unless something closed it as cancelled.
class ModalFileDialogs : public ScriptedDialogs {
public:
    std::function<void()> duringFileBox;
    int fileBoxesOpened = 0;

    std::optional<QString> chooseFile(const FileRequest& request) override
    {
        if (!duringFileBox)
            return ScriptedDialogs::chooseFile(request);
        ++fileBoxesOpened;
        QDialog box;
        box.setObjectName(QStringLiteral("testFileBox"));
        QTimer::singleShot(300, &box, [this] { duringFileBox(); });
        QTimer::singleShot(1500, &box, [&box] { box.accept(); });
        const bool accepted = box.exec() == QDialog::Accepted;
        const std::optional<QString> answer = ScriptedDialogs::chooseFile(request);
        return accepted ? answer : std::nullopt;
    }
};

std::vector<DataRecord> PairRecords(int first)
{
    std::vector<DataRecord> out;
    for (int i = 0; i < kPairRecords; ++i)
        out.push_back({first + i, 20 * i, kRecordType});
    return out;
}

std::vector<DataRecord> ReadRecords(const QString& path)
{
    const QByteArray b = kvtest::readAll(path);
    std::vector<DataRecord> out;
    for (int at = kRecordLength; at + kRecordLength <= b.size(); at += kRecordLength)
        out.push_back(DecodeRecord(b.constData() + at));
    return out;
}

// The records are a run of what the simulator sent, in order, none missing or doubled.
QString CheckAgainstSent(const std::vector<DataRecord>& recs, const QList<int>& sent)
{
    if (recs.empty())
        return QStringLiteral("no records");
    const int first = sent.indexOf(recs[0].Rec_Reading);
    if (first < 0)
        return QStringLiteral("the first record (%1) is not among the %2 frames sent").arg(recs[0].Rec_Reading).arg(sent.size());
    if (first + int(recs.size()) > sent.size())
        return QStringLiteral("%1 records from frame %2, but %3 frames sent").arg(recs.size()).arg(first).arg(sent.size());
    for (size_t i = 0; i < recs.size(); ++i)
        if (recs[i].Rec_Reading != sent[first + int(i)])
            return QStringLiteral("record %1 is %2, frame sent %3").arg(i + 1).arg(recs[i].Rec_Reading).arg(sent[first + int(i)]);
    return {};
}

QByteArray WavSamples(const QString& path)
{
    WavInfo info;
    QString err;
    if (!readWavFile(path, info, err))
        return {};
    return kvtest::readAll(path).mid(int(info.dataOffset), int(info.dataSize));
}

struct App {
    QTemporaryDir dir;
    SimProcess sim{dir.path()};
    SystemClock clock;
    ModalFileDialogs dialogs;
    std::unique_ptr<QtCommControl> comm;
    std::unique_ptr<frmMain> w;
    std::unique_ptr<QuitSignals> quitSignals = std::make_unique<QuitSignals>();
    bool ended = false;
    // Every record the player fed, with the pair shown then.
    struct Fed {
        int32_t reading;
        QString shown;
    };
    std::vector<Fed> fed;

    ~App() { closeWindow(); }

    QString path(const QString& name) const { return dir.filePath(name); }

    bool setUp()
    {
        if (!sim.start(kSimArgs) || !sim.mapAsPort(1) || !kvtest::PrepareProgramFolder(dir.path()))
            return false;
        return openWindow();
    }

    // The window on the program folder, loaded and running its loop, the port open.
    bool openWindow()
    {
        ended = false;
        comm = std::make_unique<QtCommControl>(dir.path());
        w = std::make_unique<frmMain>(Services{clock, dialogs, *comm, dir.path()});
        w->programEnded = [this] { ended = true; };
        QObject::connect(quitSignals.get(), &QuitSignals::quitRequested, w.get(),
                         [this](int sig) { w->Signal_Quit(sig); });
        kvtest::WindowPeer::player(*w)->fed = [this](int32_t, const DataRecord& rec, int32_t) {
            fed.push_back({rec.Rec_Reading, kvtest::Child<QLabel>(*w, "lblLoadedFile")->text()});
        };
        QElapsedTimer t;
        t.start();
        if (!kvtest::Load(*w))
            return false;
        qInfo("load %.1f s", t.elapsed() / 1000.0);
        w->show();
        w->Form_Activate();
        return w->State().Comm_Port == 1 && comm->isOpen()
            && runUntil([this] { return kvtest::WindowPeer::link(*w)->streamed() && Live(w->State().Reading); }, 5.0);
    }

    void closeWindow()
    {
        if (!w)
            return;
        if (!ended)
            w->Close_Files();  // the sound devices are let go of before the window goes
        w.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        comm.reset();
    }

    bool runUntil(const std::function<bool()>& done, double seconds) { return kvtest::RunEventsUntil(done, seconds); }
    void run(double seconds) { kvtest::RunEventsUntil({}, seconds); }

    SoundControl* mm() const { return kvtest::Child<kv::SoundControl>(*w, "MMControl1"); }
    RecordingSession& session() const { return *kvtest::WindowPeer::session(*w); }

    bool writePair(const QString& base, int first)
    {
        return kvtest::writeSilence(path(base + ".wav"), kPairMs)
            && kvtest::writeDataFile(path(base + ".kvd"), PairRecords(first));
    }
    bool load(const QString& chosen)
    {
        const size_t shown = dialogs.messages.size();
        dialogs.fileAnswers.push_back(chosen);
        kvtest::Child<QPushButton>(*w, "cmdLoadKVFile")->click();
        return dialogs.messages.size() == shown;
    }
    // Records for `seconds` and stops: an unsaved take.
    bool record(double seconds)
    {
        mm()->pressRecord();
        if (!session().recording())
            return false;
        const int32_t at = w->State().Record_Count;
        if (!runUntil([&] { return w->State().Record_Count >= at + int(seconds * 50 * 0.8); }, seconds * 3))
            return false;
        mm()->pressStop();
        return session().phase() == RecordingSession::Phase::TakeUnsaved;
    }

    int splashesShown() const
    {
        int n = 0;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (qobject_cast<frmRA3Splash*>(top) && top->isVisible())
                ++n;
        return n;
    }
    QDialog* openAbout() const
    {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<frmAbout*>(top); d && d->isVisible())
                return d;
        return nullptr;
    }

    // Sound buttons, Save As, the mode text and the meter against the recording state;
    // empty when they agree.
    QString disagreement(int pairFirst = 0) const
    {
        const RecordingSession::Phase p = session().phase();
        const bool playing = p == RecordingSession::Phase::Playing;
        const bool recording = p == RecordingSession::Phase::Recording;
        const QString mode = kvtest::Child<QLabel>(*w, "lblMode")->isVisibleTo(w.get()) ? kvtest::Child<QLabel>(*w, "lblMode")->text() : QString();
        const QString at = QStringLiteral(" [%1; play %2 stop %3 record %4 save as %5; device %6; mode \"%7\" (\"%9\" %10); "
                                          "reading %8]")
                               .arg(QLatin1String(PhaseName(p)))
                               .arg(mm()->playEnabled())
                               .arg(mm()->stopEnabled())
                               .arg(mm()->recordEnabled())
                               .arg(kvtest::Child<QPushButton>(*w, "cmdSaveAs")->isEnabled())
                               .arg(mm()->mode())
                               .arg(mode)
                               .arg(w->State().Reading)
                               .arg(kvtest::Child<QLabel>(*w, "lblMode")->text())
                               .arg(kvtest::Child<QLabel>(*w, "lblMode")->isVisibleTo(w.get()));
        if (mm()->playEnabled() != (!playing && !recording) || mm()->stopEnabled() != (playing || recording)
                || mm()->recordEnabled() != !playing)
            return QStringLiteral("sound buttons") + at;
        if ((mm()->mode() == SoundControl::ModePlaying) != playing
                || (mm()->mode() == SoundControl::ModeRecording) != recording)
            return QStringLiteral("sound device") + at;
        if (w->State().Playback_Mode() != playing || w->State().Recording() != recording)
            return QStringLiteral("playback or recording flag") + at;
        if (kvtest::WindowPeer::player(*w)->Due_Timer_Armed() != playing)
            return QStringLiteral("playback feeder") + at;
        if (recording && kvtest::Child<QPushButton>(*w, "cmdSaveAs")->isEnabled())
            return QStringLiteral("Save As during a recording") + at;
        if (session().takeUnsaved() && !recording && !kvtest::Child<QPushButton>(*w, "cmdSaveAs")->isEnabled())
            return QStringLiteral("Save As not offered for an unsaved take") + at;
        if (playing != (mode == QLatin1String("playback")) || recording != (mode == QLatin1String("record")))
            return QStringLiteral("mode text") + at;
        if (playing && pairFirst && !FromPair(w->State().Reading, pairFirst))
            return QStringLiteral("meter not on the pair's readings") + at;
        if (!playing && !Live(w->State().Reading))
            return QStringLiteral("meter not on the instrument's readings") + at;
        return {};
    }
    // The meter has shown a few readings since now (the ones of the state there is).
    bool meterMoves()
    {
        const int32_t from = w->State().Reading;
        return runUntil([&] { return w->State().Reading != from; }, 2.0)
            && runUntil([&] { return w->State().Reading != from + 1 && w->State().Reading != from; }, 2.0);
    }
};

// The playback feeder's records each came from the pair shown when it was fed.
QString MixedRecords(const std::vector<App::Fed>& fed, int* fromA, int* fromB)
{
    *fromA = *fromB = 0;
    for (const App::Fed& f : fed) {
        const bool a = FromPair(f.reading, kPairA);
        const bool b = FromPair(f.reading, kPairB);
        *fromA += a;
        *fromB += b;
        if ((f.shown == QLatin1String("a") && !a) || (f.shown == QLatin1String("b") && !b) || (!a && !b))
            return QStringLiteral("record %1 fed while \"%2\" was shown").arg(f.reading).arg(f.shown);
    }
    return {};
}

// Records fed of one pair are its records in order, each once.
QString FedInOrder(const std::vector<App::Fed>& fed, int first)
{
    int last = -1;
    for (const App::Fed& f : fed) {
        if (!FromPair(f.reading, first))
            continue;
        if (last >= 0 && f.reading <= last)
            return QStringLiteral("record %1 fed after %2").arg(f.reading).arg(last);
        last = f.reading;
    }
    return {};
}

// Where on the overview's picture a time is.
QPoint PointAt(OverviewWidget* w, int64_t ms)
{
    const QRect plot = w->plotRect();
    return QPoint(plot.left() + int(OverviewXOf(w->series(), w->view(), double(ms))), plot.center().y());
}

}  // namespace

class ReentrancyE2ETest : public QObject {
    Q_OBJECT
private slots:
    void userActsDuringPlaybackOrRecording_data();
    void userActsDuringPlaybackOrRecording();
    void userActsDuringASaveAs_data();
    void userActsDuringASaveAs();
};

void ReentrancyE2ETest::userActsDuringPlaybackOrRecording_data()
{
    QTest::addColumn<QString>("during");  // "playing", "stopped" (a pair loaded), "recording"
    QTest::addColumn<QString>("act");     // "load", "overview click", "about"
    QTest::newRow("load while a pair plays") << "playing" << "load";
    QTest::newRow("overview click on a stopped pair") << "stopped" << "overview click";
    QTest::newRow("overview click while a pair plays") << "playing" << "overview click";
    QTest::newRow("about while a pair plays") << "playing" << "about";
    QTest::newRow("about while recording") << "recording" << "about";
}

void ReentrancyE2ETest::userActsDuringPlaybackOrRecording()
{
    QFETCH(QString, during);
    QFETCH(QString, act);
    App a;
    QVERIFY(a.setUp());
    QVERIFY(a.writePair("a", kPairA) && a.writePair("b", kPairB));
    QVERIFY(a.load(a.path("a.kvd")));
    QCOMPARE(kvtest::Child<QLabel>(*a.w, "lblLoadedFile")->text(), QString("a"));
    QVERIFY2(a.disagreement().isEmpty(), qPrintable(a.disagreement()));

    int32_t recordsAtStart = 0;
    if (during == QLatin1String("playing")) {
        a.mm()->pressPlay();
        QVERIFY(a.runUntil([&] { return a.fed.size() >= 25; }, 3.0));  // half a second in
        QVERIFY2(a.disagreement(kPairA).isEmpty(), qPrintable(a.disagreement(kPairA)));
    } else if (during == QLatin1String("recording")) {
        a.mm()->pressRecord();
        QVERIFY(a.runUntil([&] { return a.w->State().Record_Count >= 50; }, 3.0));
        QVERIFY2(a.disagreement().isEmpty(), qPrintable(a.disagreement()));
        recordsAtStart = a.w->State().Record_Count;
    }
    FileWrites writes(a.dir.path());
    QVERIFY(writes.ok());
    const int splashes = a.splashesShown();
    QCOMPARE(splashes, 0);
    QElapsedTimer started;
    started.start();

    if (act == QLatin1String("load")) {
        const size_t fedBefore = a.fed.size();
        QVERIFY(a.load(a.path("b.wav")));
        // The pair that played stopped as Stop stops it; the one chosen is loaded and
        // shown, at its start, nothing playing.
        QCOMPARE(kvtest::Child<QLabel>(*a.w, "lblLoadedFile")->text(), QString("b"));
        QCOMPARE(a.session().loadedPair().kvd, a.path("b.kvd"));
        QCOMPARE(a.session().phase(), RecordingSession::Phase::Idle);
        QCOMPARE(a.w->State().Data_File_Name, a.path("b.kvd"));
        const size_t fedAfterLoad = a.fed.size();
        a.run(0.5);
        QCOMPARE(a.fed.size(), fedAfterLoad);  // nothing of either pair is fed on
        QVERIFY2(a.disagreement().isEmpty(), qPrintable(a.disagreement()));
        // Play plays the new pair from its start, only its records.
        a.mm()->pressPlay();
        QVERIFY(a.runUntil([&] { return a.fed.size() >= fedAfterLoad + 50; }, 4.0));
        QVERIFY2(a.disagreement(kPairB).isEmpty(), qPrintable(a.disagreement(kPairB)));
        QCOMPARE(a.fed[fedAfterLoad].reading, kPairB);
        int fromA = 0, fromB = 0;
        const QString mixed = MixedRecords(a.fed, &fromA, &fromB);
        QVERIFY2(mixed.isEmpty(), qPrintable(mixed));
        QVERIFY(FedInOrder(a.fed, kPairA).isEmpty() && FedInOrder(a.fed, kPairB).isEmpty());
        a.mm()->pressStop();
        qInfo("fed %d records of \"a\" (%d before Load), then %d of \"b\" from its first; none mixed", fromA,
              int(fedBefore), fromB);
    } else if (act == QLatin1String("overview click")) {
        kvtest::Child<QAction>(*a.w, "mnuViewOverview")->trigger();
        OverviewWindow* o = kvtest::Find<kv::OverviewWindow>(*a.w, "frmOverview");
        QVERIFY(o && QTest::qWaitForWindowExposed(o));
        o->Refresh();
        OverviewWidget* view = o->picOverview;
        QCOMPARE(int(view->series().size()), kPairRecords);
        const bool playing = during == QLatin1String("playing");
        const int64_t target = 4000;
        const size_t fedBefore = a.fed.size();
        QTest::mouseClick(view, Qt::LeftButton, {}, PointAt(view, target));
        const int64_t ms = kvtest::WindowPeer::playPosition(*a.w)->ms();
        QVERIFY2(qAbs(ms - target) <= view->view().msPerColumn + (playing ? 300 : 0), qPrintable(QString::number(ms)));
        // A stopped pair only moves: no sound, Stop grey, the meter on the instrument; a
        // pair that plays plays on from there, the meter on its readings.
        a.run(0.6);
        QCOMPARE(a.session().playing(), playing);
        QVERIFY2(a.disagreement(kPairA).isEmpty(), qPrintable(a.disagreement(kPairA)));
        if (playing) {
            QVERIFY(a.fed.size() > fedBefore);
            QVERIFY2(a.fed[fedBefore].reading >= kPairA + target / 20 - 1
                         && a.fed[fedBefore].reading < kPairA + target / 20 + 15,
                     qPrintable(QString::number(a.fed[fedBefore].reading)));
            QVERIFY(a.mm()->position() > target);
        } else {
            QCOMPARE(a.fed.size(), fedBefore);
            QCOMPARE(a.mm()->position(), ms);
            QCOMPARE(kvtest::Child<QSlider>(*a.w, "Slider1")->value(), int(ms));
            QVERIFY(a.meterMoves());  // the instrument's readings, live
        }
        o->Refresh();
        QVERIFY2(qAbs(view->cursorMs() - a.mm()->position()) <= (playing ? 250 : 0),
                 qPrintable(QString::number(view->cursorMs())));
        int fromA = 0, fromB = 0;
        QVERIFY(MixedRecords(a.fed, &fromA, &fromB).isEmpty());
        qInfo("clicked at %lld ms, position %lld ms; %d records fed", qint64(target), qint64(ms), fromA);
        if (playing)
            a.mm()->pressStop();
    } else if (act == QLatin1String("about")) {
        // About stays open 2 s, a modal dialog with its own event loop.
        const size_t fedBefore = a.fed.size();
        const int32_t countBefore = a.w->State().Record_Count;
        const int64_t positionBefore = a.mm()->position();
        size_t fedWhileOpen = 0;
        int32_t countWhileOpen = 0;
        int64_t positionWhileOpen = 0;
        QString stateWhileOpen;
        bool shown = false;
        QTimer::singleShot(2000, a.w.get(), [&] {
            if (QDialog* d = a.openAbout()) {
                shown = true;
                fedWhileOpen = a.fed.size() - fedBefore;
                countWhileOpen = a.w->State().Record_Count - countBefore;
                positionWhileOpen = a.mm()->position() - positionBefore;
                stateWhileOpen = a.disagreement(kPairA);
                d->accept();
            }
        });
        kvtest::Child<QAction>(*a.w, "mnuhelpAbout")->trigger();
        QVERIFY(shown);
        QVERIFY2(stateWhileOpen.isEmpty(), qPrintable(stateWhileOpen));
        QVERIFY2(positionWhileOpen >= 1500, qPrintable(QString::number(positionWhileOpen)));
        if (during == QLatin1String("playing")) {
            // The pair went on playing under About, its records fed in step.
            QVERIFY2(fedWhileOpen >= 75 && fedWhileOpen <= 110, qPrintable(QString::number(fedWhileOpen)));
            QVERIFY(FedInOrder(a.fed, kPairA).isEmpty());
            QVERIFY2(a.disagreement(kPairA).isEmpty(), qPrintable(a.disagreement(kPairA)));
            a.mm()->pressStop();
            qInfo("About open 2 s while playing: %d records fed, the sound %lld ms on", int(fedWhileOpen),
                  qint64(positionWhileOpen));
        } else {
            // The recording went on under About: readings kept arriving in the data file.
            QVERIFY2(countWhileOpen >= 80 && countWhileOpen <= 110, qPrintable(QString::number(countWhileOpen)));
            a.run(0.5);
            QVERIFY2(a.disagreement().isEmpty(), qPrintable(a.disagreement()));
            const int32_t written = a.w->State().Record_Count;
            a.mm()->pressStop();
            const std::vector<DataRecord> recs = ReadRecords(a.w->State().Tmp_File);
            QVERIFY2(qAbs(int(recs.size()) - written) <= 1, qPrintable(QStringLiteral("%1 records, count %2").arg(recs.size()).arg(written)));
            // (The simulator logs a frame once it has sent it: the last may be logged a moment later.)
            QString mismatch;
            a.runUntil([&] { return (mismatch = CheckAgainstSent(recs, a.sim.sent())).isEmpty(); }, 2.0);
            QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
            for (size_t i = 1; i < recs.size(); ++i)
                QVERIFY2(recs[i].Rec_Time >= recs[i - 1].Rec_Time, qPrintable(QString::number(i)));
            qInfo("About open 2 s while recording: %d readings written meanwhile; the take's %d records are the "
                  "simulator's frames in order, none lost or doubled (%d before About)",
                  countWhileOpen, int(recs.size()), recordsAtStart);
        }
    }

    // The end of every row: the state there is, shown as it is.
    a.run(0.3);
    QVERIFY(!a.ended);
    QCOMPARE(a.splashesShown(), 0);
    QVERIFY2(a.disagreement().isEmpty(), qPrintable(a.disagreement()));
    QVERIFY(a.meterMoves());
    QVERIFY2(writes.twice().isEmpty(), qPrintable(writes.twice()));
    qInfo("row took %.1f s; files written: %s", started.elapsed() / 1000.0, qPrintable(writes.all()));
}

void ReentrancyE2ETest::userActsDuringASaveAs_data()
{
    QTest::addColumn<QString>("moment");  // "saving", "file box", "exit's save"
    QTest::addColumn<QString>("act");     // "exit", "SIGTERM", "about"
    QTest::newRow("exit while the save runs") << "saving" << "exit";
    QTest::newRow("SIGTERM while the save runs") << "saving" << "SIGTERM";
    QTest::newRow("about while the save runs") << "saving" << "about";
    QTest::newRow("SIGTERM with the Save As box open") << "file box" << "SIGTERM";
    QTest::newRow("SIGTERM in the Save As that Exit asks for") << "exit's save" << "SIGTERM";
}

void ReentrancyE2ETest::userActsDuringASaveAs()
{
    QFETCH(QString, moment);
    QFETCH(QString, act);
    App a;
    QVERIFY(a.setUp());
    // The take is saved over an older pair of the same name.
    const QString wav = a.path("session.wav");
    const QString kvd = a.path("session.kvd");
    QVERIFY(a.writePair("session", kPairA));
    const QByteArray oldWav = kvtest::readAll(wav);
    const QByteArray oldKvd = kvtest::readAll(kvd);
    QVERIFY(a.record(1.0));
    const QByteArray takeKvd = kvtest::readAll(a.w->State().Tmp_File);
    const QByteArray takeSamples = WavSamples(a.path("tmp_record.wav"));
    const int takeRecords = int(ReadRecords(a.w->State().Tmp_File).size());
    QVERIFY(!takeSamples.isEmpty() && takeRecords >= 40);
    {
        const std::vector<DataRecord> recs = ReadRecords(a.w->State().Tmp_File);
        QString mismatch;
        a.runUntil([&] { return (mismatch = CheckAgainstSent(recs, a.sim.sent())).isEmpty(); }, 2.0);
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    }
    QVERIFY2(a.disagreement().isEmpty(), qPrintable(a.disagreement()));
    const QString cfgName = QFileInfo(Session_File_Path(a.dir.path())).fileName();
    FileWrites writes(a.dir.path());
    QVERIFY(writes.ok());
    QElapsedTimer started;
    started.start();

    bool aboutShown = false;
    int32_t readingsUnderAbout = 0;
    auto closeAboutLater = [&] {
        const int32_t from = a.w->State().Reading;
        QTimer::singleShot(1500, a.w.get(), [&a, &aboutShown, &readingsUnderAbout, from] {
            if (QDialog* d = a.openAbout()) {
                aboutShown = true;
                readingsUnderAbout = a.w->State().Reading - from;
                d->accept();
            }
        });
    };
    auto doAct = [&] {
        if (act == QLatin1String("exit")) {
            QMetaObject::invokeMethod(kvtest::Child<QPushButton>(*a.w, "cmdExit"), &QPushButton::click, Qt::QueuedConnection);
        } else if (act == QLatin1String("SIGTERM")) {
            ::raise(SIGTERM);
        } else {
            closeAboutLater();
            QMetaObject::invokeMethod(kvtest::Child<QAction>(*a.w, "mnuhelpAbout"), &QAction::trigger, Qt::QueuedConnection);
        }
    };
    int stepActedAt = 0;
    if (moment == QLatin1String("saving")) {
        // The act comes as the journal says the new files are whole (the user's click and
        // the signal wait in the event loop until the save has returned).
        kvtest::WindowPeer::recorder(*a.w)->afterSaveStep = [&](int step) {
            if (step == 3 && !stepActedAt) {
                stepActedAt = step;
                QVERIFY(QFile::exists(ReplaceJournalPath(a.dir.path())));
                doAct();
            }
        };
        a.dialogs.fileAnswers.push_back(wav);
        kvtest::Child<QPushButton>(*a.w, "cmdSaveAs")->click();
        QCOMPARE(stepActedAt, 3);
    } else if (moment == QLatin1String("file box")) {
        a.dialogs.duringFileBox = doAct;
        a.dialogs.fileAnswers.push_back(wav);
        kvtest::Child<QPushButton>(*a.w, "cmdSaveAs")->click();
        QCOMPARE(a.dialogs.fileBoxesOpened, 1);
    } else {
        a.dialogs.duringFileBox = doAct;
        a.dialogs.fileAnswers.push_back(wav);
        a.dialogs.messageAnswers.push_back(MsgResult::Save);  // "Save it before the program ends?"
        kvtest::Child<QPushButton>(*a.w, "cmdExit")->click();
        QCOMPARE(a.dialogs.fileBoxesOpened, 1);
    }
    QVERIFY(a.runUntil([&] { return a.ended || aboutShown; }, 6.0));
    QCOMPARE(a.splashesShown(), 0);

    const bool saved = moment == QLatin1String("saving");
    // One pair whole: the take's when the save ran, else the old one untouched; the
    // journal and the hidden files gone.
    if (saved) {
        QCOMPARE(kvtest::readAll(kvd), takeKvd);
        QCOMPARE(WavSamples(wav), takeSamples);
        QCOMPARE(writes.of("session.wav"), 1);
        QCOMPARE(writes.of("session.kvd"), 1);
    } else {
        QCOMPARE(kvtest::readAll(wav), oldWav);
        QCOMPARE(kvtest::readAll(kvd), oldKvd);
        QCOMPARE(writes.of("session.wav"), 0);
        QCOMPARE(writes.of("session.kvd"), 0);
    }
    QVERIFY(!QFile::exists(ReplaceJournalPath(a.dir.path())));
    QCOMPARE(QDir(a.dir.path()).entryList({".*kvsave*"}, QDir::Files | QDir::Hidden), QStringList());
    QCOMPARE(TakeMarked(a.dir.path()), !saved);

    if (act == QLatin1String("about")) {
        // The program lives on: the take saved, About shown over a meter that kept going.
        QVERIFY(!a.ended);
        QVERIFY(aboutShown);
        QVERIFY2(readingsUnderAbout >= 50, qPrintable(QString::number(readingsUnderAbout)));
        QCOMPARE(a.session().phase(), RecordingSession::Phase::Idle);
        QCOMPARE(kvtest::Child<QLabel>(*a.w, "lblLoadedFile")->text(), QString("session"));
        QVERIFY(!kvtest::Child<QPushButton>(*a.w, "cmdSaveAs")->isEnabled());
        a.run(0.3);
        QVERIFY2(a.disagreement().isEmpty(), qPrintable(a.disagreement()));
        QVERIFY(a.meterMoves());
        QVERIFY2(writes.twice().isEmpty(), qPrintable(writes.twice()));
        qInfo("About after the save: the meter moved %d counts under it; %d records saved; files written: %s",
              readingsUnderAbout, takeRecords, qPrintable(writes.all()));
        return;
    }

    // The program ended once: the port closed, its settings written once, nothing more.
    QVERIFY(a.ended);
    QVERIFY(!a.comm->isOpen());
    a.run(0.5);
    QCOMPARE(a.splashesShown(), 0);
    QVERIFY2(writes.twice().isEmpty(), qPrintable(writes.twice()));
    QCOMPARE(writes.of(cfgName), 1);
    const QString written = writes.all();
    const double took = started.elapsed() / 1000.0;

    if (saved) {
        qInfo("ended %.1f s after the act (journal step %d); take of %d records saved whole, not marked for an "
              "offer; files written: %s",
              took, stepActedAt, takeRecords, qPrintable(written));
        return;
    }
    // The next start: the take the save did not write is offered, whole.
    a.closeWindow();
    a.dialogs = ModalFileDialogs();
    QVERIFY(a.openWindow());
    int offers = 0;
    for (const MessageRequest& m : a.dialogs.messages)
        if (m.text.startsWith(QStringLiteral("A recording was not saved when the program last ended"))) {
            ++offers;
            QVERIFY2(m.text.contains(QStringLiteral("%1 readings").arg(takeRecords)), qPrintable(m.text));
        }
    QCOMPARE(offers, 1);
    QCOMPARE(kvtest::readAll(a.w->State().Tmp_File), takeKvd);
    QCOMPARE(WavSamples(a.path("tmp_record.wav")), takeSamples);
    QCOMPARE(a.session().phase(), RecordingSession::Phase::TakeUnsaved);
    QVERIFY2(a.disagreement().isEmpty(), qPrintable(a.disagreement()));
    qInfo("ended %.1f s after the act; take of %d records offered again, whole, at the next start; files "
          "written: %s",
          took, takeRecords, qPrintable(written));
}

QTEST_MAIN(ReentrancyE2ETest)
#include "reentrancy_e2e_test.moc"
#include "support/WindowParts.h"
