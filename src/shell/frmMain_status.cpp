// The main window's status line and the link's state: what the line shows, when it is
// refreshed, and the automatic reconnection after the instrument was unplugged or fell
// silent.

#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "link/InstrumentDetector.h"
#include "link/LinkReceiver.h"
#include "link/LinkState.h"
#include "link/PortControl.h"
#include "link/Reconnector.h"
#include "link/StreamReader.h"
#include "platform/Clock.h"
#include "platform/CommControl.h"
#include "platform/SoundControl.h"
#include "recording/RecordingSession.h"
#include "recording/SessionPlayer.h"
#include "recording/SessionRecorder.h"
#include "shell/StatusLine.h"
#include "shell/frmMain.h"

namespace kv {

void frmMain::Wire_Status()
{
    statusLine = new StatusLine(this);
    setStatusBar(statusLine);
    // The window's smallest size grows by the line's height; nothing else moves.
    setMinimumHeight(minimumHeight() + Status_Line_Height());
    // Demo mode with no instrument chosen says so on the dial, and how to find one (the
    // status line says it too); gone once a port is connected, and while a recording
    // plays or records.
    lblDemoHint = new QLabel(QStringLiteral("No instrument chosen.\nSource > Connect looks for it."), picMeterPanel);
    lblDemoHint->setObjectName(QStringLiteral("lblDemoHint"));
    lblDemoHint->setAlignment(Qt::AlignCenter);
    lblDemoHint->setWordWrap(true);
    lblDemoHint->setAttribute(Qt::WA_TransparentForMouseEvents);
    lblDemoHint->setAccessibleDescription(QStringLiteral("How to find the instrument"));
    lblDemoHint->hide();
    // Why a port that is there would not open, until a port is connected.
    ports->refusalNote = [this](const QString& note) {
        portNote_ = note;
        if (statusLine)
            statusLine->setPersistentNote(note);
    };
    // The devices a search tried in vain, until a port is connected.
    detector->searchNote = ports->refusalNote;
    link = new LinkState(this);
    reconnector = new Reconnector(state, sv.Comm1, sv.clock, *link, mnuSourceSensor, this);
    reconnector->portOpening = [this] { reader->Discard_Partial_Frame(); };
    reconnector->busyChanged = [this](bool) { Sync_Port_Commands(); };

    // A port that fails while in use is watched for, and opened again when its device
    // is back.
    sv.Comm1.portLost = [this] {
        if (state.Quit_Flag || state.Comm_Port == 0 || reconnector->handshaking() || Port_Busy())
            return;
        if (link->portInUse())
            reconnector->begin(state.Comm_Port, link->devicePath());
    };
    // Readings are counted as they arrive, whatever loop runs (an open menu or dialog
    // holds up the main loop, not the arrivals): the rate, the last reading's time and
    // a silence are the line's own.
    if (reader) {
        LinkReceiver* rx = &reader->receiver();
        connect(rx, &LinkReceiver::readingArrived, this, [this, rx] {
            const uint64_t decoded = rx->Frames_Decoded;
            link->readingsArrived(static_cast<int>(decoded - framesCounted_), rx->lastReadingAt());
            framesCounted_ = decoded;
        });
        connect(rx, &LinkReceiver::readingsStopped, this, [this] { Status_Tick(); });
    }
    connect(link, &LinkState::changed, this, [this] { Refresh_Status(); });
    // Recording and playing show at once (the demo hint steps aside for them).
    if (session)
        connect(session, &RecordingSession::changed, this, [this] { Refresh_Status(); });
    connect(link, &LinkState::detailsChanged, this, [this] { Refresh_Status(); });

    tmrStatus = new QTimer(this);
    tmrStatus->setObjectName(QStringLiteral("tmrStatus"));
    tmrStatus->setInterval(kStatusTickMs);
    connect(tmrStatus, &QTimer::timeout, this, [this] { Status_Tick(); });
    tmrStatus->start();

    recorder->pairSaved = [this](const QString& wav, const QString& kvd) {
        player->Reload_If_Loaded(kvd);
        pairPath_ = wav;
        statusLine->setPairPath(QStringLiteral("%1\n%2").arg(wav, kvd));
        statusLine->showNote(QStringLiteral("Saved %1").arg(wav), kSavedNoteMs);
        Refresh_Status();
    };
    Refresh_Status();
}

int frmMain::Status_Line_Height() const
{
    return statusLine && !statusLine->isHidden() ? statusLine->sizeHint().height() : 0;
}

void frmMain::Link_Settled(const QString& lostDevice)
{
    reconnector->stop();
    if (state.Comm_Port == 0)
        link->setDemo();
    else if (sv.Comm1.isOpen())
        link->setConnected(state.Comm_Port, sv.Comm1.devicePath(), state.Serial_Number);
    else if (!lostDevice.isEmpty() && !state.Quit_Flag)
        reconnector->begin(state.Comm_Port, lostDevice);
    else
        link->setDisconnected();
    Refresh_Status();
}

bool frmMain::Link_Held_By_Reconnect() const
{
    return reconnector && reconnector->handshaking();
}

void frmMain::Status_Tick()
{
    const double now = sv.clock.monotonic();
    link->updateRate(now);
    // A line that streamed and then stopped: say so. The port stays open and nothing is
    // sent: the instrument may only have paused, and its readings are taken again as
    // soon as they come. The readings are counted on arrival, so a main loop held up
    // elsewhere (a modal dialog) does not count as silence.
    if (link->state() == LinkState::State::Connected && link->streamed() && link->lastReadingAt() >= 0
            && now - link->lastReadingAt() >= kSilentAfter && !state.Quit_Flag && !reconnector->active())
        link->setSilent();
    Refresh_Status();
    Describe_Controls();
}

void frmMain::Refresh_Status()
{
    if (!statusLine)
        return;
    LinkStatus l;
    l.state = link->state();
    l.port = link->port() ? link->port() : state.Comm_Port;
    l.devicePath = link->devicePath();
    l.serialNumber = link->serialNumber();
    l.readingsPerSecond = link->readingsPerSecond();
    l.silentSeconds = link->lastReadingAt() >= 0 ? sv.clock.monotonic() - link->lastReadingAt() : 0;
    l.busy = state.Recording() || state.Playback_Mode();
    statusLine->setLink(l);
    if (l.state == LinkState::State::Connected && !portNote_.isEmpty()) {
        if (statusLine->noteText() == portNote_)
            statusLine->setPersistentNote(QString());
        portNote_.clear();
    }
    const bool hint = l.state == LinkState::State::Demo && !state.Recording() && !state.Playback_Mode();
    if (lblDemoHint->isVisibleTo(picMeterPanel) != hint)
        lblDemoHint->setVisible(hint);

    SessionStatus s;
    const SessionState& st = state;
    if (st.Recording()) {
        s.kind = SessionStatus::Kind::Recording;
        s.elapsedMs = MMControl1 ? MMControl1->position() : 0;
        s.readings = std::max<int32_t>(0, st.Record_Count - 1);
    } else if (st.Playback_Mode()) {
        s.kind = SessionStatus::Kind::Playing;
        s.elapsedMs = MMControl1 ? MMControl1->position() : 0;
        s.lengthMs = MMControl1 ? MMControl1->length() : 0;
        // The name the window shows for the pair: a take saved under a new name plays
        // from its working files but is called by the name it was saved as.
        s.name = lblLoadedFile && !lblLoadedFile->text().isEmpty() ? lblLoadedFile->text()
                                                                   : QFileInfo(st.Data_File_Name).completeBaseName();
        s.marker = Marker_Passed_Text(s.elapsedMs);
    } else if (session && session->takeUnsaved()) {
        s.kind = SessionStatus::Kind::Unsaved;
    }
    statusLine->setSession(s);

    // The tool tip names the pair loaded or saved last.
    QString pair;
    if (!st.Recording() && !st.Data_File_Name.isEmpty() && st.Data_File_Name != st.Tmp_File)
        pair = st.Data_File_Name;
    else
        pair = pairPath_;
    if (pair != shownPairPath_) {
        shownPairPath_ = pair;
        statusLine->setPairPath(pair);
    }
}

void frmMain::Set_Persistent_Note(const QString& text)
{
    statusLine->setPersistentNote(text);
}

}  // namespace kv
