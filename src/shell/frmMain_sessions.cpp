// The main window's Sessions handlers: File > "Sessions" opens the Sessions window
// over the index of the files folder and the added folders; a row opened there loads
// its pair as Load does and cues the sound at the row's time, as the slider does.

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeySequence>

#include "markers/SessionMarkers.h"
#include "recording/PlayPosition.h"
#include "recording/RecordingMath.h"
#include "recording/SessionPlayer.h"
#include "sessions/SessionFind.h"
#include "sessions/SessionIndex.h"
#include "sessions/SessionsWindow.h"
#include "shell/StatusLine.h"
#include "shell/WindowPlace.h"
#include "shell/frmMain.h"

namespace kv {

void frmMain::Wire_Sessions()
{
    mnuFileSessions->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    connect(mnuFileSessions, &QAction::triggered, this, [this] { mnuFileSessions_Click(); });
    // A pair whose markers change is read again at once (the folder's watch would see
    // it a moment later).
    connect(markers.get(), &SessionMarkers::changed, this, [this] {
        if (sessionIndex && !markers->markersFile().isEmpty())
            sessionIndex->refreshPair(state.Data_File_Name);
    });
}

void frmMain::mnuFileSessions_Click()
{
    if (!sessionIndex) {
        sessionIndex = new SessionIndex(SessionIndexFile(state.App_Dir), this);
        QString why;
        if (!sessionIndex->open(why) && statusLine)
            statusLine->showNote(QStringLiteral("Sessions: %1").arg(why), 20000);
        sessionIndex->setWatching(true);
    }
    if (!frmSessions) {
        SessionsHooks hooks;
        hooks.open = [this](const QString& kvd, int64_t ms) { Sessions_Open(kvd, ms); };
        hooks.chooseFolder = [this] {
            return QFileDialog::getExistingDirectory(frmSessions, QStringLiteral("Add Folder"));
        };
        hooks.foldersChanged = [this](const QStringList& added) { StoreAddedSessionFolders(sv.windowPrefs, added); };
        frmSessions = new SessionsWindow(*sessionIndex, state.App_Dir, AddedSessionFolders(sv.windowPrefs),
                                         std::move(hooks), this);
        PlaceWindow(frmSessions, this, SessionsWindow::kWantedSize, sv.windowPrefs, SessionsWindow::kPlaceKey);
        connect(frmSessions, &SessionsWindow::hidden, this,
                [this] { RememberWindowPlace(frmSessions, sv.windowPrefs, SessionsWindow::kPlaceKey); });
    } else {
        sessionIndex->update();
    }
    frmSessions->show();
    frmSessions->raise();
    frmSessions->activateWindow();
}

void frmMain::Sessions_Open(const QString& kvd, int64_t ms)
{
    // As Load does with the data file chosen; the sound is then cued at the moment.
    player->Load_Pair(ParseLoadChoice(kvd).pair);
    if (QFileInfo(state.Data_File_Name).absoluteFilePath() != QFileInfo(kvd).absoluteFilePath())
        return;  // the load said why it failed
    if (ms > 0)
        Overview_Seek(ms);
    raise();
    activateWindow();
}

}  // namespace kv
