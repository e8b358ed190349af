// The main window's overview and export handlers: View > "Session Overview" and
// File > Export Session > "CSV or EDF+...", "BIDS Dataset..." and "Report (PDF)...",
// and what the overview window asks of the main window.

#include <QAction>
#include <QLabel>
#include <QSlider>

#include "exports/BidsExport.h"
#include "exports/SessionReport.h"
#include "markers/MarkersFile.h"
#include "overview/OverviewWindow.h"
#include "overview/SessionExport.h"
#include "platform/ClickLabel.h"
#include "platform/SoundControl.h"
#include "recording/PlayPosition.h"
#include "recording/SessionPlayer.h"
#include "shell/StatusLine.h"
#include "shell/WindowPlace.h"
#include "shell/frmMain.h"

namespace kv {

void frmMain::Wire_Overview()
{
    mnuViewOverview->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
    connect(mnuViewOverview, &QAction::triggered, this, [this] { mnuViewOverview_Click(); });
    connect(mnuExportSession, &QAction::triggered, this, [this] { mnuExportSession_Click(); });
    connect(mnuExportBids, &QAction::triggered, this, [this] { mnuExportBids_Click(); });
    connect(mnuExportReport, &QAction::triggered, this, [this] { mnuExportReport_Click(); });
}

QString frmMain::Overview_Session() const
{
    // The data file of the loaded pair or of the last take, once it is stopped.
    return state.Recording() ? QString() : state.Data_File_Name;
}

void frmMain::Overview_Seek(int64_t ms)
{
    if (playPosition)
        playPosition->moveTo(ms);
}

void frmMain::mnuViewOverview_Click()
{
    if (!frmOverview) {
        OverviewHooks hooks;
        hooks.sessionFile = [this] { return Overview_Session(); };
        hooks.recording = [this] { return state.Recording(); };
        hooks.sessionName = [this] { return lblLoadedFile ? lblLoadedFile->text() : QString(); };
        hooks.soundPosition = [this]() -> int64_t { return playPosition ? playPosition->ms() : -1; };
        hooks.stateText = [this] {
            QStringList parts;
            if (lblMode && lblMode->isVisible() && !lblMode->text().isEmpty())
                parts << lblMode->text();
            if (state.Bm_Active)
                parts << QStringLiteral("B-M hold");
            return parts.join(QStringLiteral("   "));
        };
        hooks.seek = [this](int64_t ms) { Overview_Seek(ms); };
        hooks.playing = [this] { return playPosition && playPosition->playing(); };
        hooks.playStop = [this] { mnuSessionPlay_Click(); };
        hooks.bdCounting = [this] { return state.Bd_Counting && state.Bm_Enabled; };
        hooks.markersOf = [](const QString& kvd) {
            SessionExtras extras;
            QString why;
            if (ReadMarkersFile(MarkersFileFor(kvd), extras, why) != MarkersRead::Read)
                return std::vector<SessionMarker>{};
            return extras.markers;
        };
        frmOverview = new OverviewWindow(std::move(hooks), sv.dialogs, this);
        // Beside the main window where the screen has room, inside it always; where the
        // user left it last time when that is remembered.
        PlaceWindow(frmOverview, this, OverviewWindow::kWantedSize, sv.windowPrefs, OverviewWindow::kPlaceKey);
        connect(frmOverview, &OverviewWindow::hidden, this,
                [this] { RememberWindowPlace(frmOverview, sv.windowPrefs, OverviewWindow::kPlaceKey); });
    }
    frmOverview->show();
    frmOverview->raise();
    frmOverview->activateWindow();
}

void frmMain::mnuExportSession_Click()
{
    // Where the export went shows in the status line, as a save's name does.
    ExportSession(sv.dialogs, Overview_Session(), lblLoadedFile ? lblLoadedFile->text() : QString(),
                  [this](const QString& note) {
                      if (statusLine)
                          statusLine->showNote(note, kSavedNoteMs);
                  },
                  Markers_Extras());
}

void frmMain::mnuExportBids_Click()
{
    ExportBidsDataset(sv.dialogs, Overview_Session(),
                      [this](const QString& note) {
                          if (statusLine)
                              statusLine->showNote(note, kSavedNoteMs);
                      },
                      Markers_Extras());
}

void frmMain::mnuExportReport_Click()
{
    // A comparison the overview shows goes into the report too.
    SessionExtras extras = Markers_Extras();
    if (frmOverview)
        extras.compare = frmOverview->comparison();
    ExportReport(sv.dialogs, Overview_Session(), lblLoadedFile ? lblLoadedFile->text() : QString(),
                 [this](const QString& note) {
                     if (statusLine)
                         statusLine->showNote(note, kSavedNoteMs);
                 },
                 extras);
}

}  // namespace kv
