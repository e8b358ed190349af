#pragma once
// Help > User Guide: the program's manual, "user-guide.html", installed with it (beside
// the program in a build or an unpacked copy, else in the installed data folder
// "<prefix>/share/kelvane3"). It opens in the desktop's browser; where no browser takes
// it, the program shows it in a window of its own.

#include <QString>
#include <QUrl>
#include <functional>

class QWidget;

namespace kv {

class Dialogs;

// The guide of a program in `programDir`, or an empty text when neither place has it.
QString User_Guide_File(const QString& programDir);

// Hands a URL to the desktop (true when something took it).
using UrlOpener = std::function<bool(const QUrl&)>;

// Opens the guide: in the browser through `open` (QDesktopServices::openUrl when none is
// given); when that fails, in the guide window beside `parent` (one window, raised when
// already open), which is returned. Without a guide it says where it looked.
QWidget* Open_User_Guide(const QString& programDir, Dialogs& dialogs, QWidget* parent,
                         const UrlOpener& open = {});

}  // namespace kv
