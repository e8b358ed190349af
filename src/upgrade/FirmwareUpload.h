#pragma once
// The firmware upgrade from the warning to the final message: the loader handshake,
// the choice of the file and the line-by-line upload with the loader's verdict on each
// line. It talks to the user through Dialogs, to the instrument through CommControl and
// waits on the Clock, so tests run it without a window or a port.

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

class QIODevice;

namespace kv {

class Clock;
class CommControl;
class Dialogs;

// How an upgrade run ended.
enum class UpgradeOutcome {
    Declined,         // Cancel on the first warning
    LoaderRefused,    // the loader answered FAIL to the entry bytes
    NoResponse,       // Cancel on the "Hardware not responding" prompt
    FileNotWanted,    // Cancel on "Select file to download?"
    FileNotChosen,    // the file dialog was cancelled
    NotConfirmed,     // Cancel on "Ready to download"
    CannotOpenFile,   // the chosen file could not be opened
    Complete,         // every line went out and was answered PASS, ending with the end record
    Incomplete,       // "Unexpected end of file"
};

class FirmwareUpload {
public:
    // comOpen / comClose open and close the main window's port (its Com_Open and
    // Com_Close), so the port settings stay in one place.
    FirmwareUpload(CommControl& comm, Clock& clock, Dialogs& dialogs, std::function<void()> comOpen,
                   std::function<void()> comClose);

    // Runs the whole upgrade once, showing every message it needs.
    UpgradeOutcome run();

    static QString Title() { return QStringLiteral("Firmware Upgrade"); }

    bool Upgrade_Abort = false;
    QString Upgrade_File;
    int Err_Code = 0;     // 0, or why the file could not be chosen or read
    int linesSent = 0;    // lines the loader answered PASS

    // Opens the chosen file for reading; null when it cannot be opened. A QFile unless
    // a test hands in another device.
    std::function<std::unique_ptr<QIODevice>(const QString& path)> openFile;

private:
    bool Handshake(UpgradeOutcome& outcome);
    bool Choose_File(UpgradeOutcome& outcome);
    UpgradeOutcome Upload();

    CommControl& comm_;
    Clock& clock_;
    Dialogs& dialogs_;
    std::function<void()> comOpen_;
    std::function<void()> comClose_;
};

}  // namespace kv
