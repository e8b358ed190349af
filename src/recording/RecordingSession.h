#pragma once
// The one recording state of the program. Everything that records, plays, loads or
// saves reports here; the phase is kept in the shared state (RecordValues::Phase, set
// here alone), so everything that shows it reads it from here or from there:
//
//   Idle         nothing recorded in this run (or the take was saved or discarded) and
//                nothing playing
//   Recording    the sound control records; each reading is written to the take
//   TakeUnsaved  a take is stopped and not saved: its working files (the sound control's
//                "tmp_record.wav" and "tmp.kvd") stay untouched until the next Record
//   Playing      the sound control plays a pair (a loaded one, or the take itself)
//
// The take and the loaded pair are separate: a loaded ".kvd" is only ever opened
// read-only, and "Save As" always copies the take's own working files, whatever was
// loaded or played since. The enabled state of the Play, Stop, Record and "Save As"
// buttons follows from this state alone (applyButtons()); "Save As" keeps its own rule
// (offered at every stop once a take exists, withdrawn when the take is saved).
//
// While a take is unsaved a mark file lies in the program's folder, so a take left by a
// program that ended abnormally is found at the next start (TakeRecovery.h).
//
// changed() is emitted on every change of phase, take or loaded pair. Other parts call
// stopRecording() to end a recording without losing it (the take stays unsaved).

#include <QObject>
#include <QString>
#include <functional>

#include "recording/RecordingMath.h"
#include "recording/RecordingView.h"
#include "state/SessionState.h"

namespace kv {

class RecordingSession : public QObject {
    Q_OBJECT
public:
    using Phase = RecordPhase;

    RecordingSession(SessionState& state, RecordingView view, QObject* parent = nullptr);

    Phase phase() const;
    // A take exists that was recorded (or recovered) and not saved since.
    bool takeUnsaved() const { return takeUnsaved_; }
    // A take's working files exist: "Save As" has something to save.
    bool hasTake() const { return hasTake_; }
    bool recording() const;
    bool playing() const { return s_.Phase == Phase::Playing; }
    // The take's working files (sound and data); base "buffer".
    FilePair takePair() const;
    // The pair loaded by "Load"; empty paths when none.
    FilePair loadedPair() const { return loaded_; }
    // The pair the sound control holds now: the loaded pair, or the take after a
    // recording (empty when neither).
    FilePair currentPair() const;
    // The sound control's position and length (ms).
    qint64 positionMs() const;
    qint64 lengthMs() const;

    // Ends a recording in progress exactly as the Stop button does and keeps the take,
    // unsaved. Does nothing when not recording.
    void stopRecording();

    // ---- Reported by the recorder and the player ----------------------------------
    void recordingStarted();
    void recordingFailed();
    // The recording ends now: no reading more is written to the take. The buttons and
    // changed() follow when the device has stopped (soundStopped()).
    void recordingEnded();
    void soundStopped();   // the device stopped on the Stop button (after recording or playing)
    void playbackEnded();  // the sound ended by itself (the status update saw it stopped)
    void playingStarted();
    void pairLoaded(const FilePair& pair);
    void loadFailed();  // the device and the loaded data file were closed by a failed load
    void takeSaved();
    void takeRecovered();  // a take left by an earlier run is the take again
    void takeDiscarded();

    // Sets the enabled state of Play, Stop, Record and "Save As" from the state.
    void applyButtons();

    // Installed by the owner of the handlers: runs the Stop button's handlers (pressed,
    // the device stops, stopped). Without it stopRecording() stops the device itself.
    std::function<void()> pressStop;

signals:
    void changed();

private:
    // Idle or TakeUnsaved, whichever holds when nothing records or plays.
    Phase restingPhase() const { return takeUnsaved_ ? Phase::TakeUnsaved : Phase::Idle; }
    // Nothing plays any more: the phase rests (a recording that runs goes on).
    void rest();
    // The take was saved, recovered or discarded: the resting phase follows it.
    void takeChanged();
    void emitIfChanged();

    const SessionState& s_;
    RecordValues& own_;  // the part of the state this class writes
    RecordingView v_;
    bool hasTake_ = false;
    bool takeUnsaved_ = false;
    bool takeIsCurrent_ = false;  // the sound control holds the take (not a loaded pair)
    bool saveAsOffered_ = false;
    FilePair loaded_;
    QString lastSignature_;
};

const char* PhaseName(RecordingSession::Phase p);

// The take's working sound file: "tmp_record.wav" in the program's folder.
QString TakeSoundPath(const SessionState& s);

}  // namespace kv
