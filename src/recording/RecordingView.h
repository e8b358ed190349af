#pragma once
// The controls of the window that recording and playback work with, handed over by
// reference so tests can build their own.

#include <QDir>
#include <QString>
#include <functional>

#include "state/SessionState.h"

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSlider;

namespace kv {

class SoundControl;

struct RecordingView {
    SoundControl* sound = nullptr;  // MMControl1
    QLabel* lblLoadedFile = nullptr;
    QLabel* lblWAVTime = nullptr;
    QPushButton* cmdSaveAs = nullptr;
    QCheckBox* chkRepeat = nullptr;
    QProgressBar* hscFilePos = nullptr;
    QSlider* Slider1 = nullptr;
    std::function<void(const QString&, VbColor, bool)> setModeLabel;  // lblMode
    std::function<void(bool)> setWarningOpaque;                        // lblWarning
    std::function<bool()> warningOpaque;
};

// The application's title, used on message boxes.
inline QString AppTitle() { return QStringLiteral("Kelvane 3"); }

// The message of a recording ended by a failed write.
inline QString Recording_Stopped_Text(const QString& file, const QString& reason)
{
    return QStringLiteral("The recording stopped: \"%1\" could not be written (%2).\n\n"
                          "Everything recorded until then is kept: save it with Save As on a disk with room.")
        .arg(QDir::toNativeSeparators(file), reason);
}

// What the window says while a recording goes on without its sound input.
inline QString Sound_Input_Lost_Text() { return QStringLiteral("sound input lost \u2014 recording silence"); }
// What the status line says for a while when the sound input came back to the recording.
inline QString Sound_Input_Back_Text() { return QStringLiteral("sound input back \u2014 recording sound"); }

}  // namespace kv
