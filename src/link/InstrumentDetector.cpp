#include "link/InstrumentDetector.h"

#include <QAction>
#include <QMenu>

#include "link/FrameDecoder.h"
#include "link/PortControl.h"
#include "platform/Clock.h"
#include "platform/CommControl.h"
#include "platform/Dialogs.h"

namespace kv {

InstrumentDetector::InstrumentDetector(SessionState& state, CommControl& comm, Clock& clock, Dialogs& dialogs,
                                       PortControl& ports, Menus menus)
    : s_(state), comm_(comm), clock_(clock), dialogs_(dialogs), ports_(ports), m_(menus)
{
}

QString InstrumentDetector::No_Hardware_Text(const QString& Failed_Reason)
{
    return Failed_Reason + QStringLiteral("\r\nCheck connection and Retry, or Cancel to run in demo mode.");
}

bool InstrumentDetector::Check_Version(QString& Failed_Reason)
{
    Info(QStringLiteral("Checking Port %1 for Hardware").arg(s_.Comm_Port));
    // The instrument's answers are read here, not by the measurement stream.
    CommControl::RawHold hold(comm_);
    ports_.Com_Close();
    ports_.Com_Open();
    clock_.Wait_Seconds(3);

    // Quiet the instrument: ask it to stop until nothing more arrives, for at most 2 s.
    bool found = true;
    const double t = clock_.monotonic();
    while (comm_.inBufferCount() > 0) {
        comm_.output(QByteArrayLiteral("H\r"));
        clock_.Wait_Ticks(5);
        while (comm_.inBufferCount() > 0)
            comm_.input();
        clock_.Wait_Ticks(10);
        if (clock_.monotonic() - t > kQuietLimit) {
            found = false;
            break;
        }
    }
    if (!found) {
        Failed_Reason = QStringLiteral("Transmit Error, check hardware connections");
        ports_.Com_Close();
        return false;
    }

    comm_.output(QByteArrayLiteral("V\r"));
    clock_.waitUntil(clock_.monotonic() + kVersionWait);
    if (!Com_Input_Vers()) {
        Failed_Reason = QStringLiteral("Hardware not detected.");
        ports_.Com_Close();
        return false;
    }

    if (s_.Port_Setting >= 0 && s_.Port_Setting <= 20 && m_.portItems[s_.Port_Setting])
        m_.portItems[s_.Port_Setting]->setChecked(true);
    comm_.output(QByteArrayLiteral("R\r"));
    clock_.Wait_Ticks(10);
    Failed_Reason = QStringLiteral("OK");
    return true;
}

bool InstrumentDetector::Com_Input_Vers()
{
    QByteArray line;
    const double deadline = clock_.monotonic() + kVersionLimit;
    bool ended = false;
    while (!ended) {
        if (comm_.inBufferCount() > 0) {
            const QByteArray got = comm_.input();
            for (char ch : got) {
                const auto c = static_cast<unsigned char>(ch);
                if (c == static_cast<unsigned char>(kCR)) {
                    ended = true;
                    break;
                }
                if (IsCollected(c))
                    line.append(ch);
            }
        } else {
            comm_.waitForInput(clock_, deadline);
        }
        if (clock_.monotonic() >= deadline)
            break;
    }

    return Apply_Version_Line(s_, line, m_.sensorMenu);
}

bool InstrumentDetector::Apply_Version_Line(SessionState& s, const QByteArray& line, QMenu* sensorMenu)
{
    const VersionInfo v = ParseVersionLine(line);
    if (!v.valid)
        return false;
    // A model character that is not a digit reads as model 0 (no sensor choice).
    s.Model_Number = static_cast<int16_t>(v.model);
    if (v.serial)
        s.Serial_Number = *v.serial;
    if (v.boot)
        s.Boot_Version = *v.boot;
    s.Firmware_Version = v.firmware;
    if (s.Model_Number == 3 && sensorMenu) {
        sensorMenu->menuAction()->setEnabled(true);
        sensorMenu->menuAction()->setVisible(true);
    }
    return true;
}

bool InstrumentDetector::Search_Ports(bool stopWhenQuitting)
{
    QString reason;
    while (true) {
        for (int i = 1; i <= 20; ++i) {
            if (!s_.Port_Exists[i])
                continue;
            s_.Port_Setting = static_cast<int16_t>(i);
            s_.Comm_Port = static_cast<int16_t>(i);
            if (Check_Version(reason))
                return true;
            // A port that could not be opened has ended the program: stop here.
            if (stopWhenQuitting && s_.Quit_Flag)
                return false;
        }
        Info(QStringLiteral("No Hardware Detected"));
        const MsgResult answer = dialogs_.message(No_Hardware_Text(reason), MsgButtons::RetryCancel,
                                                  MsgIcon::Critical, QStringLiteral("RA3 ") + s_.Version_Text);
        if (answer == MsgResult::Cancel) {
            s_.Port_Setting = 0;
            s_.Comm_Port = 0;
            return false;
        }
        // Ports may have appeared meanwhile.
        ports_.Init_Ports();
    }
}

void InstrumentDetector::mnuSourceConnect_Click()
{
    ports_.Com_Close();
    ports_.Init_Ports();
    if (showSplash)
        showSplash();
    Search_Ports(true);
    if (closeSplash)
        closeSplash();
}

}  // namespace kv
