/*
 * Wraps a FirmwareUpload in a modal dialog. The constructor creates the upload and closes the main
 * window's port. The first showing queues Form_Activate to start the upload. The upload's finished
 * signal records the outcome and closes the dialog, accepted only on Complete. While the upload
 * runs, Escape and the close button are ignored, and reject stops the upload instead of closing.
 */
#include "upgrade/frmUpgrade.h"

#include <QCloseEvent>
#include <QKeyEvent>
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

    // comClose is copied rather than moved because the constructor calls it again below, after the
    // upload has taken its own copy.
    upload_ = std::make_unique<FirmwareUpload>(comm, clock, dialogs, std::move(comOpen), comClose);
    connect(upload_.get(), &FirmwareUpload::finished, this, [this](UpgradeOutcome outcome) {
        outcome_ = outcome;
        done(outcome == UpgradeOutcome::Complete ? QDialog::Accepted : QDialog::Rejected);
    });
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
    // Starts once the dialog is on screen, from the event loop; later showings (after
    // each message box) do nothing.
    if (First_Activation)
        QTimer::singleShot(0, this, &frmUpgrade::Form_Activate);
}

void frmUpgrade::Form_Activate()
{
    // This guards against a second queued call: showEvent can queue another call before the first
    // one has cleared the flag.
    if (!First_Activation)
        return;
    First_Activation = false;
    upload_->start();
}

void frmUpgrade::reject()
{
    // Stopping reports the end, which closes the dialog.
    if (upload_->running())
        upload_->stop();
    else
        QDialog::reject();
}

void frmUpgrade::closeEvent(QCloseEvent* event)
{
    if (upload_->running()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void frmUpgrade::keyPressEvent(QKeyEvent* event)
{
    // Other keys still go to QDialog, and Escape works normally again once the upload has ended.
    if (upload_->running() && event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace kv
