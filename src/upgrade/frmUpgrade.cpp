#include "upgrade/frmUpgrade.h"

#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace kv {

frmUpgrade::frmUpgrade(CommControl& comm, Clock& clock, Dialogs& dialogs, std::function<void()> comOpen,
                       std::function<void()> comClose, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmUpgrade"));
    setWindowTitle(QStringLiteral("Kelvane Firmware Upgrade"));
    Label1 = new QLabel(QStringLiteral("Kelvane Firmware Upgrade"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignCenter);
    QFont big = Label1->font();
    big.setPointSizeF(big.pointSizeF() * 1.5);
    big.setBold(true);
    Label1->setFont(big);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    setMinimumSize(360, 120);

    upload_ = std::make_unique<FirmwareUpload>(comm, clock, dialogs, std::move(comOpen), comClose);
    // Loading the dialog takes the port from the main window.
    First_Activation = true;
    upload_->Upgrade_Abort = false;
    if (comClose)
        comClose();
}

frmUpgrade::~frmUpgrade() = default;

void frmUpgrade::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Run once the dialog is on screen and its modal loop is running; later showings
    // (after each message box) do nothing.
    if (First_Activation)
        QTimer::singleShot(0, this, &frmUpgrade::Form_Activate);
}

void frmUpgrade::Form_Activate()
{
    if (!First_Activation)
        return;
    First_Activation = false;
    outcome_ = upload_->run();
    done(outcome_ == UpgradeOutcome::Complete ? QDialog::Accepted : QDialog::Rejected);
}

}  // namespace kv
