#pragma once
// The About box: the program's version beside the serial number, boot loader and
// firmware versions the instrument reported, a disclaimer, and a button that starts the
// system's information tool.

#include <QDialog>

#include "upgrade/SysInfo.h"

class QLabel;
class QPushButton;
class QFrame;

namespace kv {

struct SessionState;

class frmAbout : public QDialog {
    Q_OBJECT
public:
    frmAbout(const SessionState& state, Dialogs& dialogs, SysInfoLauncher launcher = SysInfoLauncher::System(),
             QWidget* parent = nullptr);

    // The application's title, as the window captions use it.
    static QString App_Title() { return QStringLiteral("Kelvane 3"); }

    QLabel* picIcon = nullptr;
    QLabel* lblTitle = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* lblSoft = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* lblhard = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* lblBoot = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* lblFirm = nullptr;
    QLabel* lblDisclaimer = nullptr;
    QLabel* lblMaker = nullptr;
    QLabel* lblWeb = nullptr;
    QFrame* Line1 = nullptr;
    QFrame* Line2 = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdSysInfo = nullptr;

    void cmdOK_Click();
    void cmdSysInfo_Click();

protected:
    // As tall as the wrapped disclaimer needs at the width the window got.
    void showEvent(QShowEvent* event) override;

private:
    Dialogs& dialogs_;
    SysInfoLauncher launcher_;
};

// The program's icon, drawn here: a small meter dial with its needle.
QPixmap DrawAboutIcon(int size);

}  // namespace kv
