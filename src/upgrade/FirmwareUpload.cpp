#include "upgrade/FirmwareUpload.h"

#include <QFile>
#include <QPointer>

#include "platform/CommControl.h"
#include "platform/Dialogs.h"

namespace kv {

namespace {

// A message box runs an event loop of its own, and so may a port callback (a failed
// open shows a message): the upload may have been stopped or deleted meanwhile.
bool Goes_On(const QPointer<FirmwareUpload>& upload)
{
    return upload && upload->running();
}

}  // namespace

FirmwareUpload::FirmwareUpload(CommControl& comm, Clock& clock, Dialogs& dialogs, std::function<void()> comOpen,
                               std::function<void()> comClose, QObject* parent)
    : QObject(parent),
      comm_(comm),
      dialogs_(dialogs),
      comOpen_(std::move(comOpen)),
      comClose_(std::move(comClose)),
      link_(comm, clock)
{
    openFile = [](const QString& path) -> std::unique_ptr<QIODevice> {
        auto file = std::make_unique<QFile>(path);
        if (!file->open(QIODevice::ReadOnly))
            return nullptr;
        return file;
    };
}

FirmwareUpload::~FirmwareUpload() = default;

void FirmwareUpload::start()
{
    if (running_)
        return;
    running_ = true;
    Upgrade_Abort = false;
    const QPointer<FirmwareUpload> self(this);
    const MsgResult warned = dialogs_.message(
        QStringLiteral("Warning! Starting firmware upgrade will render the device inoperable until new "
                       "firmware upgrade is complete"),
        MsgButtons::OKCancel, MsgIcon::Exclamation, Title(), true);
    if (!Goes_On(self))
        return;
    if (warned != MsgResult::OK) {
        Upgrade_Abort = true;
        Finish(UpgradeOutcome::Declined);
        return;
    }
    // From here to the end the loader's answers are read here, not by the measurement
    // stream.
    link_.hold();
    comOpen_();
    if (Goes_On(self))
        Handshake();
}

void FirmwareUpload::stop()
{
    if (!running_)
        return;
    Upgrade_Abort = true;
    Finish(UpgradeOutcome::Stopped);
}

void FirmwareUpload::Handshake()
{
    comm_.output(QuietCommand());
    link_.drain(QuietDrainSeconds, [this] { Enter_Loader(); });
}

void FirmwareUpload::Enter_Loader()
{
    comm_.output(LoaderEntryBytes());
    link_.acknowledge([this](const QString& reply) { Entry_Answered(reply); });
}

void FirmwareUpload::Entry_Answered(const QString& reply)
{
    const QPointer<FirmwareUpload> self(this);
    if (reply == QLatin1String("PASS")) {
        // The port stays closed while the user picks the file.
        comClose_();
        if (Goes_On(self))
            Choose_File();
        return;
    }
    if (reply == QLatin1String("FAIL")) {
        dialogs_.message(QStringLiteral("This should not happen, call manufacturer"), MsgButtons::OK,
                         MsgIcon::Information, Title());
        if (!Goes_On(self))
            return;
        comClose_();
        Upgrade_Abort = true;
        Finish(UpgradeOutcome::LoaderRefused);
        return;
    }
    // Silence or something unexpected: give the loader one more answer's time.
    link_.acknowledge([this](const QString& second) { Not_Responding(second); });
}

void FirmwareUpload::Not_Responding(const QString& second)
{
    const QPointer<FirmwareUpload> self(this);
    const MsgResult again = dialogs_.message(
        QStringLiteral("Hardware not responding (") + second + QStringLiteral("), check connections, try again "),
        MsgButtons::OKCancel, MsgIcon::Information, Title());
    if (!Goes_On(self))
        return;
    if (again == MsgResult::OK) {
        Handshake();
        return;
    }
    comClose_();
    Upgrade_Abort = true;
    Finish(UpgradeOutcome::NoResponse);
}

void FirmwareUpload::Choose_File()
{
    const QPointer<FirmwareUpload> self(this);
    const MsgResult select = dialogs_.message(QStringLiteral("Select file to download?"), MsgButtons::OKCancel,
                                              MsgIcon::Question, Title(), true);
    if (!Goes_On(self))
        return;
    if (select != MsgResult::OK) {
        Upgrade_Abort = true;
        Finish(UpgradeOutcome::FileNotWanted);
        return;
    }
    Err_Code = 0;
    FileRequest request;
    request.filter = QStringLiteral("Firmware Upgrade Files (*.KVH)|*.KVH");
    const auto chosen = dialogs_.chooseFile(request);
    if (!Goes_On(self))
        return;
    if (!chosen || chosen->isEmpty()) {
        Err_Code = 32755;  // the file dialog's "cancelled" error
        Finish(UpgradeOutcome::FileNotChosen);
        return;
    }
    Upgrade_File = *chosen;
    const MsgResult ready = dialogs_.message(QStringLiteral("Ready to download ") + Upgrade_File,
                                             MsgButtons::OKCancel, MsgIcon::Exclamation, Title(), true);
    if (!Goes_On(self))
        return;
    if (ready != MsgResult::OK) {
        Finish(UpgradeOutcome::NotConfirmed);
        return;
    }
    Upload();
}

void FirmwareUpload::Upload()
{
    const QPointer<FirmwareUpload> self(this);
    // From here on the port stays open, whatever the outcome.
    comOpen_();
    if (!Goes_On(self))
        return;
    Err_Code = 0;
    file_ = Upgrade_File.isEmpty() ? nullptr : openFile(Upgrade_File);
    if (!file_) {
        Err_Code = 53;  // file not found / cannot be opened
        dialogs_.message(QStringLiteral("Cannot open Disk File ") + Upgrade_File, MsgButtons::OK,
                         MsgIcon::Information, Title());
        if (Goes_On(self))
            Finish(UpgradeOutcome::CannotOpenFile);
        return;
    }
    reader_ = std::make_unique<FirmwareLineReader>(*file_);
    lastLine_.clear();
    anyLine_ = false;
    everyLinePassed_ = true;
    linesSent = 0;
    Next_Line();
}

void FirmwareUpload::Next_Line()
{
    if (Upgrade_Abort || !reader_->next(line_)) {
        End_Of_File();
        return;
    }
    lastLine_ = line_;
    anyLine_ = true;
    Send_Line();
}

void FirmwareUpload::Send_Line()
{
    comm_.output(line_ + '\r');
    link_.acknowledge([this](const QString& reply) { Line_Answered(reply); });
}

void FirmwareUpload::Line_Answered(const QString& reply)
{
    if (reply == QLatin1String("PASS")) {
        ++linesSent;
        Next_Line();
        return;
    }
    const QPointer<FirmwareUpload> self(this);
    const MsgResult retry = dialogs_.message(QStringLiteral("Error sending ") + QString::fromLatin1(line_),
                                             MsgButtons::RetryCancel, MsgIcon::Information, Title());
    if (!Goes_On(self))
        return;
    if (retry == MsgResult::Retry) {
        Send_Line();
        return;
    }
    Upgrade_Abort = true;
    everyLinePassed_ = false;
    Next_Line();  // ends the upload: no line is read after a cancel
}

void FirmwareUpload::End_Of_File()
{
    const bool readFailed = reader_->failed();
    if (readFailed)
        Err_Code = 57;  // device I/O error: the rest of the file was never sent
    reader_.reset();
    file_->close();
    file_.reset();

    // Success only when the whole file went out, every line was accepted and the last
    // line was the end record; a skipped or refused line is never reported as done.
    const bool complete = anyLine_ && everyLinePassed_ && !Upgrade_Abort && !readFailed &&
                          lastLine_.contains(EndRecord);
    const QPointer<FirmwareUpload> self(this);
    dialogs_.message(complete ? QStringLiteral("Download Complete.") : QStringLiteral("Unexpected end of file"),
                     MsgButtons::OK, MsgIcon::Information, Title());
    if (Goes_On(self))
        Finish(complete ? UpgradeOutcome::Complete : UpgradeOutcome::Incomplete);
}

void FirmwareUpload::Finish(UpgradeOutcome outcome)
{
    outcome_ = outcome;
    running_ = false;
    link_.release();
    reader_.reset();
    file_.reset();
    emit finished(outcome);
}

}  // namespace kv
