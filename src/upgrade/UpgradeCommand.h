#pragma once
// The firmware upload from the command line (service use): the same upload as the
// Tools menu's, on the instrument at the program's port, with no window. Every message
// the upload shows goes to the terminal as one line; the confirmations are taken as
// given by the command, a failure is not retried.

#include <QString>
#include <functional>

#include "platform/Dialogs.h"

namespace kv {

class frmMain;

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

// Runs the upload on the port the main window would start on (the command line's,
// else the remembered one) and returns the exit status: 0 only when the instrument took
// the whole file ("Download Complete."). The session file is read, never written.
int Run_Upgrade_Command(frmMain& main, const std::function<void(const QString&)>& print);

}  // namespace kv
