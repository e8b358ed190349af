#pragma once
// Help > User Guide: the program's manual, "user-guide.html", installed with it (beside
// the program in a build or an unpacked copy, else in the installed data folder
// "<prefix>/share/kelvane3"). It opens in the desktop's browser; where no browser takes
// it, the program shows it in a window of its own. Whether a browser took it is what
// the desktop's opener (xdg-open) says when it ends, not that it could be started: on a
// desktop without a browser it starts and then reports "no method available".

#include <QString>
#include <QUrl>
#include <functional>

class QWidget;

namespace kv {

class Dialogs;

// The guide of a program in `programDir`, or an empty text when neither place has it.
QString User_Guide_File(const QString& programDir);

// Hands a URL to the desktop and calls `done(taken)` once it knows whether something
// took it: at once, or later from the event loop.
using UrlDone = std::function<void(bool taken)>;
using UrlOpener = std::function<void(const QUrl&, UrlDone done)>;

// The desktop's opener: runs "xdg-open" on the file (without waiting for it) and takes
// its exit status: 0 is taken; any other status ("no method available" is 3), a crash
// or a failed start is not. Still running after a while, it has taken it (a browser that
// keeps xdg-open waiting). Without xdg-open, Qt's own hand-over decides.
UrlOpener Desktop_Url_Opener();

// Opens the guide: in the browser through `open` (Desktop_Url_Opener() when none is
// given); when that does not take it, in the guide window beside `parent` (one window,
// raised when already open). Returns that window when it shows at once (the opener
// answered at once), else nothing. Without a guide it says where it looked.
QWidget* Open_User_Guide(const QString& programDir, Dialogs& dialogs, QWidget* parent,
                         const UrlOpener& open = {});

}  // namespace kv
