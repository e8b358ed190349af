// The main window's layout. (Stand-in: a fixed arrangement until the layout is built.)

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include "platform/ClickLabel.h"
#include "platform/DrawSurface.h"
#include "shell/frmMain.h"

namespace kv {

void frmMain::Form_Resize()
{
    if (state.Quit_Flag)
        return;
    if (width() < 737)
        resize(737, 560);
    picMeterPanel->setGeometry(307, 0, 417, 417);
    picMeterPanel->setScale(-1000, 1000, 2000, -2000);
    fraRecord->setGeometry(8, 8, 290, 200);
    picGraphBox->setGeometry(8, 215, 290, 120);
    lblBdCaption->setGeometry(8, 345, 100, 20);
    lblBdDisplay->setGeometry(110, 345, 60, 20);
    cmdResetCounter->setGeometry(180, 342, 60, 26);
    cmdExit->setGeometry(8, 380, 100, 30);
    state.Resized = true;
}

}  // namespace kv
