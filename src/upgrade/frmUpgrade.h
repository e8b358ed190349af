#pragma once
// The firmware upgrade dialog: a caption and a title label. Loading it closes the main
// window's port; its first activation starts the whole upgrade (FirmwareUpload), which
// runs on from the event loop, and the dialog closes when it ends. While the upgrade
// runs the dialog stays up: Escape and the window's close button do nothing (the
// upgrade has no cancel), while reject() from the program (it is closing) stops it.

#include <QDialog>
#include <functional>
#include <memory>

#include "upgrade/FirmwareUpload.h"

class QLabel;

namespace kv {

class frmUpgrade : public QDialog {
    Q_OBJECT
public:
    frmUpgrade(CommControl& comm, Clock& clock, Dialogs& dialogs, std::function<void()> comOpen,
               std::function<void()> comClose, QWidget* parent = nullptr);
    ~frmUpgrade() override;

    QLabel* Label1 = nullptr;
    bool First_Activation = true;
    // How the run ended (meaningful once the dialog has closed after its first activation).
    UpgradeOutcome outcome() const { return outcome_; }
    FirmwareUpload& upload() { return *upload_; }

    // The first activation's work: starts the upgrade; the dialog closes at its end.
    void Form_Activate();
    bool running() const { return upload_->running(); }

    // Stops a running upgrade (see FirmwareUpload::stop), then closes.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::unique_ptr<FirmwareUpload> upload_;
    UpgradeOutcome outcome_ = UpgradeOutcome::Declined;
};

}  // namespace kv
