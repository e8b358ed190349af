#pragma once
// The firmware upgrade from the warning to the final message: the loader handshake,
// the choice of the file and the line-by-line upload with the loader's verdict on each
// line. It talks to the user through Dialogs and to the instrument through CommControl,
// so tests run it without a window or a port.
//
// It is a small state machine: start() shows the warning and returns once the first
// wait begins; every wait for the loader (the quiet time, each answer) is a step on a
// timer and on the port's arrivals (LoaderLink), so no handler waits and the window's
// event loop runs on between the steps. finished() reports the end. The questions to
// the user are the only modal parts.
//
//   warning ─OK─> handshake: quiet, 0.2 s drain, entry bytes, answer
//        ├─ PASS ─> file: "Select file", file dialog, "Ready" ─> upload: one line,
//        │                                                        its answer, next line
//        ├─ FAIL ─> message, end
//        └─ other ─> one more answer, "Hardware not responding": OK repeats the handshake

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "upgrade/LoaderProtocol.h"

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
    Stopped,          // stop() ended it (the program closes): no more bytes, no more messages
};

class FirmwareUpload : public QObject {
    Q_OBJECT
public:
    // comOpen / comClose open and close the main window's port (its Com_Open and
    // Com_Close), so the port settings stay in one place.
    FirmwareUpload(CommControl& comm, Clock& clock, Dialogs& dialogs, std::function<void()> comOpen,
                   std::function<void()> comClose, QObject* parent = nullptr);
    ~FirmwareUpload() override;

    // Runs the upgrade once, showing every message it needs: shows the warning and
    // returns when the first wait begins (or at the end, when it ends before one).
    // finished() follows, from the event loop or from within this call. The owner may
    // delete the upload after finished(), through deleteLater() when inside it.
    void start();
    // Ends a running upgrade where it stands: no more bytes go out, no more messages
    // show, the port stays as it is; finished(Stopped) follows at once.
    void stop();
    bool running() const { return running_; }
    UpgradeOutcome outcome() const { return outcome_; }

    // Ends a wait whose time is up (see LoaderLink::checkTime).
    void checkTime() { link_.checkTime(); }

    static QString Title() { return QStringLiteral("Firmware Upgrade"); }

    bool Upgrade_Abort = false;
    QString Upgrade_File;
    int Err_Code = 0;     // 0, or why the file could not be chosen or read
    int linesSent = 0;    // lines the loader answered PASS

    // Opens the chosen file for reading; null when it cannot be opened. A QFile unless
    // a test hands in another device.
    std::function<std::unique_ptr<QIODevice>(const QString& path)> openFile;

signals:
    void finished(kv::UpgradeOutcome outcome);

private:
    // The steps, in the order they follow each other.
    void Handshake();
    void Enter_Loader();
    void Entry_Answered(const QString& reply);
    void Not_Responding(const QString& second);
    void Choose_File();
    void Upload();
    void Next_Line();
    void Send_Line();
    void Line_Answered(const QString& reply);
    void End_Of_File();
    void Finish(UpgradeOutcome outcome);

    CommControl& comm_;
    Dialogs& dialogs_;
    std::function<void()> comOpen_;
    std::function<void()> comClose_;
    LoaderLink link_;
    bool running_ = false;
    UpgradeOutcome outcome_ = UpgradeOutcome::Declined;

    // The upload's own: the open file, the line going out and what the file held so far.
    std::unique_ptr<QIODevice> file_;
    std::unique_ptr<FirmwareLineReader> reader_;
    QByteArray line_;
    QByteArray lastLine_;
    bool anyLine_ = false;
    bool everyLinePassed_ = true;
};

}  // namespace kv
