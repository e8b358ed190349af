// The window's size, place and maximised state, remembered between runs in the
// desktop's usual place for the program's own preferences (never in the session or
// settings files, whose formats stay as they are).

#include <QSettings>

#include "overview/OverviewWindow.h"
#include "shell/WindowPlace.h"
#include "shell/frmMain.h"

namespace kv {

namespace {
const QString kGeometryKey = QStringLiteral("window/geometry");
}

void frmMain::Restore_Window_Place()
{
    if (sv.windowPrefs.isEmpty())
        return;
    const QSettings prefs(sv.windowPrefs, QSettings::IniFormat);
    const QByteArray geometry = prefs.value(kGeometryKey).toByteArray();
    // A place on a screen that is gone or smaller is brought back onto the screen; the
    // layout then fits the window within it.
    if (!geometry.isEmpty())
        restoreGeometry(geometry);
}

void frmMain::Save_Window_Place()
{
    if (sv.windowPrefs.isEmpty())
        return;
    QSettings prefs(sv.windowPrefs, QSettings::IniFormat);
    prefs.setValue(kGeometryKey, saveGeometry());
    prefs.sync();
    // The overview's, when it is open.
    if (frmOverview && frmOverview->isVisible())
        RememberWindowPlace(frmOverview, sv.windowPrefs, OverviewWindow::kPlaceKey);
}

}  // namespace kv
