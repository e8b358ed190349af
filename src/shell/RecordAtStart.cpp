/*
 * Presses Record for the --record option once the window's main loop runs. A 50 ms timer owned by
 * the window polls it, deletes itself without recording once the program is quitting, and stops
 * and deletes itself after its one try.
 */
#include "shell/RecordAtStart.h"

#include <QTimer>

#include "shell/frmMain.h"

namespace kv {

void Record_When_Running(frmMain& main, std::function<void(const QString&)> say)
{
    // Looked at from the loop's own waits, a few times a second, until done once.
    auto* watch = new QTimer(&main);
    watch->setInterval(50);
    QObject::connect(watch, &QTimer::timeout, &main, [&main, watch, say = std::move(say)] {
        if (main.State().Quit_Flag || main.Quit_Requested()) {
            watch->deleteLater();
            return;
        }
        if (!main.Loop_Running())
            return;
        watch->stop();
        watch->deleteLater();
        // A true answer here ends the try before Record is pressed, and `say` is told why.
        if (main.Take_Unsaved()) {
            if (say)
                say(QStringLiteral("Kelvane3: not recording: a recording that was not saved is waiting to be "
                                   "saved or discarded"));
            return;
        }
        main.Press_Record();
        // The state read after the press tells whether the recording started.
        if (say && !main.State().Recording())
            say(QStringLiteral("Kelvane3: the recording could not be started"));
    });
    watch->start();
}

}  // namespace kv
