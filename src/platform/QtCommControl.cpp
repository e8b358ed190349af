#include "platform/QtCommControl.h"

#include <QDeadlineTimer>
#include <QFileInfo>

#include <QMetaObject>

#include "platform/PortMap.h"

namespace kv {

bool ApplyLineSettings(QSerialPort& port, const QString& settings)
{
    const QStringList f = settings.split(QLatin1Char(','));
    if (f.size() != 4)
        return false;
    bool ok = false;
    const int baud = f[0].trimmed().toInt(&ok);
    if (!ok || baud <= 0)
        return false;
    const QString p = f[1].trimmed().toLower();
    QSerialPort::Parity parity;
    if (p == QLatin1String("n"))
        parity = QSerialPort::NoParity;
    else if (p == QLatin1String("e"))
        parity = QSerialPort::EvenParity;
    else if (p == QLatin1String("o"))
        parity = QSerialPort::OddParity;
    else if (p == QLatin1String("m"))
        parity = QSerialPort::MarkParity;
    else if (p == QLatin1String("s"))
        parity = QSerialPort::SpaceParity;
    else
        return false;
    const int bits = f[2].trimmed().toInt(&ok);
    if (!ok || bits < 5 || bits > 8)
        return false;
    const QString s = f[3].trimmed();
    QSerialPort::StopBits stop;
    if (s == QLatin1String("1"))
        stop = QSerialPort::OneStop;
    else if (s == QLatin1String("1.5"))
        stop = QSerialPort::OneAndHalfStop;
    else if (s == QLatin1String("2"))
        stop = QSerialPort::TwoStop;
    else
        return false;
    port.setBaudRate(baud);
    port.setParity(parity);
    port.setDataBits(static_cast<QSerialPort::DataBits>(bits));
    port.setStopBits(stop);
    return true;
}

QtCommControl::QtCommControl(QString appDir) : appDir_(std::move(appDir)), port_(std::make_unique<QSerialPort>())
{
    QObject::connect(port_.get(), &QSerialPort::errorOccurred, port_.get(),
                     [this](QSerialPort::SerialPortError e) { onError(e); });
    QObject::connect(port_.get(), &QIODevice::readyRead, port_.get(), [this] {
        if (!closePending_)
            announceArrival();
    });
}

void QtCommControl::rawReleased()
{
    // Announced from the event loop, not from inside the code that ends its hold.
    QMetaObject::invokeMethod(
        port_.get(),
        [this] {
            if (!rawHeld() && inBufferCount() > 0)
                announceArrival();
        },
        Qt::QueuedConnection);
}

void QtCommControl::setDeviceForPort(int port, const QString& device)
{
    overrides_[port] = device;
    portsListedAt_.invalidate();
}

int QtCommControl::rememberDevice(const QString& device, QString* reason)
{
    const int n = RememberDevice(appDir_, device, overrides_, reason);
    portsListedAt_.invalidate();  // the map changed: list the ports anew
    return n;
}

QtCommControl::~QtCommControl()
{
    if (port_->isOpen())
        port_->close();
}

OpenFailure::Kind Open_Failure_Kind(QSerialPort::SerialPortError error, bool userMayUse)
{
    switch (error) {
    case QSerialPort::NoError:
        return OpenFailure::Kind::None;
    case QSerialPort::DeviceNotFoundError:
        return OpenFailure::Kind::NoDevice;
    case QSerialPort::PermissionError:
        return userMayUse ? OpenFailure::Kind::Busy : OpenFailure::Kind::Permission;
    case QSerialPort::OpenError:
        return OpenFailure::Kind::Busy;  // already open (here or elsewhere)
    default:
        return OpenFailure::Kind::Other;
    }
}

bool QtCommControl::open(QString* error)
{
    auto fail = [this, error](const QString& why) {
        lastFailure_ = {OpenFailure::Kind::NoPort, QString(), why};
        if (error)
            *error = why;
        return false;
    };
    if (port_->isOpen())
        return fail(QStringLiteral("Port already open"));
    if (CommPort < 1 || CommPort > kMaxPort)
        return fail(QStringLiteral("No such port"));
    // Probing the ports 1..20 opens each in turn: the machine's port list is taken once
    // for such a burst (listing the serial devices reads thousands of system files).
    if (!portsListedAt_.isValid() || portsListedAt_.elapsed() > kPortListReuseMs) {
        portsListed_ = MachinePorts(appDir_, overrides_);
        portsListedAt_.start();
    }
    const QString path = portsListed_[CommPort];
    if (path.isEmpty())
        return fail(QStringLiteral("No such port"));
    return openOn(path, error);
}

bool QtCommControl::reopen(QString* error)
{
    if (openedPath_.isEmpty() || openedPort_ != CommPort)
        return open(error);
    if (port_->isOpen()) {
        if (error)
            *error = QStringLiteral("Port already open");
        return false;
    }
    return openOn(openedPath_, error);
}

bool QtCommControl::openOn(const QString& path, QString* error)
{
    auto fail = [this, path, error](const QString& why) {
        lastFailure_ = {OpenFailure::Kind::Other, path, why};
        if (error)
            *error = why;
        return false;
    };
    port_->setPortName(path);
    openedPath_ = path;
    openedPort_ = CommPort;
    if (!ApplyLineSettings(*port_, Settings))
        return fail(QStringLiteral("Bad line settings"));
    port_->setFlowControl(Handshaking == 0 ? QSerialPort::NoFlowControl : QSerialPort::HardwareControl);
    // The receive buffer grows as needed, so nothing is lost while the program is busy.
    port_->setReadBufferSize(0);
    closePending_ = false;
    ignoreErrors_ = true;  // a failed open reports through its result, not by closing
    const bool ok = port_->open(QIODevice::ReadWrite);
    ignoreErrors_ = false;
    if (!ok) {
        const QFileInfo device(path);
        lastFailure_ = {Open_Failure_Kind(port_->error(), device.isReadable() && device.isWritable()), path,
                        port_->errorString()};
        if (lastFailure_.kind == OpenFailure::Kind::Permission)
            lastFailure_.access = Read_Device_Access(path);
        if (error)
            *error = port_->errorString();
        return false;
    }
    lastFailure_ = {};
    port_->clearError();
    ++opened_;
    openedNs_ = QDeadlineTimer::current().deadlineNSecs();
    return true;
}

void QtCommControl::close()
{
    closePending_ = false;
    if (port_->isOpen())
        port_->close();
}

bool QtCommControl::isOpen() const
{
    return port_->isOpen();
}

void QtCommControl::setDTREnable(bool on)
{
    if (!port_->isOpen())
        return;
    // Pseudo-terminals and some adapters have no modem lines; that is no fault here.
    ignoreErrors_ = true;
    port_->setDataTerminalReady(on);
    ignoreErrors_ = false;
    port_->clearError();
}

void QtCommControl::setRTSEnable(bool on)
{
    if (!port_->isOpen())
        return;
    ignoreErrors_ = true;
    port_->setRequestToSend(on);
    ignoreErrors_ = false;
    port_->clearError();
}

int QtCommControl::inBufferCount()
{
    if (!port_->isOpen() || closePending_)
        return 0;
    return static_cast<int>(std::min<qint64>(port_->bytesAvailable(), 1 << 30));
}

QByteArray QtCommControl::input()
{
    if (!port_->isOpen() || closePending_)
        return {};
    return InputLen > 0 ? port_->read(InputLen) : port_->readAll();
}

bool QtCommControl::output(const QByteArray& bytes)
{
    if (!port_->isOpen() || closePending_)
        return false;
    // Every byte goes out as itself (0..255); the write is pushed to the device at once.
    if (port_->write(bytes) != bytes.size())
        return false;
    port_->flush();
    return true;
}

void QtCommControl::onError(QSerialPort::SerialPortError e)
{
    if (ignoreErrors_ || !port_->isOpen())
        return;
    // A read or write failure on an open serial port means its device has gone
    // (unplugged adapter, instrument side of a link closed). Close the port so that it
    // reports nothing waiting and its notifier cannot fire again and again. The close
    // is queued: the port is still inside its own notification here.
    if (e == QSerialPort::ResourceError || e == QSerialPort::ReadError || e == QSerialPort::WriteError) {
        if (closePending_)
            return;
        closePending_ = true;
        ++lost_;
        QMetaObject::invokeMethod(
            port_.get(),
            [this] {
                if (closePending_) {
                    closePending_ = false;
                    if (port_->isOpen())
                        port_->close();
                    if (portLost)
                        portLost();
                }
            },
            Qt::QueuedConnection);
    }
}

}  // namespace kv
