// The simulator's run loop: answers the program's commands through the
// protocol state machine and streams scenario frames, paced like a real
// serial line. It blocks in poll() until the next byte, frame or deadline.
#pragma once

#include "InstrumentProtocol.h"
#include "PtyLink.h"
#include "Scenario.h"
#include "SimOptions.h"

#include <deque>
#include <memory>
#include <string>

namespace kv::sim {

class Simulator {
public:
    // wakeFd: read end of a pipe that becomes readable when the simulator
    // must stop (signal handler); -1 for none.
    Simulator(const SimOptions& options, int wakeFd);
    ~Simulator();

    // Opens the log files. Returns false with a message on failure.
    bool openLogs(std::string& error);

    // Runs until the exit time, a stop request, or a fatal error of the line.
    // Returns the process exit code.
    int run(PtyLink& link);

    long long sentFrames() const { return m_sent; }

private:
    struct Chunk {
        std::string bytes;
        bool isFrame = false;
        long value = 0;
    };

    double now() const;
    void readInput();
    void apply(const ProtocolAction& action);
    void startStream();
    void produceFrame();
    void writeOutput();
    void readerGone();
    void checkReaderBack();
    void appendLine(int fd, const std::string& line);

    SimOptions m_opt;
    int m_wakeFd;
    int m_fd = -1;
    int m_logFd = -1;
    int m_sentLogFd = -1;
    InstrumentProtocol m_protocol;
    std::unique_ptr<Scenario> m_scenario;

    double m_t0 = 0;
    double m_charTime;           // seconds per character on the line
    double m_period;             // seconds per frame at the requested rate
    std::deque<Chunk> m_queue;   // bytes waiting for the line
    double m_lineFreeAt = 0;     // when the line has sent all written bytes
    bool m_waitWritable = false; // the terminal's buffer was full
    bool m_readerPresent = true;
    double m_nextPresenceCheck = 0;

    bool m_streaming = false;
    long long m_runFrames = 0;
    double m_nextDue = 0;
    double m_stopAt = -1;
    double m_exitAt = 0;         // monotonic seconds since start; infinity = never
    bool m_runExitSet = false;   // --exit-after-run has set m_exitAt
    long long m_sent = 0;
    bool m_fatal = false;
};

} // namespace kv::sim
