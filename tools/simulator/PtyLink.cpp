/*
 * Provides the simulator's end of the serial line. open allocates and unlocks a pseudo-terminal
 * master, records the slave's name, sets the line raw at 9600 baud, and makes the master
 * non-blocking and close-on-exec. It then points a symlink at the slave. open begins with close,
 * so reopening releases the previous terminal and link, and each failure path calls close so the
 * object ends empty.
 */
#include "PtyLink.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace kv::sim {

PtyLink::~PtyLink()
{
    close();
}

bool PtyLink::open(const std::string& linkPath, std::string& error)
{
    close();
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) {
        error = std::string("cannot open a pseudo-terminal: ") + std::strerror(errno);
        close();
        return false;
    }
    const char* name = ::ptsname(m_master);
    if (!name) {
        error = std::string("ptsname failed: ") + std::strerror(errno);
        close();
        return false;
    }
    m_slave = name;

    // Raw line before anyone opens the slave: no echo, no CR/LF translation,
    // 8 data bits. The opener sets its own line settings on top.
    termios tio{};
    if (::tcgetattr(m_master, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::cfsetispeed(&tio, B9600);
        ::cfsetospeed(&tio, B9600);
        ::tcsetattr(m_master, TCSANOW, &tio);
    }
    const int flags = ::fcntl(m_master, F_GETFL);
    ::fcntl(m_master, F_SETFL, flags | O_NONBLOCK);
    ::fcntl(m_master, F_SETFD, FD_CLOEXEC);

    struct stat st{};
    // lstat looks at the link itself rather than its target, so a link to a terminal that no
    // longer exists is still found and replaced; only a directory stops the open.
    if (::lstat(linkPath.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            error = "link path is a directory: " + linkPath;
            close();
            return false;
        }
        ::unlink(linkPath.c_str());
    }
    if (::symlink(m_slave.c_str(), linkPath.c_str()) != 0) {
        error = "cannot create link " + linkPath + ": " + std::strerror(errno);
        close();
        return false;
    }
    m_link = linkPath;
    return true;
}

void PtyLink::close()
{
    if (!m_link.empty()) {
        // Leave a link that another simulator has put there since.
        char target[4096];
        // readlink does not terminate the buffer, so the target is built from the returned length
        // n.
        const ssize_t n = ::readlink(m_link.c_str(), target, sizeof target - 1);
        if (n >= 0 && std::string(target, static_cast<std::size_t>(n)) == m_slave)
            ::unlink(m_link.c_str());
        m_link.clear();
    }
    if (m_master >= 0) {
        ::close(m_master);
        m_master = -1;
    }
    m_slave.clear();
}

} // namespace kv::sim
