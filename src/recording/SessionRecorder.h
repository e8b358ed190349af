#pragma once
// Recording: the start of a recording on the sound control's Record button, the time
// base that follows the sound position, the writing of one stamped record per reading
// into the working data file, and "Save As", which stores the sound and data pair.

#include <QString>
#include <functional>

#include "recording/DataFile.h"
#include "recording/RecordingView.h"

namespace kv {

class Clock;
class Dialogs;
struct SessionState;

class SessionRecorder {
public:
    SessionRecorder(SessionState& state, Clock& clock, Dialogs& dialogs, RecordingView view);

    // The open data file (the working file while recording, a loaded one after "Load").
    DataFile Data_File;

    // Sound position in ms; the sound control's Position unless a test sets it.
    std::function<int32_t()> soundPosition;
    // Told the sound and data file of a pair just saved.
    std::function<void(const QString& wav, const QString& kvd)> pairSaved;

    // Record pressed, before the control records: re-opens the device on the template
    // and starts an empty working data file.
    void Record_Start();
    // The control's record command was carried out (errorCode 0) or failed.
    void Recording_Started(int errorCode);
    // One step of the stream reader's collecting loop.
    void Refresh_Time_Base(int32_t& Last_Audio_Pos);
    // Writes record Record_Count: the reading, stamped with the sound position.
    void Write_Reading_Record();
    // The "Save As" button.
    void cmdSaveAs_Click();
    // The window closes: the sound device and the data file.
    void Close_Files();

    // Seconds between pushes of the working data file to the disk.
    static constexpr double kSyncEvery = 1.0;

private:
    bool Save_Pair(const QString& wav, const QString& kvd, QString& failedFile, QString& why);

    SessionState& s_;
    Clock& clock_;
    Dialogs& dialogs_;
    RecordingView v_;
    double lastSync_ = -1.0e9;
};

}  // namespace kv
