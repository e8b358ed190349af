#pragma once
// The controls of the window that recording and playback work with, handed over by
// reference so tests can build their own.

#include <QString>
#include <functional>

#include "shell/SessionState.h"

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

}  // namespace kv
