// Driving the main window from a test: the load (the instrument search and the splash's
// hold run on the clock), passes of the main loop with the window's events in between,
// and waiting on the event loop for a condition.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <functional>

#include "support/FakeClock.h"
#include "platform/Clock.h"
#include "shell/frmMain.h"
#include "support/WindowParts.h"

namespace kvtest {

// Runs window events for up to `ms` milliseconds, returning as soon as one was handled
// after a wait (never spins).
inline void RunEventsOnce(int ms = 20)
{
    QTimer wake;
    wake.setSingleShot(true);
    wake.start(ms);
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Runs window events until `done` or `seconds` of real time passed; true when `done`.
inline bool RunEventsUntil(const std::function<bool()>& done, double seconds)
{
    QElapsedTimer t;
    t.start();
    while (!(done && done())) {
        if (t.elapsed() >= seconds * 1000.0)
            return false;
        RunEventsOnce(10);
    }
    return true;
}

// Runs the window's clock until `done`: a fake clock is moved on, a real one waited for.
inline bool RunClockUntil(kv::Clock& clock, const std::function<bool()>& done, double seconds = 60.0)
{
    if (auto* fake = dynamic_cast<kv::FakeClock*>(&clock))
        return fake->runUntil(done, seconds);
    return RunEventsUntil(done, seconds);
}

// The window's load, to its end (the search, its dialogs and the splash's hold).
inline bool Load(kv::frmMain& w, double seconds = 120.0)
{
    w.Form_Load();
    return RunClockUntil(kvtest::WindowPeer::sv(w).clock, [&w] { return w.Load_Done(); }, seconds);
}

// One pass of the main loop after the window's pending events: on a real clock it
// waits up to 20 ms for one; a fake clock is moved on 20 ms.
inline void Pass(kv::frmMain& w)
{
    if (auto* fake = dynamic_cast<kv::FakeClock*>(&kvtest::WindowPeer::sv(w).clock))
        fake->advance(0.02);
    else
        RunEventsOnce(20);
    w.Loop_Pass();
}

// Source > Connect, to the end of its search.
inline bool Connect(kv::frmMain& w, double seconds = 300.0)
{
    w.mnuSourceConnect_Click();
    return RunClockUntil(kvtest::WindowPeer::sv(w).clock, [&w] { return !w.Port_Busy(); }, seconds);
}

}  // namespace kvtest
