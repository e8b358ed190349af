/*
 * Turns each report of the recorder and the player into a phase, the button states and at most one
 * changed() signal. Each report updates the private take flags, moves the phase through own_ (the
 * writable part of the shared state, read back through s_), then calls applyButtons() and
 * emitIfChanged() in that order. The resting phase is Idle or TakeUnsaved, chosen from
 * takeUnsaved_, and the take's mark file is written when a recording starts and removed when the
 * take is saved or discarded.
 */
#include "recording/RecordingSession.h"

#include <QDir>
#include <QPushButton>

#include "platform/SoundControl.h"
#include "recording/TakeRecovery.h"
#include "state/SessionState.h"

namespace kv {

const char* PhaseName(RecordingSession::Phase p)
{
    switch (p) {
    case RecordingSession::Phase::Idle: return "idle";
    case RecordingSession::Phase::Recording: return "recording";
    case RecordingSession::Phase::TakeUnsaved: return "take unsaved";
    case RecordingSession::Phase::Playing: return "playing";
    }
    return "";
}

QString TakeSoundPath(const SessionState& s)
{
    return QDir(s.App_Dir).filePath(QStringLiteral("tmp_record.wav"));
}

RecordingSession::RecordingSession(SessionState& state, RecordingView view, QObject* parent)
    : QObject(parent), s_(state), own_(state), v_(std::move(view))
{
}

bool RecordingSession::recording() const
{
    return s_.Recording();
}

RecordingSession::Phase RecordingSession::phase() const
{
    return s_.Phase;
}

void RecordingSession::rest()
{
    // Only a running recording keeps its phase; Playing, Idle and TakeUnsaved all settle on the
    // resting phase.
    if (s_.Phase != Phase::Recording)
        own_.Phase = restingPhase();
}

void RecordingSession::takeChanged()
{
    // Recording and Playing are left alone here: a save during playback keeps Playing, and the
    // next rest() picks up the new resting phase.
    if (s_.Phase == Phase::Idle || s_.Phase == Phase::TakeUnsaved)
        own_.Phase = restingPhase();
}

FilePair RecordingSession::takePair() const
{
    FilePair p;
    // The folder ends with '/' only when App_Dir is set, keeping FilePair's rule of a separator or
    // empty.
    p.folder = s_.App_Dir.isEmpty() ? QString() : s_.App_Dir + QLatin1Char('/');
    p.base = QStringLiteral("buffer");
    p.wav = TakeSoundPath(s_);
    p.kvd = s_.Tmp_File;
    return p;
}

FilePair RecordingSession::currentPair() const
{
    if (takeIsCurrent_)
        return takePair();
    return loaded_;
}

qint64 RecordingSession::positionMs() const
{
    return v_.sound ? v_.sound->position() : 0;
}

qint64 RecordingSession::lengthMs() const
{
    return v_.sound ? v_.sound->length() : 0;
}

void RecordingSession::stopRecording()
{
    if (!s_.Recording())
        return;
    // The installed handlers stop the device and report back themselves; without them the same
    // three steps run here.
    if (pressStop) {
        pressStop();
    } else {
        recordingEnded();
        if (v_.sound)
            v_.sound->setCommand(QStringLiteral("Stop"));
        soundStopped();
    }
    // Whatever the handlers did, the recording is over now.
    recordingEnded();
    applyButtons();
    emitIfChanged();
}

void RecordingSession::recordingStarted()
{
    hasTake_ = true;
    takeUnsaved_ = true;
    takeIsCurrent_ = true;
    own_.Phase = Phase::Recording;
    // The take replaces the loaded pair, so currentPair() now returns takePair().
    loaded_ = FilePair{};
    if (!s_.App_Dir.isEmpty())
        MarkTakeUnsaved(s_.App_Dir);
    applyButtons();
    emitIfChanged();
}

void RecordingSession::recordingFailed()
{
    applyButtons();
    emitIfChanged();
}

void RecordingSession::recordingEnded()
{
    if (s_.Phase == Phase::Recording)
        own_.Phase = restingPhase();
}

void RecordingSession::soundStopped()
{
    rest();
    // "Save As" is offered at every stop once a take exists.
    if (hasTake_)
        saveAsOffered_ = true;
    applyButtons();
    emitIfChanged();
}

void RecordingSession::playbackEnded()
{
    rest();
    applyButtons();
    emitIfChanged();
}

void RecordingSession::playingStarted()
{
    // A recording keeps its phase until it ends (its Stop comes first).
    if (s_.Phase != Phase::Recording)
        own_.Phase = Phase::Playing;
    applyButtons();
    emitIfChanged();
}

void RecordingSession::pairLoaded(const FilePair& pair)
{
    loaded_ = pair;
    takeIsCurrent_ = false;
    rest();
    applyButtons();
    emitIfChanged();
}

void RecordingSession::loadFailed()
{
    loaded_ = FilePair{};
    takeIsCurrent_ = false;
    rest();
    applyButtons();
    emitIfChanged();
}

void RecordingSession::takeSaved()
{
    takeUnsaved_ = false;
    saveAsOffered_ = false;
    if (!s_.App_Dir.isEmpty())
        ClearTakeMark(s_.App_Dir);
    takeChanged();
    applyButtons();
    emitIfChanged();
}

void RecordingSession::takeRecovered()
{
    hasTake_ = true;
    takeUnsaved_ = true;
    saveAsOffered_ = true;
    takeChanged();
    applyButtons();
    emitIfChanged();
}

void RecordingSession::takeDiscarded()
{
    takeUnsaved_ = false;
    hasTake_ = false;
    saveAsOffered_ = false;
    if (!s_.App_Dir.isEmpty())
        ClearTakeMark(s_.App_Dir);
    takeChanged();
    applyButtons();
    emitIfChanged();
}

void RecordingSession::applyButtons()
{
    const Phase p = phase();
    if (SoundControl* mm = v_.sound) {
        // With TakeUnsaved, Play and Record are on and Stop is off; with Playing, only Stop is on.
        mm->setPlayEnabled(p != Phase::Recording && p != Phase::Playing);
        mm->setStopEnabled(p == Phase::Recording || p == Phase::Playing);
        mm->setRecordEnabled(p != Phase::Playing);
    }
    if (v_.cmdSaveAs)
        v_.cmdSaveAs->setEnabled(saveAsOffered_ && hasTake_);
}

void RecordingSession::emitIfChanged()
{
    // hasTake_ and saveAsOffered_ are not part of the signature, so a change to only those updates
    // the buttons but emits nothing.
    const QString signature = QString::number(int(phase())) + QLatin1Char('|') + QString::number(takeUnsaved_)
                            + QLatin1Char('|') + QString::number(takeIsCurrent_) + QLatin1Char('|') + loaded_.kvd;
    // Repeated reports that leave the state as it was, such as stopRecording() followed by its
    // handlers' own reports, emit changed() only once.
    if (signature == lastSignature_)
        return;
    lastSignature_ = signature;
    emit changed();
}

}  // namespace kv
