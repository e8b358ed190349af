// The main window (offscreen) on an empty temporary program folder, with scripted
// dialogs and an in-memory serial port. By default no serial port exists, so the
// start-up search finds nothing; pass the port numbers that should exist.
#pragma once

#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <set>

#include "support/FakeClock.h"
#include "platform/Clock.h"
#include "platform/CommControl.h"
#include "platform/Dialogs.h"
#include "shell/frmMain.h"

namespace kvtest {

// ClockT is FakeClock for tests that move time themselves, SystemClock for tests that
// run the real main loop.
template <typename ClockT>
struct BasicWindowFixture {
    QTemporaryDir dir;
    ClockT clock;
    kv::ScriptedDialogs dialogs;
    kv::MemoryCommControl comm;
    std::unique_ptr<kv::frmMain> w;

    explicit BasicWindowFixture(std::set<int> existingPorts = {})
    {
        comm.existing = std::move(existingPorts);
        w = std::make_unique<kv::frmMain>(kv::Services{clock, dialogs, comm, dir.path()});
    }

    // A file in the program folder.
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
};

using WindowFixture = BasicWindowFixture<kv::FakeClock>;

}  // namespace kvtest
