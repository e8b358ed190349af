// Firmware upgrade input: arbitrary bytes as a loader answer (collected from the port and
// judged) and as a firmware file (cut into the lines that go to the loader).

#include <QBuffer>
#include <cstdint>
#include <cstdlib>

#include "platform/CommControl.h"
#include "upgrade/LoaderProtocol.h"

using namespace kv;

namespace {

void Check(bool ok)
{
    if (!ok)
        abort();
}

QList<QByteArray> Lines(const QByteArray& content, int chunk)
{
    QBuffer buffer;
    buffer.setData(content);
    buffer.open(QIODevice::ReadOnly);
    FirmwareLineReader reader(buffer, chunk);
    QList<QByteArray> out;
    QByteArray line;
    while (reader.next(line))
        out << line;
    Check(!reader.failed());
    return out;
}

// The same cut written the plain way, over the whole file at once.
QList<QByteArray> Reference(const QByteArray& content)
{
    QList<QByteArray> out;
    QByteArray cur;
    bool open = false;
    for (int i = 0; i < content.size(); ++i) {
        const char c = content[i];
        if (c == '\r' || c == '\n') {
            out << cur;
            cur.clear();
            open = false;
            if (c == '\r' && i + 1 < content.size() && content[i + 1] == '\n')
                ++i;
        } else {
            cur += c;
            open = true;
        }
    }
    if (open)
        out << cur;
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));

    // The answer rules.
    const QString verdict = ClassifyAnswer(bytes);
    if (bytes.contains("PASS"))
        Check(verdict == QLatin1String("PASS"));
    else if (bytes.contains("FAIL"))
        Check(verdict == QLatin1String("FAIL"));
    else
        Check(verdict.toLatin1() == bytes);

    // The answer as it arrives on the port: everything up to and including the first CR.
    {
        MemoryCommControl port;
        port.InputLen = 1;
        port.open();
        port.received = bytes;
        LoaderAnswer collected;
        const bool whole = collected.collect(port);
        const QByteArray answer = collected.text();
        const int cr = bytes.indexOf('\r');
        Check(whole == (cr >= 0));
        Check(answer == (cr < 0 ? bytes : bytes.left(cr + 1)));
        Check(answer + port.received == bytes);
    }

    // The firmware file: the same lines whatever the read size, none with a line end in it.
    const QList<QByteArray> whole = Lines(bytes, 4096);
    Check(whole == Lines(bytes, 1));
    Check(whole == Lines(bytes, 7));
    Check(whole == Reference(bytes));
    qsizetype total = 0;
    for (const QByteArray& line : whole) {
        Check(!line.contains('\r') && !line.contains('\n'));
        total += line.size();
    }
    Check(total <= bytes.size());
    return 0;
}
