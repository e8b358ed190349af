#pragma once
// The firmware upload from the command line (service use): the same upload as the
// Tools menu's, on the instrument at the program's port, with no window. Every message
// the upload shows goes to the terminal as one line; the confirmations are taken as
// given by the command, a failure is not retried.

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "platform/Dialogs.h"

namespace kv {

class frmMain;
class FirmwareUpload;

// Answers the upload's questions for a command-line run and prints every message.
class CommandLineDialogs : public Dialogs {
public:
    CommandLineDialogs(QString file, std::function<void(const QString&)> print)
        : file_(std::move(file)), print_(std::move(print)) {}
    MsgResult message(const MessageRequest& request) override;
    std::optional<QString> chooseFile(const FileRequest& request) override;
    std::optional<VbColor> chooseColour(VbColor initial) override;
    using Dialogs::message;

private:
    QString file_;
    std::function<void(const QString&)> print_;
};

// The command's run: the upload on the port the main window would start on (the
// command line's, else the remembered one), driven by the application's event loop.
// The session file is read, never written.
//
//   UpgradeCommand command(main, printError);
//   if (!command.start()) return command.exitStatus();
//   connect finished(status) to QCoreApplication::exit; return app.exec();
class UpgradeCommand : public QObject {
    Q_OBJECT
public:
    UpgradeCommand(frmMain& main, std::function<void(const QString&)> printError, QObject* parent = nullptr);
    ~UpgradeCommand() override;

    // Reads the session file and looks for the port. False (the reason printed) when
    // there is none to upload to; otherwise the upload starts from the event loop.
    bool start();
    // 0 only when the instrument took the whole file ("Download Complete."), else 1.
    int exitStatus() const { return exitStatus_; }

signals:
    // The upload has ended and the port is closed.
    void finished(int exitStatus);

private:
    frmMain& main_;
    std::function<void(const QString&)> printError_;
    std::unique_ptr<FirmwareUpload> upload_;
    int exitStatus_ = 1;
};

}  // namespace kv
