#include "upgrade/FirmwareUpload.h"

#include <QFile>

#include "platform/Clock.h"
#include "platform/CommControl.h"
#include "platform/Dialogs.h"
#include "upgrade/LoaderProtocol.h"

namespace kv {

FirmwareUpload::FirmwareUpload(CommControl& comm, Clock& clock, Dialogs& dialogs,
                               std::function<void()> comOpen, std::function<void()> comClose)
    : comm_(comm), clock_(clock), dialogs_(dialogs), comOpen_(std::move(comOpen)), comClose_(std::move(comClose))
{
    openFile = [](const QString& path) -> std::unique_ptr<QIODevice> {
        auto file = std::make_unique<QFile>(path);
        if (!file->open(QIODevice::ReadOnly))
            return nullptr;
        return file;
    };
}

UpgradeOutcome FirmwareUpload::run()
{
    Upgrade_Abort = false;
    const MsgResult warned = dialogs_.message(
        QStringLiteral("Warning! Starting firmware upgrade will render the device inoperable until new "
                       "firmware upgrade is complete"),
        MsgButtons::OKCancel, MsgIcon::Exclamation, Title(), true);
    if (warned != MsgResult::OK) {
        Upgrade_Abort = true;
        return UpgradeOutcome::Declined;
    }

    // The loader's answers are read here, not by the measurement stream.
    CommControl::RawHold hold(comm_);
    UpgradeOutcome outcome = UpgradeOutcome::Incomplete;
    if (!Handshake(outcome))
        return outcome;
    if (!Choose_File(outcome))
        return outcome;
    return Upload();
}

bool FirmwareUpload::Handshake(UpgradeOutcome& outcome)
{
    comOpen_();
    while (true) {
        comm_.output(QuietCommand());
        DrainInput(comm_, clock_, QuietDrainSeconds);
        comm_.output(LoaderEntryBytes());
        const QString reply = Acknowlege(comm_, clock_);
        if (reply == QLatin1String("PASS")) {
            // The port stays closed while the user picks the file.
            comClose_();
            return true;
        }
        if (reply == QLatin1String("FAIL")) {
            dialogs_.message(QStringLiteral("This should not happen, call manufacturer"), MsgButtons::OK,
                             MsgIcon::Information, Title());
            comClose_();
            Upgrade_Abort = true;
            outcome = UpgradeOutcome::LoaderRefused;
            return false;
        }
        // Silence or something unexpected: give the loader one more answer's time.
        const QString second = Acknowlege(comm_, clock_);
        const MsgResult again = dialogs_.message(
            QStringLiteral("Hardware not responding (") + second + QStringLiteral("), check connections, try again "),
            MsgButtons::OKCancel, MsgIcon::Information, Title());
        if (again != MsgResult::OK) {
            comClose_();
            Upgrade_Abort = true;
            outcome = UpgradeOutcome::NoResponse;
            return false;
        }
    }
}

bool FirmwareUpload::Choose_File(UpgradeOutcome& outcome)
{
    if (dialogs_.message(QStringLiteral("Select file to download?"), MsgButtons::OKCancel, MsgIcon::Question,
                         Title(), true) != MsgResult::OK) {
        Upgrade_Abort = true;
        outcome = UpgradeOutcome::FileNotWanted;
        return false;
    }
    Err_Code = 0;
    FileRequest request;
    request.filter = QStringLiteral("Firmware Upgrade Files (*.KVH)|*.KVH");
    const auto chosen = dialogs_.chooseFile(request);
    if (!chosen || chosen->isEmpty()) {
        Err_Code = 32755;  // the file dialog's "cancelled" error
        outcome = UpgradeOutcome::FileNotChosen;
        return false;
    }
    Upgrade_File = *chosen;
    if (dialogs_.message(QStringLiteral("Ready to download ") + Upgrade_File, MsgButtons::OKCancel,
                         MsgIcon::Exclamation, Title(), true) != MsgResult::OK) {
        outcome = UpgradeOutcome::NotConfirmed;
        return false;
    }
    return true;
}

UpgradeOutcome FirmwareUpload::Upload()
{
    // From here on the port stays open, whatever the outcome.
    comOpen_();
    Err_Code = 0;
    std::unique_ptr<QIODevice> file = Upgrade_File.isEmpty() ? nullptr : openFile(Upgrade_File);
    if (!file) {
        Err_Code = 53;  // file not found / cannot be opened
        dialogs_.message(QStringLiteral("Cannot open Disk File ") + Upgrade_File, MsgButtons::OK,
                         MsgIcon::Information, Title());
        return UpgradeOutcome::CannotOpenFile;
    }

    FirmwareLineReader reader(*file);
    QByteArray line;
    QByteArray lastLine;
    bool anyLine = false;
    bool everyLinePassed = true;
    linesSent = 0;
    while (!Upgrade_Abort && reader.next(line)) {
        clock_.yieldEvents();
        lastLine = line;
        anyLine = true;
        while (true) {
            comm_.output(line + '\r');
            if (Acknowlege(comm_, clock_) == QLatin1String("PASS")) {
                ++linesSent;
                break;
            }
            const MsgResult retry = dialogs_.message(QStringLiteral("Error sending ") + QString::fromLatin1(line),
                                                     MsgButtons::RetryCancel, MsgIcon::Information, Title());
            if (retry != MsgResult::Retry) {
                Upgrade_Abort = true;
                everyLinePassed = false;
                break;
            }
        }
    }
    if (reader.failed())
        Err_Code = 57;  // device I/O error: the rest of the file was never sent
    file->close();

    // Success only when the whole file went out, every line was accepted and the last
    // line was the end record; a skipped or refused line is never reported as done.
    const bool complete = anyLine && everyLinePassed && !Upgrade_Abort && !reader.failed() &&
                          lastLine.contains(EndRecord);
    dialogs_.message(complete ? QStringLiteral("Download Complete.") : QStringLiteral("Unexpected end of file"),
                     MsgButtons::OK, MsgIcon::Information, Title());
    return complete ? UpgradeOutcome::Complete : UpgradeOutcome::Incomplete;
}

}  // namespace kv
