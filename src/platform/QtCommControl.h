#pragma once
// The serial control on a real port (QSerialPort). Port N is resolved by PortMap when
// it is opened: "COM<N>" on Windows, else ports.map beside the program and the machine's
// serial ports (the list is reused for a second, so probing all ports lists once).
// Received characters are buffered by the event dispatcher and announced through
// onArrival as they come; a port whose device vanishes (unplugged) closes itself, after
// which it reports nothing waiting.

#include <QElapsedTimer>
#include <QSerialPort>
#include <array>
#include <map>
#include <memory>

#include "platform/CommControl.h"

namespace kv {

class QtCommControl : public CommControl {
public:
    // `appDir` is the folder that holds ports.map (the program's folder).
    explicit QtCommControl(QString appDir);
    ~QtCommControl() override;

    // Port `port` is `device` for this run, whatever ports.map says (not written anywhere).
    void setDeviceForPort(int port, const QString& device);

    bool open(QString* error = nullptr) override;
    bool reopen(QString* error = nullptr) override;
    void close() override;
    bool isOpen() const override;
    void setDTREnable(bool on) override;
    void setRTSEnable(bool on) override;
    int inBufferCount() override;
    QByteArray input() override;
    bool output(const QByteArray& bytes) override;

    // Pins the device in ports.map (see RememberDevice).
    int rememberDevice(const QString& device, QString* reason = nullptr) override;
    // Device path the port was opened on (empty when closed).
    QString devicePath() const override { return isOpen() ? openedPath_ : QString(); }
    // Times the port closed itself because its device failed or vanished.
    int lostCount() const { return lost_; }
    // Times a port was opened (successfully) since the control was made.
    int openCount() const { return opened_; }
    // The machine's monotonic time (ns) of the last successful open.
    qint64 lastOpenedNs() const { return openedNs_; }

protected:
    void rawReleased() override;

private:
    void onError(QSerialPort::SerialPortError error);
    bool openOn(const QString& path, QString* error);

    QString appDir_;
    std::map<int, QString> overrides_;
    // The resolved port list, reused for a moment so that probing 20 ports lists once.
    static constexpr qint64 kPortListReuseMs = 1000;
    std::array<QString, 21> portsListed_;
    QElapsedTimer portsListedAt_;
    std::unique_ptr<QSerialPort> port_;
    bool ignoreErrors_ = false;  // modem-line calls a pseudo-terminal does not support
    bool closePending_ = false;
    int lost_ = 0;
    int opened_ = 0;
    qint64 openedNs_ = 0;
    QString openedPath_;
    int openedPort_ = 0;
};

// What a failed QSerialPort::open() means: the error it set, and whether this user may
// read and write the device (a refusal with the device readable and writable is another
// program's hold on it, or its lock file).
OpenFailure::Kind Open_Failure_Kind(QSerialPort::SerialPortError error, bool userMayUse);

// Line settings "9600,n,8,1" applied to a port; false when the text is malformed.
bool ApplyLineSettings(QSerialPort& port, const QString& settings);

}  // namespace kv
