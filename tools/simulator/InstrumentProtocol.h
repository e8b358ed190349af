// The instrument's side of the serial protocol, as a state machine over the
// bytes the program sends. It knows nothing of terminals or time: it turns
// received bytes into actions (log a command, send a reply, start or stop the
// stream) that the caller carries out in order.
#pragma once

#include "SimOptions.h"

#include <string>
#include <vector>

namespace kv::sim {

// One received command as readable text: CR as \r, backslash as \\, other
// control bytes and bytes >= 0x80 as \xHH (upper-case hex).
std::string escapeBytes(const std::string& bytes);

struct ProtocolAction {
    enum class Kind {
        Log,          // text: the escaped command, one log line
        Reply,        // text: bytes to send back
        StartStream,  // R: start streaming readings
        StopStream,   // H: stop streaming after delayMs
    };
    Kind kind;
    std::string text;
    int delayMs = 0;
};

struct ProtocolConfig {
    std::string versionLine = "V,KV3A12,1.2,3.04";
    LoaderAnswer loaderEntry = LoaderAnswer::Pass;
    LoaderAnswer loaderLineAnswer = LoaderAnswer::Pass;
    long failAtLine = 0;       // 0 = none; counts lines of the upload from 1
    bool failAlways = false;
    int quietDelayMs = 0;
    bool ignoreQuiet = false;
};

class InstrumentProtocol {
public:
    enum class Mode { Command, Loader };

    explicit InstrumentProtocol(ProtocolConfig config);

    // Feeds bytes as they arrive (write boundaries of the sender do not matter).
    std::vector<ProtocolAction> feed(const std::string& bytes);

    Mode mode() const { return m_mode; }
    int gain() const { return m_gain; }                 // last gain command, 0 = none yet
    bool sensorRemote() const { return m_sensorRemote; }
    bool transparent() const { return m_transparent; }
    long loaderLine() const { return m_lineIndex; }     // position of the next firmware line

private:
    void commandByte(unsigned char c, std::vector<ProtocolAction>& out);
    void loaderByte(unsigned char c, std::vector<ProtocolAction>& out);
    // The loader entry bytes just completed in the buffer: logs them (and any stray
    // bytes before them) and empties the buffer.
    bool takeLoaderEntry(std::vector<ProtocolAction>& out);
    // A CR just ended a line: logs it and hands it on without its CR.
    bool takeLine(unsigned char c, std::string& line, std::vector<ProtocolAction>& out);
    void commandLine(const std::string& line, std::vector<ProtocolAction>& out);
    void loaderLineDone(const std::string& line, std::vector<ProtocolAction>& out);
    void enterLoader(std::vector<ProtocolAction>& out);
    static std::string answerText(LoaderAnswer a);

    ProtocolConfig m_config;
    Mode m_mode = Mode::Command;
    std::string m_buffer;         // bytes of the command being received
    int m_gain = 0;
    bool m_sensorRemote = false;
    bool m_transparent = false;
    long m_lineIndex = 1;
    bool m_failedOnce = false;
};

} // namespace kv::sim
