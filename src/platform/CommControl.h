#pragma once
// The serial control: one port at a time, opened with fixed line settings, read one
// character at a time by polling the waiting count. QtCommControl (QSerialPort) talks to
// real ports; MemoryCommControl is an in-memory port for unit tests.

#include <QByteArray>
#include <QString>
#include <deque>
#include <functional>
#include <set>

#include "platform/Clock.h"

namespace kv {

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

    // Blocks until a character waits or the monotonic deadline passes, running window
    // events meanwhile. True when a character waits.
    virtual bool waitForInput(Clock& clock, double deadline) = 0;

    // Opens port CommPort again on the device it was last opened on, without looking
    // the number up anew (a reconnection wants that device and no other).
    virtual bool reopen(QString* error = nullptr) { return open(error); }

    // Device path of the open port (empty when closed or when the control has none).
    virtual QString devicePath() const { return {}; }

    // Called, from the event loop, after an open port failed (its device vanished or a
    // read failed) and closed itself. A close asked for by the program is not a loss.
    std::function<void()> portLost;
};

// An in-memory port: tests say which ports exist, feed received bytes and read back
// what was written.
class MemoryCommControl : public CommControl {
public:
    std::set<int> existing{1};  // port numbers that can be opened
    std::set<int> busy;         // port numbers that exist but refuse to open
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
    bool waitForInput(Clock& clock, double deadline) override;
    QString devicePath() const override { return open_ ? QStringLiteral("mem:%1").arg(CommPort) : QString(); }

    // The device goes away: the port closes itself and reports the loss.
    void unplug();

private:
    bool open_ = false;
};

}  // namespace kv
