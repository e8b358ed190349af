// The main window's marker handlers: M, Session > "Add Marker" and the overview add a
// marker, keys 1 to 9 one of a kind while recording or playing (Session > "Marker
// Kinds..." names and colours the kinds); Session > "Markers..." shows the list; N and P (while playing), Alt+Right and
// Alt+Left go to the next and previous marker; File > "Export Labels..." writes the
// label track. The markers follow the session the window shows (SessionMarkers).

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

#include "graph/StripChart.h"
#include "markers/LabelTrack.h"
#include "markers/MarkerJournal.h"
#include "markers/MarkerKindsDialog.h"
#include "markers/MarkerListWindow.h"
#include "markers/SessionMarkers.h"
#include "meter/MeterMath.h"
#include "overview/OverviewWindow.h"
#include "platform/Dialogs.h"
#include "platform/SoundControl.h"
#include "recording/RecordingMath.h"
#include "recording/RecordingSession.h"
#include "recording/RecordingView.h"
#include "recording/SessionRecorder.h"
#include "shell/CommandLine.h"
#include "shell/StatusLine.h"
#include "shell/WindowPlace.h"
#include "shell/frmMain.h"

namespace kv {

namespace {

// A marker gone to from the list lies this close behind the position the sound then
// reports, so "previous" passes over the marker just gone to.
constexpr int64_t kPreviousGraceMs = 750;
// How long after the start of a recording its start's clock time is taken again, from
// the sound's position then (the input may take a moment to start).
constexpr int kStartRefineMs = 1500;

QAction* Marker_Item(QMenu* menu, const QString& caption, const char* name, QAction* before = nullptr)
{
    auto* a = new QAction(caption, menu);
    a->setObjectName(QLatin1String(name));
    if (before)
        menu->insertAction(before, a);
    else
        menu->addAction(a);
    return a;
}

}  // namespace

void frmMain::Wire_Markers()
{
    // The take's working file lies beside its sound and data files in the program's
    // folder (known once the load has run).
    auto journal = [this] { return state.App_Dir.isEmpty() ? QString() : TakeMarkersPath(state.App_Dir); };
    MarkerHooks hooks;
    hooks.stampNow = [this]() -> int64_t {
        // The take's own time base, as a reading arriving now is stamped.
        if (state.Recording()) {
            recorder->Refresh_Time_Base();
            return RecordStamp(sv.clock.monotonic(), state.Audio_Pos_Time, state.Audio_Pos);
        }
        return MMControl1 ? MMControl1->position() : 0;
    };
    hooks.problem = [this](const QString& text) {
        sv.dialogs.message(text, MsgButtons::OK, MsgIcon::Exclamation, AppTitle());
    };
    markers = std::make_shared<SessionMarkers>(std::move(hooks));
    // The user's kinds of marker, as the exports and the windows name and colour them.
    SetUserMarkerKinds(ReadMarkerKinds(sv.windowPrefs));

    // ---- Menus ----
    mnuSession->addSeparator();
    mnuSessionAddMarker = Marker_Item(mnuSession, QStringLiteral("Add &Marker"), "mnuSessionAddMarker");
    mnuSessionAddMarker->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    mnuSessionMarkers = Marker_Item(mnuSession, QStringLiteral("Mar&kers"), "mnuSessionMarkers");
    mnuSessionMarkerKinds = Marker_Item(mnuSession, QStringLiteral("Marker K&inds\u2026"), "mnuSessionMarkerKinds");
    mnuSessionNextMarker = Marker_Item(mnuSession, QStringLiteral("&Next Marker"), "mnuSessionNextMarker");
    mnuSessionNextMarker->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Right));
    mnuSessionPreviousMarker = Marker_Item(mnuSession, QStringLiteral("Pre&vious Marker"), "mnuSessionPreviousMarker");
    mnuSessionPreviousMarker->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Left));
    QAction* afterExport = nullptr;
    const QList<QAction*> fileItems = mnuFile->actions();
    const qsizetype at = fileItems.indexOf(mnuExportSessionMenu->menuAction());
    if (at >= 0 && at + 1 < fileItems.size())
        afterExport = fileItems.at(at + 1);
    mnuExportLabels = Marker_Item(mnuFile, QStringLiteral("Export La&bels\u2026"), "mnuExportLabels", afterExport);
    connect(mnuSessionAddMarker, &QAction::triggered, this, [this] { Add_Marker(); });
    connect(mnuSessionMarkers, &QAction::triggered, this, [this] { mnuSessionMarkers_Click(); });
    connect(mnuSessionMarkerKinds, &QAction::triggered, this, [this] { mnuSessionMarkerKinds_Click(); });
    connect(mnuSessionNextMarker, &QAction::triggered, this, [this] { Step_Marker(+1); });
    connect(mnuSessionPreviousMarker, &QAction::triggered, this, [this] { Step_Marker(-1); });
    connect(mnuExportLabels, &QAction::triggered, this, [this] { mnuExportLabels_Click(); });
    // Add Marker stays enabled (M and Ctrl+M say nothing when there is no session);
    // next and previous follow the list and the recording, so their keys do too.
    auto syncItems = [this] {
        const bool some = markers->list().count() > 0 && !state.Recording();
        mnuSessionNextMarker->setEnabled(some);
        mnuSessionPreviousMarker->setEnabled(some);
    };
    connect(markers.get(), &SessionMarkers::changed, this, syncItems);
    connect(session, &RecordingSession::changed, this, syncItems);
    syncItems();

    // ---- The take and the pairs ----
    connect(MMControl1, &SoundControl::RecordCompleted, this, [this, journal](int errorCode) {
        if (errorCode != 0 || !state.Recording())
            return;
        SessionDetails d;
        d.start = QDateTime::currentDateTime();
        if (state.Model_Number > 0)
            d.instrumentModel = QString::number(state.Model_Number);
        d.instrumentSerial = state.Serial_Number;
        d.bootVersion = state.Boot_Version;
        d.firmwareVersion = state.Firmware_Version;
        d.gainAtStart = QString::number(GainFactor(state.Gain_Labels, state.Gain));
        d.programVersion = Version_Line();
        markers->takeStarted(journal(), d);
        // Sound position 0 is the first sound taken in, which may come a moment after
        // the start: its clock time is taken again once the sound runs.
        QTimer::singleShot(kStartRefineMs, markers.get(), [this] {
            if (!state.Recording() || markers->owner() != SessionMarkers::Owner::Take)
                return;
            recorder->Refresh_Time_Base();
            if (state.Audio_Pos <= 0)
                return;
            const int64_t now = RecordStamp(sv.clock.monotonic(), state.Audio_Pos_Time, state.Audio_Pos);
            markers->takeStartFound(QDateTime::currentDateTime().addMSecs(-now));
        });
    });
    recorder->takeMarkersFile = [this, journal] { return markers->takeMarkersFile(journal()); };
    recorder->takeMarkersRecovered = [this, journal] { return markers->takeRecovered(journal()); };
    recorder->takeMarkersDiscarded = [this, journal] { markers->takeDiscarded(journal()); };
    auto saved = recorder->pairSaved;
    recorder->pairSaved = [this, saved](const QString& wav, const QString& kvd) {
        markers->takeSaved(kvd);
        if (saved)
            saved(wav, kvd);
    };
    connect(session, &RecordingSession::changed, markers.get(), [this] {
        markers->loadedPairIs(session->loadedPair().kvd);
    });

    // ---- What shows the markers follows them ----
    connect(markers.get(), &SessionMarkers::changed, this, [this] {
        if (frmOverview) {
            frmOverview->setMarkers(markers->list().markers());
            frmOverview->setDetails(markers->details());
        }
    });
    // The overview is made on first use (View > "Session Overview"): this runs after.
    connect(mnuViewOverview, &QAction::triggered, this, [this] {
        if (!frmOverview || frmOverview->property("kvMarkersWired").toBool())
            return;
        frmOverview->setProperty("kvMarkersWired", true);
        connect(frmOverview, &OverviewWindow::markerAddRequested, this, [this](int64_t ms) {
            if (markers->canAdd())
                markers->list().add(ms);
        });
        connect(frmOverview, &OverviewWindow::spanMarkRequested, this,
                [this](int64_t from, int64_t to, const QString& note) {
                    if (markers->canAdd())
                        markers->list().add(from, note, to - from);
                });
        connect(frmOverview, &OverviewWindow::markerMoveRequested, this,
                [this](int index, int64_t ms) { markers->list().move(index, ms); });
        frmOverview->setMarkers(markers->list().markers());
        frmOverview->setDetails(markers->details());
    });
}

bool frmMain::Add_Kind_Marker(int kind)
{
    if (kind < 1 || kind > kMarkerKindCount || !(state.Recording() || state.Playback_Mode()))
        return false;
    return Add_Marker(kind);
}

void frmMain::mnuSessionMarkerKinds_Click()
{
    MarkerKindsDialog dialog(UserMarkerKinds(), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    SetUserMarkerKinds(dialog.kinds());
    WriteMarkerKinds(sv.windowPrefs, UserMarkerKinds());
    if (frmMarkers)
        frmMarkers->kindsChanged();
    if (frmOverview)
        frmOverview->setMarkers(markers->list().markers());
}

bool frmMain::Add_Marker(int kind)
{
    const int added = markers ? markers->addNow(kind) : -1;
    if (added < 0)
        return false;
    if (chart && (state.Recording() || state.Playback_Mode()))
        chart->Mark_Marker();
    // The marker just added is the selected one (a loaded pair's may land between others).
    if (frmMarkers)
        frmMarkers->selectMarker(added);
    return true;
}

void frmMain::Write_Unwritten_Markers()
{
    if (!markers)
        return;
    // A note being written in the list is kept as typed.
    if (frmMarkers)
        frmMarkers->finishNote();
    if (!markers->takeUnwritten())
        return;
    QString why;
    if (markers->writeUnwrittenTake(why))
        return;
    const QString journal = state.App_Dir.isEmpty() ? QString() : TakeMarkersPath(state.App_Dir);
    const int count = markers->takeMarkerCount();
    const QString lost = count == 1 ? QStringLiteral("1 marker is lost") : QStringLiteral("%1 markers are lost").arg(count);
    Exit_Dialogs().message(QStringLiteral("The markers of the unsaved recording could not be written to \"%1\" (%2): %3.")
                               .arg(QDir::toNativeSeparators(journal), why, lost),
                           MsgButtons::OK, MsgIcon::Critical, AppTitle());
}

void frmMain::Go_To_Marker(int index)
{
    if (!markers || index < 0 || index >= markers->list().count() || state.Recording())
        return;
    Overview_Seek(markers->list().at(index).timeMs);
    if (frmMarkers)
        frmMarkers->selectMarker(index);
}

void frmMain::Step_Marker(int step)
{
    if (!markers || state.Recording() || !MMControl1)
        return;
    const int64_t pos = MMControl1->position();
    const int index = step > 0 ? markers->list().nextAfter(pos) : markers->list().previousBefore(pos - kPreviousGraceMs);
    if (index >= 0)
        Go_To_Marker(index);
}

QString frmMain::Marker_Passed_Text(int64_t ms) const
{
    if (!markers)
        return {};
    const int index = markers->list().lastAtOrBefore(ms);
    return index < 0 ? QString() : MarkerCaption(index + 1, markers->list().at(index));
}

SessionExtras frmMain::Markers_Extras() const
{
    return markers ? markers->extras() : SessionExtras{};
}

void frmMain::mnuSessionMarkers_Click()
{
    if (!frmMarkers) {
        frmMarkers = new MarkerListWindow(markers->list(), this);
        frmMarkers->goTo = [this](int index) { Go_To_Marker(index); };
        frmMarkers->stepMarker = [this](int step) { Step_Marker(step); };
        frmMarkers->addMarker = [this] { Add_Marker(); };
        frmMarkers->addKindMarker = [this](int kind) { Add_Kind_Marker(kind); };
        frmMarkers->spanToNext = [this](int64_t from, int64_t to) {
            // The overview shows the span and its figures.
            mnuViewOverview->trigger();
            if (frmOverview) {
                frmOverview->Refresh();
                frmOverview->showSpan(from, to);
            }
        };
        // Beside the main window where the screen has room, wholly inside it always.
        PlaceWindow(frmMarkers, this, frmMarkers->size(), QString(), QString());
    }
    frmMarkers->show();
    frmMarkers->raise();
    frmMarkers->activateWindow();
}

void frmMain::mnuExportLabels_Click()
{
    const QString title = QStringLiteral("Export Labels");
    if (!markers || !markers->canAdd()) {
        sv.dialogs.message(QStringLiteral("There are no markers to export: load a pair, or record a take."),
                           MsgButtons::OK, MsgIcon::Information, title);
        return;
    }
    FileRequest req;
    req.save = true;
    req.title = title;
    req.filter = QStringLiteral("Label track (*.txt)|*.txt");
    const QString name = lblLoadedFile ? lblLoadedFile->text() : QString();
    req.startName = (name.isEmpty() || name == QLatin1String("buffer") ? QStringLiteral("markers") : name)
        + QStringLiteral(".txt");
    req.overwritePrompt = true;
    const std::optional<QString> chosen = sv.dialogs.chooseFile(req);
    if (!chosen || chosen->isEmpty())
        return;
    QString target = *chosen;
    if (QFileInfo(target).suffix().isEmpty())
        target += QStringLiteral(".txt");
    const QString suffix = QFileInfo(target).suffix().toLower();
    if (suffix == QLatin1String("wav") || suffix == QLatin1String("kvd") || suffix == QLatin1String("kvm")) {
        sv.dialogs.message(QStringLiteral("\"%1\" is a recording's own file. Choose a name ending in \".txt\".")
                               .arg(QFileInfo(target).fileName()),
                           MsgButtons::OK, MsgIcon::Exclamation, title);
        return;
    }
    QString why;
    if (!WriteLabelTrack(target, markers->list().markers(), why)) {
        sv.dialogs.message(QStringLiteral("The labels could not be written to \"%1\" (%2).").arg(target, why),
                           MsgButtons::OK, MsgIcon::Exclamation, title);
        return;
    }
    if (statusLine)
        statusLine->showNote(QStringLiteral("Exported %1 markers to %2").arg(markers->list().count()).arg(target),
                             kSavedNoteMs);
}

bool frmMain::Marker_Key(QObject* watched, QEvent* event)
{
    auto* key = static_cast<QKeyEvent*>(event);
    const bool kindKey = key->key() >= Qt::Key_1 && key->key() <= Qt::Key_9;
    if ((key->key() != Qt::Key_M && !kindKey)
        || (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return false;
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w)
        return false;
    // A held M makes one marker, not one per repeat.
    if (key->isAutoRepeat() && w->window() == this)
        return true;
    // A message box of the program open during a recording: M still marks the moment.
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box && state.Recording() && w->window() == box && !key->isAutoRepeat()) {
        if (kindKey)
            Add_Kind_Marker(key->key() - Qt::Key_0);
        else
            Add_Marker();
        return true;
    }
    return false;
}

}  // namespace kv
