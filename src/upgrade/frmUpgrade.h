#pragma once
// The firmware upgrade dialog: a caption and a title label. Loading it closes the main
// window's port; its first activation runs the whole upgrade (FirmwareUpload) and then
// closes the dialog.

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

    // The first activation's work: the upgrade, then the dialog closes.
    void Form_Activate();

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<FirmwareUpload> upload_;
    UpgradeOutcome outcome_ = UpgradeOutcome::Declined;
};

}  // namespace kv
