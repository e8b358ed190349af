// The main window's controls, menus and timers as a test reaches them: by their object
// names, as an accessibility tool or a UI script would. A name that is not there ends
// the test at once, naming it.
#pragma once

#include <QObject>
#include <QString>
#include <QtGlobal>

#include "shell/frmMain.h"

namespace kvtest {

// The window's subsystem objects and its state, for the tests that set up a situation
// inside the window or look at a subsystem's own counters. Nothing in the program
// reaches them this way: the window hands each subsystem what it needs when it wires it.
struct WindowPeer {
    static auto& state(kv::frmMain& w) { return w.state; }
    static auto& sv(kv::frmMain& w) { return w.sv; }
    static auto& ports(kv::frmMain& w) { return w.ports; }
    static auto& detector(kv::frmMain& w) { return w.detector; }
    static auto& reader(kv::frmMain& w) { return w.reader; }
    static auto& processor(kv::frmMain& w) { return w.processor; }
    static auto& dial(kv::frmMain& w) { return w.dial; }
    static auto& knob(kv::frmMain& w) { return w.knob; }
    static auto& chart(kv::frmMain& w) { return w.chart; }
    static auto& sessionClock(kv::frmMain& w) { return w.sessionClock; }
    static auto& recorder(kv::frmMain& w) { return w.recorder; }
    static auto& player(kv::frmMain& w) { return w.player; }
    static auto& session(kv::frmMain& w) { return w.session; }
    static auto& playPosition(kv::frmMain& w) { return w.playPosition; }
    static auto& link(kv::frmMain& w) { return w.link; }
    static auto& reconnector(kv::frmMain& w) { return w.reconnector; }
    static auto& markers(kv::frmMain& w) { return w.markers; }
    static auto& splash(kv::frmMain& w) { return w.splash; }
    static auto& upgradeBusy_(kv::frmMain& w) { return w.upgradeBusy_; }
    static auto& Layout_Busy(kv::frmMain& w) { return w.Layout_Busy; }
    static auto& shaCircle(kv::frmMain& w) { return w.shaCircle; }
    static auto& shaCentre(kv::frmMain& w) { return w.shaCentre; }
};


// The descendant of `parent` named `name`, of type T; a missing one ends the test.
template <typename T>
T* Child(const QObject& parent, const QString& name)
{
    T* found = parent.findChild<T*>(name);
    if (!found)
        qFatal("no control named %s", qPrintable(name));
    return found;
}

template <typename T>
T* Child(const QObject& parent, const char* name)
{
    return Child<T>(parent, QString::fromLatin1(name));
}

// One item of a numbered row (the port items "mnuSourcePortComm3", the alert levels...).
template <typename T>
T* Child(const QObject& parent, const char* base, int number)
{
    return Child<T>(parent, QString::fromLatin1(base) + QString::number(number));
}

// The descendant named `name` when there is one (a window opened on demand), else null.
template <typename T>
T* Find(const QObject& parent, const char* name)
{
    return parent.findChild<T*>(QString::fromLatin1(name));
}

}  // namespace kvtest
