/*
 * Probes ports 1..20, records each one's device path, missing devices and refusals, and rebuilds
 * the Port menu from that. The menu handlers then set Port_Setting and Comm_Port and reopen
 * through Com_Close and Com_Open. Writes go through own_ and reads through s_, both bound to the
 * same state, so a value written is seen at once. Failures reach refusalNote in one line and
 * dialogs_ in full, using the PortRefusal texts.
 */
#include "link/PortControl.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

#include "link/FrameDecoder.h"
#include "platform/CommControl.h"
#include "platform/Dialogs.h"

namespace kv {

namespace {

// A character device (a serial port, a pseudo-terminal), links followed. Elsewhere every
// existing path is taken and the port's open decides.
bool Is_Device(const QString& path)
{
#ifdef Q_OS_UNIX
    // stat follows symbolic links, so a link to a serial device passes, and S_ISCHR accepts only
    // character devices.
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISCHR(st.st_mode);
#else
    return QFileInfo::exists(path);
#endif
}

}  // namespace

PortControl::PortControl(SessionState& state, CommControl& comm, Dialogs& dialogs, Menus menus)
    : s_(state), own_(state), comm_(comm), dialogs_(dialogs), m_(menus)
{
}

void PortControl::Init_Ports()
{
    own_.Port_Exists[0] = false;
    refusals_.clear();
    missing_.fill(false);
    for (int i = 1; i <= 20; ++i) {
        // A port exists when it can be opened; it is closed again at once. One whose
        // device is there but refuses is left out too, and its reason kept.
        comm_.CommPort = i;
        // CommPort is left at 20 after the loop; Com_Open sets it again before it opens.
        own_.Port_Exists[i] = comm_.open();
        devices_[i] = comm_.isOpen() ? comm_.devicePath() : comm_.lastOpenFailure().device;
        // s_.Port_Exists[i] is the result written just above; a port counts as missing only when
        // its open failed because no device was there.
        missing_[i] = !s_.Port_Exists[i] && comm_.lastOpenFailure().kind == OpenFailure::Kind::NoDevice;
        if (comm_.isOpen())
            comm_.close();
        const OpenFailure& f = comm_.lastOpenFailure();
        // Only permission and busy failures are kept; a missing device or an unknown number is not
        // a refusal.
        if (!s_.Port_Exists[i] && (f.kind == OpenFailure::Kind::Permission || f.kind == OpenFailure::Kind::Busy))
            refusals_.push_back({i, f});
    }
    // Only the first refusal reaches the status line; Refusal_Detail lists all of them.
    if (!refusals_.empty() && refusalNote)
        refusalNote(Port_Refusal_Note(refusals_.front().port, refusals_.front().failure));
    QAction* none = m_.portItems[0];
    // The none item is shown first and hidden again as soon as any port exists, so it stays only
    // when no port opened.
    if (none)
        none->setVisible(true);
    for (int i = 1; i <= 20; ++i) {
        QAction* item = m_.portItems[i];
        if (!item)
            continue;
        if (s_.Port_Exists[i]) {
            item->setText(Port_Item_Caption(i));
            item->setVisible(true);
            item->setEnabled(true);
            if (none)
                none->setVisible(false);
            // All checks are cleared; mnuSourcePortComm_Click marks the chosen port.
            item->setChecked(false);
        } else {
            item->setVisible(false);
        }
    }
}

QString PortControl::Port_Device(int port) const
{
    return port >= 1 && port <= 20 ? devices_[port] : QString();
}

std::vector<std::pair<int, QString>> PortControl::Missing_Ports() const
{
    std::vector<std::pair<int, QString>> out;
    for (int i = 1; i <= 20; ++i)
        if (missing_[i])
            out.emplace_back(i, devices_[i]);
    return out;
}

QString PortControl::Refusal_Detail() const
{
    QStringList lines;
    for (const PortRefusal& r : refusals_)
        lines << Port_Refusal_Detail(r.port, r.failure);
    return lines.join(QStringLiteral("\n\n"));
}

QString PortControl::Port_Item_Caption(int port)
{
    // The access key goes before the last digit: "Comm1:" has six characters and gets '&' at 4,
    // giving "Comm&1:"; "Comm12:" gets it at 5, giving "Comm1&2:".
    QString caption = QStringLiteral("Comm%1:").arg(port);
    caption.insert(caption.size() - 2, QLatin1Char('&'));
    return caption;
}

QString PortControl::Open_Error_Text(int port)
{
    return QStringLiteral("Error Opening Comm%1:9600,n,8,1").arg(port);
}

bool PortControl::Com_Open()
{
    // Port 0 means none, so nothing is opened and the call still succeeds.
    if (s_.Comm_Port == 0 || comm_.isOpen())
        return true;
    if (portOpening)
        portOpening();
    comm_.CommPort = s_.Comm_Port;
    // The line settings the open error message names: 9600 baud, no parity, 8 data bits, 1 stop
    // bit.
    comm_.Settings = QStringLiteral("9600,n,8,1");
    comm_.InBufferSize = 100;
    comm_.Handshaking = 0;
    comm_.InputLen = 1;
    if (!comm_.open()) {
        const OpenFailure failure = comm_.lastOpenFailure();
        if (refusalNote)
            refusalNote(Port_Refusal_Note(s_.Comm_Port, failure));
        MessageRequest box{Open_Error_Text(s_.Comm_Port), MsgButtons::OK, MsgIcon::Critical,
                           QStringLiteral("Open Comms Port")};
        // The box's detail carries the full reason, the status line the one-line note.
        box.detail = Port_Refusal_Detail(s_.Comm_Port, failure);
        dialogs_.message(box);
        // While the program starts, the search goes on (start-up clears the flag when
        // it ends); once the loop runs the program quits through the Exit steps, so
        // the session and settings files are written.
        if (!s_.First_Activate && quitProgram)
            quitProgram();
        else if (markQuit)
            markQuit();
        return false;
    }
    comm_.setDTREnable(true);
    comm_.setRTSEnable(true);
    return true;
}

void PortControl::Restore(int16_t port, bool sensorRemote)
{
    own_.Port_Setting = port;
    own_.Sensor_Remote = sensorRemote;
}

void PortControl::Use_Port_Once()
{
    if (s_.Port_Once < 0)
        return;
    // The remembered setting is kept aside so the session file can still write it.
    own_.Port_Remembered = s_.Port_Setting;
    own_.Port_Setting = s_.Port_Once;
}

void PortControl::Use_Comm_Port(int16_t port)
{
    own_.Comm_Port = port;
}

void PortControl::Forget_Instrument()
{
    own_.Model_Number = 0;
    if (m_.sensorLocal)
        m_.sensorLocal->setChecked(true);
    if (m_.sensorRemote)
        m_.sensorRemote->setChecked(false);
}

void PortControl::Com_Close()
{
    if (comm_.isOpen())
        comm_.close();
}

void PortControl::mnuSourcePortComm_Click(int index)
{
    // Index 0 is accepted: every port is unchecked, Comm_Port becomes 0, the open port is closed
    // and Com_Open returns without opening anything.
    if (index < 0 || index > 20)
        return;
    for (int i = 1; i <= 20; ++i)
        if (m_.portItems[i])
            m_.portItems[i]->setChecked(false);
    if (m_.portItems[index])
        m_.portItems[index]->setChecked(true);
    own_.Port_Setting = static_cast<int16_t>(index);
    own_.Comm_Port = static_cast<int16_t>(index);
    Com_Close();
    Com_Open();
}

bool PortControl::mnuSourcePortDevice_Click()
{
    const QString title = QStringLiteral("Device");
    std::optional<QString> chosen = dialogs_.chooseDevice(DeviceRequest{title});
    if (!chosen || chosen->trimmed().isEmpty())
        return false;
    QString path = chosen->trimmed();
    // Only a lone ~ or a leading ~/ is expanded.
    if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/")))
        path = QDir::homePath() + path.mid(1);
    // A relative path such as ttyUSB0 is taken from the home directory, not from /dev; cleanPath
    // removes . and .. parts.
    path = QDir::cleanPath(QDir(QDir::homePath()).absoluteFilePath(path));
    // tell always returns false, so each early return below reports that no port was chosen.
    auto tell = [&](const QString& text, const QString& detail = {}) {
        MessageRequest box{text, MsgButtons::OK, MsgIcon::Exclamation, title};
        box.detail = detail;
        dialogs_.message(box);
        return false;
    };
    const QFileInfo info(path);
    if (!info.exists())
        return tell(QStringLiteral("%1 is not there.").arg(path),
                    QStringLiteral("Check the path; a simulator's link is there only while the simulator runs."));
    if (!Is_Device(path))
        return tell(QStringLiteral("%1 is not a serial device.").arg(path),
                    QStringLiteral("Choose a serial device (/dev/ttyUSB0, /dev/ttyACM0, a name in /dev/serial/by-id/) "
                                   "or a pseudo-terminal, or a link to one."));
    QString reason;
    // The serial control gives the path a lasting port number; anything outside 1..20 counts as
    // failure, with its reason shown.
    const int port = comm_.rememberDevice(path, &reason);
    if (port < 1 || port > 20)
        return tell(QStringLiteral("%1 could not be given a port number.").arg(path), reason);
    Com_Close();
    // The old port is closed before the probe so Init_Ports can open it, and the menu is rebuilt
    // so the new port has an item.
    Init_Ports();
    if (!s_.Port_Exists[port]) {
        // Remembered, but this user may not open it now: say why and leave the port as it was.
        comm_.CommPort = port;
        // Opened once more only to fill lastOpenFailure for this port, since Init_Ports' probes of
        // later ports overwrote it.
        comm_.open();
        if (comm_.isOpen())
            comm_.close();
        const OpenFailure failure = comm_.lastOpenFailure();
        if (refusalNote)
            refusalNote(Port_Refusal_Note(port, failure));
        // The port in use before goes on (it opened in the probe just now).
        if (s_.Comm_Port >= 1 && s_.Comm_Port <= 20 && s_.Port_Exists[s_.Comm_Port]) {
            Com_Open();
            if (m_.portItems[s_.Comm_Port])
                m_.portItems[s_.Comm_Port]->setChecked(true);
        }
        return tell(QStringLiteral("%1 is Comm%2 from now on, but it cannot be opened.").arg(path).arg(port),
                    Port_Refusal_Detail(port, failure));
    }
    mnuSourcePortComm_Click(port);
    return comm_.isOpen();
}

void PortControl::mnuSourceSensorLocal_Click()
{
    comm_.output(QByteArrayLiteral("SL\r"));
    own_.Sensor_Remote = false;
    if (m_.sensorLocal)
        m_.sensorLocal->setChecked(true);
    if (m_.sensorRemote)
        m_.sensorRemote->setChecked(false);
}

void PortControl::mnuSourceSensorRemote_Click()
{
    comm_.output(QByteArrayLiteral("SR\r"));
    own_.Sensor_Remote = true;
    if (m_.sensorRemote)
        m_.sensorRemote->setChecked(true);
    if (m_.sensorLocal)
        m_.sensorLocal->setChecked(false);
}

void PortControl::mnuTransparentMode_Click()
{
    if (!comm_.isOpen()) {
        // A checkable item toggles itself when chosen; nothing was sent, so the mark
        // stays as it was.
        if (m_.transparentMode)
            m_.transparentMode->setChecked(transparentSent_);
        return;
    }
    // The three bytes are sent one by one; transparentSent_ then stays true, so a later click with
    // the port closed keeps the item checked.
    for (int i = 0; i < 3; ++i)
        comm_.output(Transparent_Mode_Byte(i));
    transparentSent_ = true;
    if (m_.transparentMode)
        m_.transparentMode->setChecked(true);
}

}  // namespace kv
