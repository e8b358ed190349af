#pragma once
// The serial control: one port at a time, opened with fixed line settings, read one
// character at a time. QtCommControl (QSerialPort) talks to real ports; MemoryCommControl
// is an in-memory port for unit tests.
//
// Arrivals: the control calls onArrival whenever characters have come in (from whatever
// event loop runs: the main loop's waits, a menu, a modal dialog), so the measurement
// stream is read when it arrives. A part that talks to the instrument itself (detection,
// firmware upload) holds a RawHold while it does: onArrival is not told meanwhile, and
// the holder reads the port itself, told of arrivals through its hold's own callback
// or by polling inBufferCount()/input().

#include <QByteArray>
#include <QString>
#include <deque>
#include <functional>
#include <map>
#include <set>

#include "platform/Clock.h"
#include "platform/DeviceAccess.h"

namespace kv {

// Why the last open of a port failed, as the system said it.
struct OpenFailure {
    enum class Kind {
        None,        // the last open succeeded (or none was tried)
        NoPort,      // no device is known for the port number
        NoDevice,    // the device named for it is not there
        Permission,  // the device is there and this user may not open it
        Busy,        // the device is there and another program holds it
        Other,
    };
    Kind kind = Kind::None;
    QString device;      // the device path tried; empty for NoPort
    QString systemText;  // the system's own words ("Permission denied")
    DeviceAccess access = {};  // Permission: the device's owner, group and mode, and the user's groups
};

class CommControl {
public:
    virtual ~CommControl() = default;

    // Properties applied at the next open.
    int CommPort = 1;                    // 1..20
    QString Settings = "9600,n,8,1";
    int InBufferSize = 1024;
    int Handshaking = 0;                 // 0 = none
    int InputLen = 0;                    // characters returned by one input(); 0 = all

    // Opens port CommPort; false and a reason when it is absent or busy.
    virtual bool open(QString* error = nullptr) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    virtual void setDTREnable(bool on) = 0;
    virtual void setRTSEnable(bool on) = 0;

    // Received characters not yet read; 0 while the port is closed.
    virtual int inBufferCount() = 0;
    // Up to InputLen waiting characters (all when 0), removed from the buffer.
    virtual QByteArray input() = 0;
    // Sends the bytes at once, 0..255 each as itself; false when closed or failed.
    virtual bool output(const QByteArray& bytes) = 0;

    // Opens port CommPort again on the device it was last opened on, without looking
    // the number up anew (a reconnection wants that device and no other).
    virtual bool reopen(QString* error = nullptr) { return open(error); }

    // Device path of the open port (empty when closed or when the control has none).
    virtual QString devicePath() const { return {}; }

    // Gives `device` (a serial device or pseudo-terminal the user named) a port number
    // that stays: the number, or 0 with the reason when it could not be kept.
    virtual int rememberDevice(const QString& device, QString* reason = nullptr)
    {
        Q_UNUSED(device);
        if (reason)
            *reason = QStringLiteral("this serial control keeps no devices");
        return 0;
    }

    // Why the last open() or reopen() failed (kind None after one that succeeded).
    const OpenFailure& lastOpenFailure() const { return lastFailure_; }

    // Called, from the event loop, after an open port failed (its device vanished or a
    // read failed) and closed itself. A close asked for by the program is not a loss.
    std::function<void()> portLost;

    // Called when characters have arrived, unless a RawHold is held.
    std::function<void()> onArrival;

    // While one exists, arrivals are not announced to onArrival: its owner reads the
    // port itself. `arrived`, when given, is called instead whenever characters arrive
    // while this is the latest hold (the owner need not poll). Characters still waiting
    // when the last hold ends are announced to onArrival then.
    class RawHold {
    public:
        explicit RawHold(CommControl& c, std::function<void()> arrived = {})
            : c_(c), outer_(std::move(c.heldArrival_))
        {
            c_.heldArrival_ = std::move(arrived);
            ++c_.rawHolds_;
        }
        ~RawHold()
        {
            c_.heldArrival_ = std::move(outer_);
            if (--c_.rawHolds_ == 0)
                c_.rawReleased();
        }
        RawHold(const RawHold&) = delete;
        RawHold& operator=(const RawHold&) = delete;

    private:
        CommControl& c_;
        std::function<void()> outer_;  // the callback of the hold this one covers
    };
    bool rawHeld() const { return rawHolds_ > 0; }

protected:
    OpenFailure lastFailure_;

    // Tells onArrival, or the latest hold's callback while a hold is in force.
    void announceArrival()
    {
        if (rawHolds_ == 0) {
            if (onArrival)
                onArrival();
        } else if (heldArrival_) {
            // A copy: the call may end the hold that owns the callback.
            const std::function<void()> arrived = heldArrival_;
            arrived();
        }
    }
    // The last hold ended: announce what waits (a port may do so later, from its loop).
    virtual void rawReleased()
    {
        if (inBufferCount() > 0)
            announceArrival();
    }

private:
    int rawHolds_ = 0;
    std::function<void()> heldArrival_;  // the latest hold's arrival callback
};

// An in-memory port: tests say which ports exist, feed received bytes and read back
// what was written.
class MemoryCommControl : public CommControl {
public:
    std::set<int> existing{1};  // port numbers that can be opened
    std::set<int> busy;         // port numbers that exist but refuse to open (in use)
    std::set<int> refused;      // port numbers that exist but this user may not open
    std::set<int> absent;       // port numbers named for a device that is not there
    // What a refused port's device says about its owner, group and mode.
    DeviceAccess refusedAccess{true, QStringLiteral("root"), QStringLiteral("dialout"), 0660,
                               QStringLiteral("tester"), {QStringLiteral("tester")}, {QStringLiteral("tester")}};
    std::map<int, QString> devices;  // devices given by the user (rememberDevice), by number
    QByteArray received;        // bytes waiting to be read
    QByteArray written;         // every byte written, in order
    std::vector<QByteArray> writes;  // every write call separately
    int openCount = 0;
    bool dtr = false, rts = false;

    bool open(QString* error = nullptr) override;
    void close() override { open_ = false; }
    bool isOpen() const override { return open_; }
    void setDTREnable(bool on) override { dtr = on; }
    void setRTSEnable(bool on) override { rts = on; }
    int inBufferCount() override { return open_ ? received.size() : 0; }
    QByteArray input() override;
    bool output(const QByteArray& bytes) override;
    QString devicePath() const override { return open_ ? deviceOf(CommPort) : QString(); }
    // The device a remembered path was given, or the first number no port uses: it
    // exists from then on.
    int rememberDevice(const QString& device, QString* reason = nullptr) override;
    QString deviceOf(int port) const
    {
        const auto it = devices.find(port);
        return it != devices.end() ? it->second : QStringLiteral("mem:%1").arg(port);
    }

    // The device goes away: the port closes itself and reports the loss.
    void unplug();

    // Bytes come in from the line: appended to `received` and announced, as a real port
    // does from its event loop. (Appending to `received` directly announces nothing.)
    void arrive(const QByteArray& bytes);

private:
    bool open_ = false;
};

}  // namespace kv
