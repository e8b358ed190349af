#include "upgrade/UpgradeCommand.h"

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

int Run_Upgrade_Command(frmMain& main, const std::function<void(const QString&)>& print)
{
    SessionState& s = main.state;
    main.Load_Config();
    if (s.Port_Once >= 0)
        s.Port_Setting = s.Port_Once;
    main.Init_Ports();
    const int port = s.Port_Setting;
    if (port < 1 || port >= static_cast<int>(s.Port_Exists.size()) || !s.Port_Exists[port]) {
        print(port < 1 ? QStringLiteral("No instrument port: give --port N or --device PATH")
                       : QStringLiteral("Port %1 cannot be opened").arg(port));
        return 1;
    }
    s.Comm_Port = static_cast<int16_t>(port);
    FirmwareUpload upload(main.sv.Comm1, main.sv.clock, main.sv.dialogs, [&main] { main.Com_Open(); },
                          [&main] { main.Com_Close(); });
    const UpgradeOutcome outcome = upload.run();
    main.Com_Close();
    return outcome == UpgradeOutcome::Complete ? 0 : 1;
}

}  // namespace kv
