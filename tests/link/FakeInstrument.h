#pragma once
// An instrument on a MemoryCommControl for unit tests, driven by the FakeClock: on every
// step of the clock it answers the commands written since the last step and, while
// running, adds one frame per frame interval to the received bytes.

#include <QByteArray>
#include <QStringList>

#include "support/FakeClock.h"
#include "platform/Clock.h"
#include "platform/CommControl.h"

namespace kvtest {

struct FakeInstrument {
    kv::MemoryCommControl& comm;
    kv::FakeClock& clock;
    int port = 1;                           // answers only on this port number
    QByteArray versionLine = "V,KV3A12,1.2,3.04\r";
    bool answerVersion = true;
    bool obeyQuiet = true;                  // stops streaming on "H"
    bool streaming = false;
    double frameInterval = 0.02;
    QByteArray frame = "8000\r";
    QStringList commands;                   // every command seen, CR included

    int seen = 0;
    double nextFrame = 0;

    FakeInstrument(kv::MemoryCommControl& c, kv::FakeClock& k) : comm(c), clock(k)
    {
        clock.onAdvance = [this] { step(); };
    }
    ~FakeInstrument() { clock.onAdvance = nullptr; }

    bool linked() const { return comm.isOpen() && comm.CommPort == port; }

    void step()
    {
        // Commands written since the last step (all end with CR here).
        while (seen < comm.written.size()) {
            const int cr = comm.written.indexOf('\r', seen);
            if (cr < 0)
                break;
            const QByteArray cmd = comm.written.mid(seen, cr - seen + 1);
            seen = cr + 1;
            commands << QString::fromLatin1(cmd);
            if (!linked())
                continue;
            if (cmd == "H\r" && obeyQuiet)
                streaming = false;
            else if (cmd == "V\r" && answerVersion)
                comm.received += versionLine;
            else if (cmd == "R\r")
                streaming = true;
        }
        if (streaming && linked()) {
            while (clock.monotonic() >= nextFrame) {
                comm.received += frame;
                nextFrame = (nextFrame < clock.monotonic() - 1 ? clock.monotonic() : nextFrame) + frameInterval;
            }
        }
    }
};

}  // namespace kvtest
