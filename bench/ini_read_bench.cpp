// Reading and writing a large settings file: the time the program's settings read (every
// key of the table) and its settings write take on a 4 MB ini file of several shapes, and
// on a usual small one. The program reads the file at start-up and Load Settings, and
// writes it at exit (after a termination signal too), so this time delays them.
//
//   build/bin/ini_read_bench [MB]      (default 4)

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>

#include "settings/IniSettings.h"
#include "settings/PrivateProfile.h"
#include "state/SessionState.h"

using namespace kv;

namespace {

// A file of about `bytes` bytes made of `line(i)` lines, with the program's sections at
// the end (so every read walks past the bulk).
QByteArray Shape(qint64 bytes, const std::function<QByteArray(int)>& line, bool tail = true)
{
    QByteArray out;
    out.reserve(static_cast<int>(bytes) + 4096);
    for (int i = 0; out.size() < bytes; ++i)
        out += line(i);
    if (tail)
        out += "\r\n[Colors]\r\nDial_Color= 255\r\n[Format]\r\nClockType= 2\r\n[Settings]\r\nGraphEnable= 1\r\n";
    return out;
}

double Seconds(const std::function<void()>& f)
{
    QElapsedTimer t;
    t.start();
    f();
    return t.nsecsElapsed() / 1e9;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const double mb = argc > 1 ? std::atof(argv[1]) : 4.0;
    const qint64 size = static_cast<qint64>(mb * 1024 * 1024);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("ra3.ini"));

    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"usual file (13 keys)", Shape(0, [](int) { return QByteArray(); })},
        {"one section, short keys", Shape(size, [](int i) {
             return i == 0 ? QByteArray("[Other]\r\n") : "Key" + QByteArray::number(i) + "= " + QByteArray::number(i) + "\r\n";
         })},
        {"a section every line", Shape(size, [](int i) { return "[S" + QByteArray::number(i) + "]\r\n"; })},
        {"long lines (4 KB)", Shape(size, [](int i) { return "K" + QByteArray::number(i) + '=' + QByteArray(4096, 'x') + "\r\n"; })},
        {"one line, no line end", Shape(size, [](int) { return QByteArray(65536, 'y'); }, false)},
        {"blank lines", Shape(size, [](int) { return QByteArray("\r\n"); })},
    };
    std::printf("%-28s %10s %12s %12s\n", "ini file", "bytes", "read (s)", "write (s)");
    for (const Case& c : cases) {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(c.bytes) != c.bytes.size())
            return 1;
        f.close();
        SessionState s;
        s.Ini_File = file;
        SessionState read;
        const double r = Seconds([&] { read = Read_Settings(s); });
        bool ok = false;
        const double w = Seconds([&] { ok = Write_Settings(read); });
        std::printf("%-28s %10lld %12.4f %12.4f%s\n", c.name, static_cast<long long>(c.bytes.size()), r, w,
                    ok ? "" : "  (write failed)");
    }
    return 0;
}
