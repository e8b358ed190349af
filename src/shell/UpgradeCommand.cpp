#include "shell/UpgradeCommand.h"

#include <QTimer>

#include "link/PortControl.h"
#include "shell/frmMain.h"
#include "upgrade/FirmwareUpload.h"

namespace kv {

MsgResult CommandLineDialogs::message(const MessageRequest& request)
{
    print_(request.title.isEmpty() ? request.text : request.title + QStringLiteral(": ") + request.text);
    if (request.buttons == MsgButtons::OK)
        return MsgResult::OK;
    // The upload's own confirmations (the warning, "Select file", "Ready to download")
    // default to Cancel in the window; here the command already said yes to them. Any
    // other question follows a failure, and a command does not retry it.
    return request.cancelIsDefault ? MsgResult::OK : MsgResult::Cancel;
}

std::optional<QString> CommandLineDialogs::chooseFile(const FileRequest&)
{
    return file_;
}

std::optional<VbColor> CommandLineDialogs::chooseColour(VbColor)
{
    return std::nullopt;
}

UpgradeCommand::UpgradeCommand(frmMain& main, std::function<void(const QString&)> printError, QObject* parent)
    : QObject(parent), main_(main), printError_(std::move(printError))
{
}

UpgradeCommand::~UpgradeCommand() = default;

bool UpgradeCommand::start()
{
    const SessionState& s = main_.state;
    main_.Find_Program_Files();
    main_.Load_Config();
    main_.ports->Use_Port_Once();
    main_.Init_Ports();
    const int port = s.Port_Setting;
    if (port < 1 || port >= static_cast<int>(s.Port_Exists.size()) || !s.Port_Exists[port]) {
        printError_(port < 1 ? QStringLiteral("No instrument port: give --port N or --device PATH")
                             : QStringLiteral("Port %1 cannot be opened").arg(port));
        exitStatus_ = 1;
        return false;
    }
    main_.ports->Use_Comm_Port(static_cast<int16_t>(port));
    upload_ = std::make_unique<FirmwareUpload>(main_.sv.Comm1, main_.sv.clock, main_.sv.dialogs,
                                               [this] { main_.Com_Open(); }, [this] { main_.Com_Close(); });
    connect(upload_.get(), &FirmwareUpload::finished, this, [this](UpgradeOutcome outcome) {
        main_.Com_Close();
        exitStatus_ = outcome == UpgradeOutcome::Complete ? 0 : 1;
        emit finished(exitStatus_);
    });
    // The first message comes once the event loop runs, so its end can end the loop.
    QTimer::singleShot(0, upload_.get(), &FirmwareUpload::start);
    return true;
}

}  // namespace kv
