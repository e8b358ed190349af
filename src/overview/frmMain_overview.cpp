// The main window's overview and export handlers: View > "Session Overview" and
// File > "Export Session...", and what the overview window asks of the main window.

#include <QAction>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QSlider>

#include "overview/OverviewWindow.h"
#include "overview/SessionExport.h"
#include "platform/ClickLabel.h"
#include "platform/SoundControl.h"
#include "recording/SessionPlayer.h"
#include "shell/StatusLine.h"
#include "shell/frmMain.h"

namespace kv {

void frmMain::Wire_Overview()
{
    mnuViewOverview->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
    connect(mnuViewOverview, &QAction::triggered, this, [this] { mnuViewOverview_Click(); });
    connect(mnuExportSession, &QAction::triggered, this, [this] { mnuExportSession_Click(); });
}

QString frmMain::Overview_Session() const
{
    // The data file of the loaded pair or of the last take, once it is stopped.
    return state.Recording ? QString() : state.Data_File_Name;
}

void frmMain::Overview_Seek(int64_t ms)
{
    if (state.Recording || !player || !MMControl1)
        return;
    const int length = MMControl1->length();
    const int to = static_cast<int>(std::clamp<int64_t>(ms, 0, length > 0 ? length : ms));
    Slider1->setValue(to);  // the program's own setting: the slider follows, no second seek
    player->Slider1_Change(to);
}

void frmMain::mnuViewOverview_Click()
{
    if (!frmOverview) {
        OverviewHooks hooks;
        hooks.sessionFile = [this] { return Overview_Session(); };
        hooks.recording = [this] { return state.Recording; };
        hooks.sessionName = [this] { return lblLoadedFile ? lblLoadedFile->text() : QString(); };
        hooks.soundPosition = [this]() -> int64_t { return MMControl1 ? MMControl1->position() : -1; };
        hooks.stateText = [this] {
            QStringList parts;
            if (lblMode && lblMode->isVisible() && !lblMode->text().isEmpty())
                parts << lblMode->text();
            if (state.Bm_Active)
                parts << QStringLiteral("B-M hold");
            if (lblBdDisplay)
                parts << QStringLiteral("BD COUNT ") + lblBdDisplay->text();
            return parts.join(QStringLiteral("   "));
        };
        hooks.seek = [this](int64_t ms) { Overview_Seek(ms); };
        frmOverview = new OverviewWindow(std::move(hooks), sv.dialogs, this);
        // Beside the main window where the screen has room, else below it.
        const QRect me = frameGeometry();
        const QRect screen = this->screen() ? this->screen()->availableGeometry() : QRect();
        QPoint at(me.right() + 8, me.top());
        if (!screen.isEmpty() && at.x() + frmOverview->width() > screen.right())
            at = QPoint(me.left(), std::min(me.bottom() + 8, screen.bottom() - frmOverview->height()));
        frmOverview->move(at);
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

}  // namespace kv
