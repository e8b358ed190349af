// The Session menu: the recording and playback buttons as menu items with shortcuts.
// Each item presses its button exactly as a click does, so the keyboard and the mouse
// can never do different things; the items show the buttons' enabled states.

#include <QAction>
#include <QMenu>
#include <QPushButton>

#include "platform/SoundControl.h"
#include "shell/frmMain.h"

namespace kv {

void frmMain::Wire_Session_Menu()
{
    connect(mnuSessionLoad, &QAction::triggered, this, [this] { mnuSessionLoad_Click(); });
    connect(mnuSessionSaveAs, &QAction::triggered, this, [this] { mnuSessionSaveAs_Click(); });
    connect(mnuSessionRecord, &QAction::triggered, this, [this] { mnuSessionRecord_Click(); });
    connect(mnuSessionPlay, &QAction::triggered, this, [this] { mnuSessionPlay_Click(); });
    connect(mnuSession, &QMenu::aboutToShow, this, [this] { Sync_Session_Menu(); });
    Sync_Session_Menu();
}

bool frmMain::Session_Button(const QObject* o) const
{
    return o && (o == cmdLoadKVFile || o == cmdSaveAs
                 || (MMControl1 && (o == MMControl1->playButton() || o == MMControl1->stopButton()
                                    || o == MMControl1->recordButton())));
}

void frmMain::mnuSessionLoad_Click()
{
    cmdLoadKVFile->click();
}

void frmMain::mnuSessionSaveAs_Click()
{
    cmdSaveAs->click();
}

void frmMain::mnuSessionRecord_Click()
{
    if (MMControl1)
        MMControl1->pressRecord();
}

void frmMain::mnuSessionPlay_Click()
{
    if (!MMControl1)
        return;
    if (MMControl1->stopEnabled())
        MMControl1->pressStop();
    else
        MMControl1->pressPlay();
}

void frmMain::Sync_Session_Menu()
{
    mnuSessionLoad->setEnabled(cmdLoadKVFile->isEnabled());
    mnuSessionSaveAs->setEnabled(cmdSaveAs->isEnabled());
    mnuSessionRecord->setEnabled(MMControl1 && MMControl1->recordEnabled());
    mnuSessionPlay->setEnabled(MMControl1 && (MMControl1->stopEnabled() || MMControl1->playEnabled()));
}

}  // namespace kv
