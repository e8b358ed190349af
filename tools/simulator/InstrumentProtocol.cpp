/*
 * Plays the instrument's side of the serial link for the simulator: feed drops line feeds and
 * passes each byte to command or loader handling by m_mode, and both collect it in m_buffer until
 * a CR or the loader entry bytes complete it. Each completed line or entry is logged in escaped
 * form, and the caller gets a list of actions to carry out: log, reply, stream start or stream
 * stop. m_config picks how the loader answers the handshake and each line, including failing a
 * chosen line once or on every attempt. m_lineIndex counts accepted lines, and an accepted end
 * record returns the simulator to command mode.
 */
#include "InstrumentProtocol.h"

#include <cctype>
#include <cstdio>

namespace kv::sim {

namespace {
const std::string kLoaderEntry = "\xC2\xD4\x3A";
const std::string kLoaderEnd = ":00000001FF";

bool endsWith(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

ProtocolAction log(const std::string& raw)
{
    return {ProtocolAction::Kind::Log, escapeBytes(raw), 0};
}

ProtocolAction reply(const std::string& text)
{
    return {ProtocolAction::Kind::Reply, text, 0};
}
} // namespace

// CR and backslash get two-character escapes and other control or non-ASCII bytes become \xHH in
// uppercase, so every log line stays printable and a backslash is never ambiguous. Example: 'A',
// 0x00, '\r' give A\x00\r.
std::string escapeBytes(const std::string& bytes)
{
    std::string out;
    for (unsigned char c : bytes) {
        if (c == '\r') {
            out += "\\r";
        } else if (c == '\\') {
            out += "\\\\";
        } else if (c < 0x20 || c >= 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

InstrumentProtocol::InstrumentProtocol(ProtocolConfig config) : m_config(std::move(config)) {}

std::vector<ProtocolAction> InstrumentProtocol::feed(const std::string& bytes)
{
    std::vector<ProtocolAction> out;
    for (unsigned char c : bytes) {
        if (c == '\n')
            continue; // line feeds carry no meaning on this link
        if (m_mode == Mode::Command)
            commandByte(c, out);
        else
            loaderByte(c, out);
    }
    return out;
}

bool InstrumentProtocol::takeLoaderEntry(std::vector<ProtocolAction>& out)
{
    if (!endsWith(m_buffer, kLoaderEntry))
        return false;
    // The entry bytes end without CR; anything before them is a stray fragment.
    if (m_buffer.size() > kLoaderEntry.size())
        out.push_back(log(m_buffer.substr(0, m_buffer.size() - kLoaderEntry.size())));
    m_buffer.clear();
    out.push_back(log(kLoaderEntry));
    return true;
}

// Only a CR completes a line: the swap empties m_buffer, the whole text is logged with its CR, and
// line receives it without that CR.
bool InstrumentProtocol::takeLine(unsigned char c, std::string& line, std::vector<ProtocolAction>& out)
{
    if (c != '\r')
        return false;
    std::string whole;
    whole.swap(m_buffer);
    out.push_back(log(whole));
    line = whole.substr(0, whole.size() - 1);
    return true;
}

void InstrumentProtocol::commandByte(unsigned char c, std::vector<ProtocolAction>& out)
{
    m_buffer += static_cast<char>(c);
    std::string line;
    // The entry check comes first, since the entry bytes carry no CR and must end the buffer the
    // moment they arrive.
    if (takeLoaderEntry(out))
        enterLoader(out);
    else if (takeLine(c, line, out))
        commandLine(line, out);
}

void InstrumentProtocol::commandLine(const std::string& cmd, std::vector<ProtocolAction>& out)
{
    if (cmd == "H") {
        if (!m_config.ignoreQuiet)
            out.push_back({ProtocolAction::Kind::StopStream, {}, m_config.quietDelayMs});
    } else if (cmd == "V") {
        out.push_back(reply(m_config.versionLine + "\r"));
    } else if (cmd == "R") {
        out.push_back({ProtocolAction::Kind::StartStream, {}, 0});
    } else if (cmd.size() == 3 && cmd[0] == 'G' && std::isdigit(static_cast<unsigned char>(cmd[1]))
               && std::isdigit(static_cast<unsigned char>(cmd[2]))) {
        // Example: G07 sets gain 7; G00 and G24 to G99 parse but leave the gain unchanged.
        const int g = (cmd[1] - '0') * 10 + (cmd[2] - '0');
        if (g >= 1 && g <= 23)
            m_gain = g;
    } else if (cmd == "SL") {
        m_sensorRemote = false;
    } else if (cmd == "SR") {
        m_sensorRemote = true;
    } else if (cmd == "\xC2\xD2") {
        m_transparent = true;
    }
    // Anything else is logged and otherwise ignored, as the instrument does.
}

void InstrumentProtocol::enterLoader(std::vector<ProtocolAction>& out)
{
    const LoaderAnswer a = m_config.loaderEntry;
    const std::string text = answerText(a);
    if (!text.empty())
        out.push_back(reply(text));
    // The loader takes over only when it said it is ready.
    if (a == LoaderAnswer::Pass || a == LoaderAnswer::NoCr) {
        // Streaming stops: the loader does not measure.
        out.push_back({ProtocolAction::Kind::StopStream, {}, 0});
        // Each accepted handshake restarts line counting at 1 and re-arms a once-only failure.
        m_mode = Mode::Loader;
        m_lineIndex = 1;
        m_failedOnce = false;
    }
}

void InstrumentProtocol::loaderByte(unsigned char c, std::vector<ProtocolAction>& out)
{
    m_buffer += static_cast<char>(c);
    std::string line;
    if (takeLoaderEntry(out)) {
        // A new handshake while in the loader starts the upload afresh.
        m_mode = Mode::Command;
        enterLoader(out);
    } else if (takeLine(c, line, out)) {
        loaderLineDone(line, out);
    }
}

void InstrumentProtocol::loaderLineDone(const std::string& line, std::vector<ProtocolAction>& out)
{
    if (line == "H")
        return; // the quiet command of a repeated handshake: no answer

    LoaderAnswer a = m_config.loaderLineAnswer;
    // Because a refused line keeps its index, with failAtLine 3 the third line fails, is resent
    // and then passes; failAlways makes it fail on every resend.
    if (m_config.failAtLine > 0 && m_lineIndex == m_config.failAtLine
        && (m_config.failAlways || !m_failedOnce)) {
        a = LoaderAnswer::Fail;
        m_failedOnce = true;
    }
    const std::string text = answerText(a);
    if (!text.empty())
        out.push_back(reply(text));

    // The program moves to its next line only on an answer holding PASS;
    // otherwise it resends the same line, which keeps its position.
    const bool accepted = text.find("PASS") != std::string::npos;
    // A silent answer counts as a refusal, since its empty text holds no PASS, while "FAIL PASS\r"
    // counts as acceptance.
    if (accepted) {
        ++m_lineIndex;
        // Only an accepted end record leaves the loader; a refused one stays in it to be resent.
        if (line == kLoaderEnd)
            m_mode = Mode::Command;
    }
}

std::string InstrumentProtocol::answerText(LoaderAnswer a)
{
    switch (a) {
    case LoaderAnswer::Pass: return "PASS\r";
    case LoaderAnswer::Fail: return "FAIL\r";
    case LoaderAnswer::Silent: return {};
    case LoaderAnswer::NoCr: return "PASS";
    case LoaderAnswer::Both: return "FAIL PASS\r";
    }
    return {};
}

} // namespace kv::sim
