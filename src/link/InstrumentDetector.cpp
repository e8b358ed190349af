#include "link/InstrumentDetector.h"

#include "link/PortControl.h"
#include "link/PortsTried.h"
#include "platform/Clock.h"
#include "platform/CommControl.h"
#include "platform/Dialogs.h"

namespace kv {

InstrumentDetector::InstrumentDetector(SessionState& state, CommControl& comm, Clock& clock, Dialogs& dialogs,
                                       PortControl& ports, Menus menus)
    : s_(state), own_(state), clock_(clock), dialogs_(dialogs), ports_(ports), handshake_(state, comm, clock, menus), next_(clock)
{
    handshake_.info = [this](const QString& text) { Info(text); };
    handshake_.openPort = [this] {
        ports_.Com_Close();
        ports_.Com_Open();
    };
}

QString InstrumentDetector::No_Hardware_Text(const QString& Failed_Reason)
{
    return Failed_Reason + QStringLiteral("\r\nCheck connection and Retry, or Cancel to run in demo mode.");
}

void InstrumentDetector::Set_Busy(bool busy)
{
    if (busyChanged)
        busyChanged(busy);
}

void InstrumentDetector::Check_Version(Handshake::Done done)
{
    const bool alone = !searching_;
    handshake_.start([this, alone, done = std::move(done)](bool found, const QString& reason) {
        if (alone)
            Set_Busy(false);
        if (done)
            done(found, reason);
    });
    if (alone)
        Set_Busy(true);
}

void InstrumentDetector::Search_Ports(bool stopWhenQuitting, std::function<void(bool found)> done)
{
    if (searching_)
        return;
    searching_ = true;
    own_.Port_Before_Search = s_.Port_Setting;
    Set_Busy(true);
    stopWhenQuitting_ = stopWhenQuitting;
    searchDone_ = std::move(done);
    reason_.clear();
    tried_.clear();
    port_ = 0;
    Try_Next_Port();
}

void InstrumentDetector::Try_Next_Port()
{
    while (++port_ <= 20) {
        if (!s_.Port_Exists[port_])
            continue;
        own_.Port_Setting = static_cast<int16_t>(port_);
        own_.Comm_Port = static_cast<int16_t>(port_);
        tried_.emplace_back(port_, ports_.Port_Device(port_));
        handshake_.start([this](bool found, const QString& reason) {
            reason_ = reason;
            if (found)
                return Search_Ended(true);
            // A port that could not be opened has ended the program: stop here.
            if (stopWhenQuitting_ && s_.Quit_Flag)
                return Search_Ended(false);
            Try_Next_Port();
        });
        return;
    }
    Info(QStringLiteral("No Hardware Detected"));
    // The box's text as it has always been; below it the devices tried (or where it
    // looked), and why a port that is there would not open.
    MessageRequest box{No_Hardware_Text(reason_), MsgButtons::RetryCancel, MsgIcon::Critical,
                       QStringLiteral("RA3 ") + s_.Version_Text};
    box.detail = Ports_Tried_Detail(tried_, ports_.Missing_Ports());
    if (!ports_.Refusal_Detail().isEmpty())
        box.detail += QStringLiteral("\n\n") + ports_.Refusal_Detail();
    if (searchNote) {
        QString note = Ports_Tried_Note(tried_, ports_.Missing_Ports());
        if (!ports_.refusals().empty())
            note += QStringLiteral(" \u00B7 ")
                    + Port_Refusal_Note(ports_.refusals().front().port, ports_.refusals().front().failure);
        searchNote(note);
    }
    const MsgResult answer = dialogs_.message(box);
    if (!searching_)
        return;  // given up while the box was open
    if (answer == MsgResult::Cancel) {
        own_.Port_Setting = 0;
        own_.Comm_Port = 0;
        return Search_Ended(false);
    }
    // Ports may have appeared meanwhile. The next round starts from the clock, so a
    // machine without ports does not stack one round inside another.
    ports_.Init_Ports();
    Set_Busy(true);  // the port menu was built anew: its items stay disabled
    port_ = 0;
    tried_.clear();
    next_.start(0, [this] { Try_Next_Port(); });
}

void InstrumentDetector::Search_Ended(bool found)
{
    searching_ = false;
    Forget_Search_Start(found || s_.Port_Setting == 0);
    auto done = std::move(searchDone_);
    searchDone_ = nullptr;
    Set_Busy(false);
    if (done)
        done(found);
}

void InstrumentDetector::Forget_Search_Start(bool chosen)
{
    // A search given up without a port found or demo mode chosen leaves the remembered
    // port as it was.
    if (!chosen && s_.Port_Before_Search >= 0)
        own_.Port_Setting = s_.Port_Before_Search;
    own_.Port_Before_Search = -1;
}

void InstrumentDetector::cancel()
{
    const bool was = busy();
    next_.stop();
    handshake_.cancel();
    if (searching_)
        Forget_Search_Start(false);
    searching_ = false;
    searchDone_ = nullptr;
    if (splashOwned_ && closeSplash)
        closeSplash();
    splashOwned_ = false;
    if (was)
        Set_Busy(false);
}

void InstrumentDetector::mnuSourceConnect_Click(std::function<void(bool found)> done)
{
    if (busy())
        return;
    ports_.Com_Close();
    ports_.Init_Ports();
    if (showSplash)
        showSplash();
    splashOwned_ = true;
    Search_Ports(true, [this, done = std::move(done)](bool found) {
        if (splashOwned_ && closeSplash)
            closeSplash();
        splashOwned_ = false;
        if (done)
            done(found);
    });
}

}  // namespace kv
