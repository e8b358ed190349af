#pragma once
// Recording: the start of a recording on the sound control's Record button, the time
// base that follows the sound position, the writing of one stamped record per reading
// into the take's working data file, and "Save As", which stores the take's own sound
// and data under a name of the user's choice. The recorder owns the recording state
// (session()); the player reports to the same state.

#include <QString>
#include <functional>

#include "recording/DataFile.h"
#include "recording/RecordingSession.h"
#include "recording/RecordingView.h"
#include "state/SessionState.h"

namespace kv {

class Clock;
class Dialogs;

class SessionRecorder {
public:
    SessionRecorder(SessionState& state, Clock& clock, Dialogs& dialogs, RecordingView view);

    // The take's working data file (Tmp_File). Nothing else is ever opened here: a
    // loaded pair's data file is the player's, and read-only.
    DataFile Data_File;

    RecordingSession& session() { return session_; }

    // Sound position in ms; the sound control's Position unless a test sets it.
    std::function<int32_t()> soundPosition;
    // Told the sound and data file of a pair just saved.
    std::function<void(const QString& wav, const QString& kvd)> pairSaved;
    // Called after each step of putting a saved pair in place (a test stops there).
    std::function<void(int step)> afterSaveStep;
    // The take's markers file ("NAME.kvm"), which "Save As" writes beside the pair and
    // replaces together with it; not set: no markers file is written.
    std::function<QByteArray()> takeMarkersFile;
    // An unsaved take found at start-up: its markers are taken back before the take is
    // offered; returns how many there are.
    std::function<int()> takeMarkersRecovered;
    // The take was discarded: its markers go with it.
    std::function<void()> takeMarkersDiscarded;

    // Record pressed, before the control records: re-opens the device on the template
    // and starts an empty working data file.
    void Record_Start();
    // The control's record command was carried out (errorCode 0) or failed.
    void Recording_Started(int errorCode);
    // Brings the time base up to the sound position now (called as readings arrive):
    // when the position has moved on, Audio_Pos takes it and Audio_Pos_Time the moment.
    // While no recording runs the time base stays at 0.
    void Refresh_Time_Base();
    // Writes record Record_Count: the reading, stamped with the sound position at the
    // monotonic time `arrivedAt` (its frame's arrival).
    // A write failed: no record more is written (the Stop that follows ends the take).
    void Refuse_More_Records() { session_.recordingEnded(); }
    void Write_Reading_Record(int32_t reading, double arrivedAt);
    // Highest sound position seen in this recording; 0 again at every Record.
    int32_t Last_Audio_Pos = 0;
    // Told when a record could not be written (the file holds whole records only).
    std::function<void(const QString& file, const QString& reason)> writeFailed;
    // The "Save As" button.
    void cmdSaveAs_Click();
    // "Save As" of the take to `chosen` without the dialog (the name rules of the
    // button). False after telling the user why.
    bool Save_Take_As(const QString& chosen);
    // At start-up: a take an earlier run left unsaved is repaired and offered, once, to
    // be saved (the Save As dialog) or discarded.
    void Offer_Unsaved_Take();
    // Record pressed while a take is unsaved (a recording in progress included): asks
    // Save, Discard or Cancel first. Save runs "Save As"; a Save As cancelled or failed
    // cancels the Record. True when the Record may go on (nothing unsaved, Save done,
    // Discard).
    bool Ask_Before_Record();
    // The window closes with an unsaved take: asks Save or Discard (closing goes on
    // whatever the answer). A recording in progress is stopped first. A take neither
    // saved nor discarded (Save As cancelled, the box closed) stays for the offer at
    // the next start.
    void Ask_Before_Close();
    // Deletes the take's working files; nothing is left to save.
    void Discard_Take();
    // The window closes: the sound device and the data file.
    void Close_Files();

    // Seconds between pushes of the working data file to the disk.
    static constexpr double kSyncEvery = 1.0;

private:
    void Reset_Time_Base();
    bool Save_Pair(const FilePair& pair, QString& failedFile, QString& why);

    const SessionState& s_;
    RecordValues& own_;  // the part of the state this class writes
    Clock& clock_;
    Dialogs& dialogs_;
    RecordingView v_;
    RecordingSession session_;
    QString recordStartError_;  // why the device could not be opened for the recording
    double lastSync_ = -1.0e9;
};

}  // namespace kv
