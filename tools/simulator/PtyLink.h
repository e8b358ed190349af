// The simulator's end of the serial line: a pseudo-terminal master in raw,
// non-blocking mode, with its slave side reachable through a symlink.
#pragma once

#include <string>

namespace kv::sim {

class PtyLink {
public:
    PtyLink() = default;
    ~PtyLink();
    PtyLink(const PtyLink&) = delete;
    PtyLink& operator=(const PtyLink&) = delete;

    // Opens the terminal and links its slave at linkPath (an existing file or
    // link there is replaced). On failure returns false with a message.
    bool open(const std::string& linkPath, std::string& error);

    // Closes the master (the other side sees the line go away) and removes
    // the link if it still points at our terminal.
    void close();

    int fd() const { return m_master; }
    const std::string& slaveName() const { return m_slave; }

private:
    int m_master = -1;
    std::string m_slave;
    std::string m_link;
};

} // namespace kv::sim
