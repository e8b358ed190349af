// The instrument's wire texts: frame splitting and reading, scaling, the version line,
// the command bytes, and the port map that names the serial ports.

#include <QtTest>
#include <QTemporaryDir>
#include <unistd.h>

#include "link/FrameDecoder.h"
#include "platform/PortMap.h"

using namespace kv;

class LinkWireTest : public QObject {
    Q_OBJECT
private slots:
    void hexFrame_data();
    void hexFrame();
    void decoderSplitsOnCarriageReturn();
    void decoderKeepsUnfinishedFrame();
    void decoderBoundsLongNoise();
    void scale_data();
    void scale();
    void versionLine_data();
    void versionLine();
    void gainCommand_data();
    void gainCommand();
    void transparentBytes();
    void portMapParse();
    void portResolve_data();
    void portResolve();
    void usbDevicesListed();
    void portNumberForDevice_data();
    void portNumberForDevice();
    void portMapWithDevice();
    void rememberDeviceKeepsTheMap();
};

// The rows show what ParseHexFrame accepts: upper-case hex digits of any length, with leading
// zeros not counted toward overflow, up to INT32_MAX. It rejects anything above that, an empty
// text, and any character that is not a hex digit.
void LinkWireTest::hexFrame_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("value");
    // 8 × 4096 = 32768; each hex digit is worth four bits.
    QTest::newRow("mid-scale") << QByteArray("8000") << true << 32768;
    QTest::newRow("top") << QByteArray("FFFF") << true << 65535;
    QTest::newRow("one digit") << QByteArray("7") << true << 7;
    QTest::newRow("leading zeros") << QByteArray("00000000001F") << true << 31;
    QTest::newRow("largest") << QByteArray("7FFFFFFF") << true << INT32_MAX;
    // 0x80000000 is 2147483648, one past INT32_MAX, so the parse must fail rather than wrap to a
    // negative int.
    QTest::newRow("too large") << QByteArray("80000000") << false << 0;
    // Empty input gives no value, not 0, so a blank frame cannot read as a zero reading.
    QTest::newRow("empty") << QByteArray() << false << 0;
    QTest::newRow("not hex") << QByteArray("80G0") << false << 0;
    QTest::newRow("punctuation") << QByteArray("80,0") << false << 0;
}

void LinkWireTest::hexFrame()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, ok);
    QFETCH(int, value);
    // The result is optional-like, and it is dereferenced only when a value is expected, since
    // reading an empty one would be invalid.
    const auto v = ParseHexFrame(text);
    QCOMPARE(v.has_value(), ok);
    if (ok)
        QCOMPARE(*v, value);
}

// feed returns true when a carriage return completes a frame; frame() then gives that frame's
// text. Trace: "8000\r" gives "8000"; "\n7fff\r" drops the line feed and the lower-case f's,
// giving "7"; "  12AB\r" drops the spaces; the final "\r" closes an empty frame.
void LinkWireTest::decoderSplitsOnCarriageReturn()
{
    FrameDecoder d;
    QList<QByteArray> frames;
    for (char c : QByteArray("8000\r\n7fff\r  12AB\r\r"))
        if (d.feed(static_cast<unsigned char>(c)))
            frames << d.frame();
    // Line feeds, spaces and lower case are dropped; an empty frame is still a frame.
    QCOMPARE(frames, (QList<QByteArray>{"8000", "7", "12AB", ""}));
    // After the last carriage return nothing is buffered, so no partial frame carries into the
    // next one.
    QVERIFY(!d.pending());
}

void LinkWireTest::decoderKeepsUnfinishedFrame()
{
    FrameDecoder d;
    for (char c : QByteArray("80"))
        QVERIFY(!d.feed(static_cast<unsigned char>(c)));
    // pending() is true as soon as any text is buffered, before the carriage return arrives.
    QVERIFY(d.pending());
    QVERIFY(!d.feed('0'));
    QVERIFY(!d.feed('0'));
    QVERIFY(d.feed('\r'));
    QCOMPARE(d.frame(), QByteArray("8000"));
    // Forgetting a partial frame (the port was reopened).
    d.feed('1');
    d.clear();
    QVERIFY(!d.pending());
    QVERIFY(d.feed('\r'));
    QCOMPARE(d.frame(), QByteArray());
}

void LinkWireTest::decoderBoundsLongNoise()
{
    FrameDecoder d;
    // 100000 characters far exceed kMaxText, so buffering must stop at the bound instead of
    // growing.
    for (int i = 0; i < 100000; ++i)
        d.feed('A');
    // The carriage return still ends an overflowed frame; the kept text is capped at kMaxText and
    // frameOverflowed() marks it.
    QVERIFY(d.feed('\r'));
    QVERIFY(d.frameOverflowed());
    QVERIFY(d.frame().size() <= FrameDecoder::kMaxText);
    // The next frame is clean again.
    for (char c : QByteArray("10\r"))
        d.feed(static_cast<unsigned char>(c));
    // The overflow mark belongs to one frame only and is reset when the next frame starts.
    QVERIFY(!d.frameOverflowed());
    QCOMPARE(d.frame(), QByteArray("10"));
}

// ScaleReading(raw, model, remote): model 3 is scaled only with the remote sensor, while models 2
// and 0 are scaled even with the local one. The factor the rows imply is about 0.937, and the
// result is rounded to the nearest integer.
void LinkWireTest::scale_data()
{
    QTest::addColumn<int>("raw");
    QTest::addColumn<int>("model");
    QTest::addColumn<bool>("remote");
    QTest::addColumn<int>("expected");
    // Same raw value as the next row; only the remote flag decides whether model 3 is scaled.
    QTest::newRow("model 3 local unscaled") << 32768 << 3 << false << 32768;
    QTest::newRow("model 3 remote scaled") << 32768 << 3 << true << 30712;
    QTest::newRow("model 2 local scaled") << 32768 << 2 << false << 30712;
    QTest::newRow("model 0 scaled") << 65535 << 0 << false << 61423;  // 61423.3
    // 1 × 0.937 rounds back to 1 and 6.56 rounds to 7; truncation would give 0 and 6, so rounding
    // to nearest is what these rows pin down.
    QTest::newRow("one stays one") << 1 << 2 << false << 1;           // 0.937
    QTest::newRow("seven") << 7 << 2 << false << 7;                   // 6.56
    QTest::newRow("zero") << 0 << 2 << false << 0;
}

void LinkWireTest::scale()
{
    QFETCH(int, raw);
    QFETCH(int, model);
    QFETCH(bool, remote);
    QFETCH(int, expected);
    QCOMPARE(ScaleReading(raw, model, remote), expected);
}

// CollectVersionLine gathers the text up to the first carriage return, dropping spaces, line feeds
// and lower-case letters. ParseVersionLine needs "V," then "KV"; the digit after KV is the model
// (0 if not a digit). The serial and boot fields each count only when a comma ends them, and the
// firmware is everything after the second comma.
void LinkWireTest::versionLine_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("model");
    // "-" marks an absent serial or boot so one string column can hold both cases; firmware is a
    // plain string and is empty when absent.
    QTest::addColumn<QString>("serial");  // "-" = absent
    QTest::addColumn<QString>("boot");
    QTest::addColumn<QString>("firmware");
    QTest::newRow("full line") << QByteArray("V,KV3A12,1.2,3.04\r") << true << 3 << "KV3A12" << "1.2" << "3.04";
    // "1.2b" becomes "1.2" and "3.0a4" becomes "3.04" because the lower-case letters, spaces and
    // line feed are dropped.
    QTest::newRow("dropped characters") << QByteArray("V, K V3\nA12 ,1.2b,3.0a4\r") << true << 3 << "KV3A12" << "1.2"
                                        << "3.04";
    // The lower-case v is not accepted as the leading V, so the whole line is invalid and no field
    // is read.
    QTest::newRow("lower-case v") << QByteArray("v,KV3A12,1.2,3.04\r") << false << 0 << "-" << "-" << "";
    QTest::newRow("other maker") << QByteArray("V,RA3A12,1.2,3.04\r") << false << 0 << "-" << "-" << "";
    // "1.5" has no comma after it, so it is not taken as the boot version, and the firmware stays
    // empty; the serial still counts because a comma ends it.
    QTest::newRow("no second comma") << QByteArray("V,KV2B7,1.5\r") << true << 2 << "KV2B7" << "-" << "";
    // The serial has no closing comma and is dropped, yet the model digit after KV is still read.
    QTest::newRow("no comma after serial") << QByteArray("V,KV2B7\r") << true << 2 << "-" << "-" << "";
    QTest::newRow("non-digit model") << QByteArray("V,KVX123,1.0,2.0\r") << true << 0 << "KVX123" << "1.0" << "2.0";
    QTest::newRow("bare prefix") << QByteArray("V,KV\r") << true << 0 << "-" << "-" << "";
    // Once the second comma is passed, later commas belong to the firmware text.
    QTest::newRow("firmware keeps commas") << QByteArray("V,KV1,B,F,G\r") << true << 1 << "KV1" << "B" << "F,G";
    // Collection stops at the first carriage return, so ",2" is never seen and "1" has no closing
    // comma.
    QTest::newRow("stops at first CR") << QByteArray("V,KV5,1\r,2") << true << 5 << "KV5" << "-" << "";
    QTest::newRow("empty") << QByteArray("\r") << false << 0 << "-" << "-" << "";
}

void LinkWireTest::versionLine()
{
    QFETCH(QByteArray, raw);
    QFETCH(bool, valid);
    QFETCH(int, model);
    QFETCH(QString, serial);
    QFETCH(QString, boot);
    QFETCH(QString, firmware);
    const VersionInfo v = ParseVersionLine(CollectVersionLine(raw));
    QCOMPARE(v.valid, valid);
    QCOMPARE(v.model, model);
    // value_or maps an absent field to "-", matching the table's marker.
    QCOMPARE(v.serial.value_or(QStringLiteral("-")), serial);
    QCOMPARE(v.boot.value_or(QStringLiteral("-")), boot);
    QCOMPARE(v.firmware, firmware);
}

// Gain_Command rounds the gain, holds it to 1..23 and writes it as two decimal digits after G,
// ending with a carriage return.
void LinkWireTest::gainCommand_data()
{
    QTest::addColumn<float>("gain");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("7") << 7.0f << QByteArray("\x47\x30\x37\x0D");
    QTest::newRow("23") << 23.0f << QByteArray("\x47\x32\x33\x0D");
    QTest::newRow("1") << 1.0f << QByteArray("G01\r");
    // 10.5 goes down to 10 while 11.5 goes up to 12: a half goes to the even neighbour, not always
    // up.
    QTest::newRow("drag 10.5 to even") << 10.5f << QByteArray("G10\r");
    QTest::newRow("drag 11.5 to even") << 11.5f << QByteArray("G12\r");
    QTest::newRow("drag 4.7") << 4.7f << QByteArray("G05\r");
    QTest::newRow("5") << 5.0f << QByteArray("G05\r");
    QTest::newRow("fraction rounds up") << 11.6f << QByteArray("G12\r");
    // 0.4 would round to 0, which is below the range, so it is raised to 1; 30 is likewise lowered
    // to 23.
    QTest::newRow("below the knob held to 1") << 0.4f << QByteArray("G01\r");
    QTest::newRow("above the knob held to 23") << 30.0f << QByteArray("G23\r");
}

void LinkWireTest::gainCommand()
{
    QFETCH(float, gain);
    QFETCH(QByteArray, bytes);
    QCOMPARE(Gain_Command(gain), bytes);
}

// Indexes 0 to 2 give, in order, the three single bytes that the transparent mode command sends.
void LinkWireTest::transparentBytes()
{
    QCOMPARE(Transparent_Mode_Byte(0), QByteArray("\xC2"));
    QCOMPARE(Transparent_Mode_Byte(1), QByteArray("\xD2"));
    QCOMPARE(Transparent_Mode_Byte(2), QByteArray("\x0D"));
}

// ParsePortMap skips comment lines and trims spaces around the number and the path. It drops
// numbers outside 1..20, non-numeric keys and empty paths, and resolves a relative path against
// the given folder ("link" becomes "/opt/kv/link"). A later line for the same number replaces an
// earlier one, so 4 ends as /dev/ttyS8.
void LinkWireTest::portMapParse()
{
    const auto m = ParsePortMap(QStringLiteral("# instrument\n"
                                               "3=/dev/serial/by-id/usb-KV3\n"
                                               " 4 = /dev/ttyS9 \n"
                                               "0=/dev/ttyS0\n"
                                               "21=/dev/ttyS1\n"
                                               "x=/dev/ttyS2\n"
                                               "5=\n"
                                               "6=link\n"
                                               "4=/dev/ttyS8\n"),
                                QStringLiteral("/opt/kv"));
    const std::map<int, QString> expected{{3, "/dev/serial/by-id/usb-KV3"}, {4, "/dev/ttyS8"}, {6, "/opt/kv/link"}};
    QCOMPARE(m, expected);
}

// ResolvePorts keeps every mapped number, even when its device is absent. It gives the remaining
// devices, sorted by path, the lowest numbers the map leaves free, and skips any device whose
// canonical name matches one already placed.
void LinkWireTest::portResolve_data()
{
    using Map = std::map<int, QString>;
    QTest::addColumn<QString>("mapText");
    QTest::addColumn<QStringList>("enumerated");
    QTest::addColumn<QStringList>("expected");  // "N=path" for every port that exists
    // Sorted by path, ttyACM0, ttyS0 and ttyUSB0 take 1, 2 and 3 regardless of the order they were
    // listed in.
    QTest::newRow("no map, sorted enumeration") << QString() << QStringList{"/dev/ttyUSB0", "/dev/ttyS0", "/dev/ttyACM0"}
                                                 << QStringList{"1=/dev/ttyACM0", "2=/dev/ttyS0", "3=/dev/ttyUSB0"};
    QTest::newRow("mapped numbers are skipped") << QString("1=/tmp/link\n2=/dev/other")
                                                 << QStringList{"/dev/ttyS0", "/dev/ttyS1"}
                                                 << QStringList{"1=/tmp/link", "2=/dev/other", "3=/dev/ttyS0", "4=/dev/ttyS1"};
    // The mapped by-id name and the listed ttyUSB0 are the same device, so ttyUSB0 is dropped, and
    // ttyS0 takes the lowest free number, 1.
    QTest::newRow("mapped device not enumerated twice")
        << QString("5=/dev/serial/by-id/usb-KV3") << QStringList{"/dev/ttyS0", "/dev/ttyUSB0"}
        << QStringList{"1=/dev/ttyS0", "5=/dev/serial/by-id/usb-KV3"};
    // Both names resolve to /dev/ttyUSB0, so only the kernel name stays; it sorts after ttyACM0
    // and takes 2.
    QTest::newRow("a by-id name and its kernel name are one device, under the kernel name")
        << QString() << QStringList{"/dev/serial/by-id/usb-KV3", "/dev/ttyUSB0", "/dev/ttyACM0"}
        << QStringList{"1=/dev/ttyACM0", "2=/dev/ttyUSB0"};
    // With no kernel name listed, the by-id path keeps its own name; "/dev/serial" sorts before
    // "/dev/ttyS0", so it gets 1.
    QTest::newRow("a by-id name alone gets a number")
        << QString() << QStringList{"/dev/serial/by-id/usb-KV3", "/dev/ttyS0"}
        << QStringList{"1=/dev/serial/by-id/usb-KV3", "2=/dev/ttyS0"};
    QTest::newRow("absent mapped device keeps its number")
        << QString("1=/dev/serial/by-id/usb-gone") << QStringList{"/dev/ttyS0"}
        << QStringList{"1=/dev/serial/by-id/usb-gone", "2=/dev/ttyS0"};
}

void LinkWireTest::portResolve()
{
    QFETCH(QString, mapText);
    QFETCH(QStringList, enumerated);
    QFETCH(QStringList, expected);
    // by-id links name /dev/ttyUSB0; a "gone" link names nothing.
    auto canonical = [](const QString& p) -> QString {
        if (p == QLatin1String("/dev/serial/by-id/usb-KV3"))
            return QStringLiteral("/dev/ttyUSB0");
        if (p.contains(QLatin1String("gone")))
            return {};
        return p;
    };
    const auto ports = ResolvePorts(ParsePortMap(mapText), enumerated, canonical);
    QStringList got;
    // ports is indexed 1..kMaxPort inclusive; an empty entry means no device at that number.
    for (int n = 1; n <= kMaxPort; ++n)
        if (!ports[n].isEmpty())
            got << QStringLiteral("%1=%2").arg(n).arg(ports[n]);
    QCOMPARE(got, expected);
}

// The kinds a USB instrument appears as, from a folder laid out like /dev: ttyUSB*,
// ttyACM* and the by-id names; other devices are the system's list's business.
void LinkWireTest::usbDevicesListed()
{
    // The temporary folder is laid out like /dev so the test can list devices without real
    // hardware.
    QTemporaryDir dev;
    QVERIFY(QDir(dev.path()).mkpath("serial/by-id"));
    for (const char* name : {"ttyUSB0", "ttyUSB1", "ttyACM0", "ttyS0", "tty", "ttyUSB"}) {
        QFile f(dev.filePath(QLatin1String(name)));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    // QFile::link(target, link) makes the by-id name point at ttyUSB1; both names are still listed
    // here, and merging them is left to ResolvePorts.
    QVERIFY(QFile::link(dev.filePath("ttyUSB1"), dev.filePath("serial/by-id/usb-Kelvane_KV3-if00-port0")));
    const QStringList got = UsbSerialDevices(dev.path());
    // Expected: the bare "ttyUSB" matches the prefix, while ttyS0 and plain tty are left out. The
    // list is sorted by full path, so "serial/by-id/..." comes before the tty names.
    const QStringList expected{dev.filePath("serial/by-id/usb-Kelvane_KV3-if00-port0"), dev.filePath("ttyACM0"),
                               dev.filePath("ttyUSB"), dev.filePath("ttyUSB0"), dev.filePath("ttyUSB1")};
    QCOMPARE(got, expected);
    // A folder that does not exist yields an empty list rather than an error.
    QVERIFY(UsbSerialDevices(dev.filePath("none")).isEmpty());
}

// PortNumberForDevice gives the number the map or the resolved list already gives the device,
// matching by canonical name. Otherwise it gives the first number that neither the map nor a
// listed device holds. When every number is held, it gives the first number the map does not name;
// when the map names all numbers, it gives 0.
void LinkWireTest::portNumberForDevice_data()
{
    QTest::addColumn<QString>("mapText");
    QTest::addColumn<QStringList>("enumerated");
    QTest::addColumn<QString>("device");
    QTest::addColumn<int>("expected");
    QTest::newRow("first number no device holds")
        << QString() << QStringList{"/dev/ttyS0", "/dev/ttyS1"} << "/home/u/kelvane3-sim" << 3;
    // The map holds 1 and 3, and ttyS0 takes 2, so the first free number is 4.
    QTest::newRow("mapped numbers are not free")
        << QString("1=/tmp/a\n3=/tmp/b") << QStringList{"/dev/ttyS0"} << "/home/u/kelvane3-sim" << 4;
    QTest::newRow("the number the map gives it")
        << QString("1=/tmp/a\n7=/home/u/kelvane3-sim") << QStringList{"/dev/ttyS0"} << "/home/u/kelvane3-sim" << 7;
    QTest::newRow("the same device by another name")
        << QString("5=/dev/serial/by-id/usb-KV3") << QStringList{} << "/dev/ttyUSB0" << 5;
    // Sorted, ttyS0, ttyS1 and ttyUSB0 take 1, 2 and 3, so the device keeps 3.
    QTest::newRow("the number the machine's list gives it")
        << QString() << QStringList{"/dev/ttyS0", "/dev/ttyUSB0", "/dev/ttyS1"} << "/dev/ttyUSB0" << 3;
    QString full;
    QStringList many;
    // The map names 1..18 and twenty listed devices fill 19 and 20, so every number is held; the
    // answer is 19, a number held only by the listing.
    for (int n = 1; n <= kMaxPort; ++n) {
        if (n <= 18)
            full += QStringLiteral("%1=/tmp/d%1\n").arg(n);
        // Two-digit, zero-padded names make the path order match the numeric order (ttyS02 before
        // ttyS10).
        many << QStringLiteral("/dev/ttyS%1").arg(n, 2, 10, QLatin1Char('0'));
    }
    QTest::newRow("every number held: the first the map does not name")
        << full << many << "/home/u/kelvane3-sim" << 19;
    QTest::newRow("the map names all 20: none")
        << (full + "19=/tmp/d19\n20=/tmp/d20\n") << QStringList{} << "/home/u/kelvane3-sim" << 0;
}

void LinkWireTest::portNumberForDevice()
{
    QFETCH(QString, mapText);
    QFETCH(QStringList, enumerated);
    QFETCH(QString, device);
    QFETCH(int, expected);
    auto canonical = [](const QString& p) -> QString {
        if (p == QLatin1String("/dev/serial/by-id/usb-KV3"))
            return QStringLiteral("/dev/ttyUSB0");
        return p;
    };
    const auto mapped = ParsePortMap(mapText);
    const auto resolved = ResolvePorts(mapped, enumerated, canonical);
    // Both the parsed map and the resolved list are passed because mapped numbers are never given
    // away, while numbers held only by listed devices can be.
    QCOMPARE(PortNumberForDevice(mapped, resolved, device, canonical), expected);
}

// The device's line replaces that number's lines; comments, blank lines and other
// numbers stay as they were.
void LinkWireTest::portMapWithDevice()
{
    // From an empty text, the result is just the new line with its newline.
    QCOMPARE(PortMapWithDevice(QString(), 3, "/home/u/kelvane3-sim"), QString("3=/home/u/kelvane3-sim\n"));
    // Both lines for 3, including the spaced " 3 = ", are removed while the comment and blank line
    // stay. The unterminated last line gains a newline, the new line is appended at the end, and
    // the path with a space is written as is.
    QCOMPARE(PortMapWithDevice("# my instrument\n3=/dev/old\n\n 3 = /dev/older\n5=/dev/ttyUSB0", 3, "/home/u/a b"),
             QString("# my instrument\n\n5=/dev/ttyUSB0\n3=/home/u/a b\n"));
    // "#3=" is a comment and "13=" is another number, so neither counts as a line for 3.
    QCOMPARE(PortMapWithDevice("#3=/dev/commented\n13=/dev/x\n", 3, "/d"),
             QString("#3=/dev/commented\n13=/dev/x\n3=/d\n"));
    // What is written reads back as the map plus the device.
    const auto m = ParsePortMap(PortMapWithDevice("1=/a\n2=/b\n", 2, "/c"));
    QCOMPARE(m, (std::map<int, QString>{{1, "/a"}, {2, "/c"}}));
}

// On this machine: the file keeps what it had, the device is added once, a second call
// gives the same number, and a number given on the command line is not taken.
void LinkWireTest::rememberDeviceKeepsTheMap()
{
    // RememberDevice(folder, device, numbers given on the command line, &reason) appends the
    // device to ports.map in that folder and returns its number, or 0 with a reason.
    QTemporaryDir dir;
    const QString map = dir.filePath("ports.map");
    {
        QFile f(map);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("# kept\n20=/dev/serial/by-id/usb-gone\n");
    }
    const QString device = dir.filePath("kelvane3-sim");
    QString reason;
    // MachinePorts reads the folder's map together with the machine's devices; the snapshot taken
    // before shows that n was free.
    const auto before = MachinePorts(dir.path());
    const int n = RememberDevice(dir.path(), device, {}, &reason);
    // The number must be below 20 because the map already holds 20, even though that device is
    // gone.
    QVERIFY2(n >= 1 && n < 20, qPrintable(reason));
    QVERIFY(before[n].isEmpty());  // a number no device held
    QFile f(map);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(f.readAll()),
             QStringLiteral("# kept\n20=/dev/serial/by-id/usb-gone\n%1=%2\n").arg(n).arg(device));
    f.close();
    QCOMPARE(MachinePorts(dir.path())[n], device);
    QCOMPARE(RememberDevice(dir.path(), device, {}, &reason), n);
    // Another device, with this number given to a device on the command line.
    const int m = RememberDevice(dir.path(), dir.filePath("other"), {{n + 1, QStringLiteral("/dev/cmdline")}}, &reason);
    QVERIFY(m != n && m != n + 1 && m >= 1);
    // A folder that cannot be written: no number, and the reason.
    if (::geteuid() != 0) {
        QTemporaryDir locked;
        // Without write permission ports.map cannot be created; write permission is restored
        // afterwards so the temporary folder can be removed.
        QFile::setPermissions(locked.path(), QFile::ReadOwner | QFile::ExeOwner);
        QCOMPARE(RememberDevice(locked.path(), device, {}, &reason), 0);
        QVERIFY2(reason.contains(QLatin1String("ports.map")), qPrintable(reason));
        QFile::setPermissions(locked.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
}

// The wire parts need no widgets, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(LinkWireTest)
#include "link_wire_test.moc"
