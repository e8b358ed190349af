// A port that will not open says why: the system's reason in the status line and in a
// detail line below the unchanged message boxes, naming the device and, for a permission
// refusal on Linux, the dialout group and the command that adds the user to it. The
// first start in demo mode says that no instrument was chosen and how to find one, until
// a port is connected.

#include <QtTest>
#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>

#include <fcntl.h>
#include <grp.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "link/InstrumentDetector.h"
#include "link/PortControl.h"
#include "link/PortRefusal.h"
#include "link/PortsTried.h"
#include "platform/QtCommControl.h"
#include "settings/SessionFile.h"
#include "shell/StatusLine.h"
#include "support/LoopDriver.h"
#include "support/WindowFixture.h"
#include "support/StoredValues.h"

using namespace kv;
using Fixture = kvtest::WindowFixture;
using Kind = OpenFailure::Kind;

Q_DECLARE_METATYPE(QSerialPort::SerialPortError)
Q_DECLARE_METATYPE(kv::OpenFailure::Kind)

namespace {

const char* kChildEnv = "KV_OPEN_REFUSAL_CHILD";

// In the child process: opens the device named in the environment as port 1 through the
// real serial layer and prints the failure's kind and the detail the user would read.
int OpenAsChild()
{
    const QString device = QString::fromLocal8Bit(qgetenv(kChildEnv));
    QTemporaryDir dir;
    QtCommControl comm(dir.path());
    comm.setDeviceForPort(1, device);
    comm.CommPort = 1;
    const bool opened = comm.open();
    const OpenFailure& f = comm.lastOpenFailure();
    std::printf("%d %d\n%s\n", opened ? 1 : 0, int(f.kind), qPrintable(Port_Refusal_Detail(1, f)));
    return 0;
}

}  // namespace

class PortRefusalTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // What QSerialPort's errors at opening mean for the user.
    void openErrorMapping_data()
    {
        QTest::addColumn<QSerialPort::SerialPortError>("error");
        QTest::addColumn<bool>("userMayUse");
        QTest::addColumn<Kind>("kind");
        QTest::newRow("no error") << QSerialPort::NoError << true << Kind::None;
        QTest::newRow("device gone") << QSerialPort::DeviceNotFoundError << false << Kind::NoDevice;
        QTest::newRow("permission, user may not") << QSerialPort::PermissionError << false << Kind::Permission;
        QTest::newRow("permission, device locked") << QSerialPort::PermissionError << true << Kind::Busy;
        QTest::newRow("already open") << QSerialPort::OpenError << true << Kind::Busy;
        QTest::newRow("unsupported") << QSerialPort::UnsupportedOperationError << true << Kind::Other;
        QTest::newRow("resource") << QSerialPort::ResourceError << true << Kind::Other;
    }
    void openErrorMapping()
    {
        QFETCH(QSerialPort::SerialPortError, error);
        QFETCH(bool, userMayUse);
        QFETCH(Kind, kind);
        QCOMPARE(Open_Failure_Kind(error, userMayUse), kind);
    }

    // The texts: the device, the system's words, and what to do.
    void refusalTexts_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QStringList>("detailHas");
        QTest::addColumn<QString>("noteHas");
        // A device that could not be looked at: no group is guessed, and the command that
        // shows its owner and group is named.
        QTest::newRow("permission, device not looked at")
            << Kind::Permission
            << QStringList{"Comm3 (/dev/ttyUSB0)", "Permission denied", "may not open it", "ls -lL /dev/ttyUSB0"}
            << "may not open it";
        QTest::newRow("busy") << Kind::Busy << QStringList{"Comm3 (/dev/ttyUSB0)", "another program", "Retry"}
                              << "another program";
        QTest::newRow("gone") << Kind::NoDevice << QStringList{"Comm3 (/dev/ttyUSB0)", "not there", "plugged in"}
                              << "Permission denied";
        QTest::newRow("other") << Kind::Other << QStringList{"Comm3 (/dev/ttyUSB0)", "could not be opened"}
                               << "Comm3";
    }
    void refusalTexts()
    {
        QFETCH(Kind, kind);
        QFETCH(QStringList, detailHas);
        QFETCH(QString, noteHas);
        const OpenFailure f{kind, QStringLiteral("/dev/ttyUSB0"), QStringLiteral("Permission denied")};
        const QString detail = Port_Refusal_Detail(3, f);
        for (const QString& part : detailHas)
            QVERIFY2(detail.contains(part), qPrintable(detail));
        QVERIFY(!detail.contains(QLatin1String("dialout")));
        QVERIFY2(Port_Refusal_Note(3, f).contains(noteHas), qPrintable(Port_Refusal_Note(3, f)));
    }

    // A permission refusal names the real cause from the device's owner, group and mode
    // and the user's groups, and the command for that device: joining its group (dialout
    // only when it is dialout), making a device of one's own readable, or none.
    void permissionAdvice_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("owner");
        QTest::addColumn<QString>("group");
        QTest::addColumn<uint>("mode");
        QTest::addColumn<QStringList>("userGroups");     // the program's
        QTest::addColumn<QStringList>("accountGroups");  // the account's, at a new login
        QTest::addColumn<QString>("cause");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("after");
        const QStringList alice{"alice", "audio"};
        QTest::newRow("device in dialout, user not in it")
            << "/dev/ttyUSB0" << "root" << "dialout" << 0660u << alice << alice
            << "It belongs to user root and group dialout, mode 0660 (rw-rw----), and you (alice) are not in the group dialout."
            << "sudo usermod -aG dialout $USER" << "then log out and in again.";
        QTest::newRow("device in another group, user not in it")
            << "/dev/ttyACM0" << "root" << "uucp" << 0660u << alice << alice
            << "It belongs to user root and group uucp, mode 0660 (rw-rw----), and you (alice) are not in the group uucp."
            << "sudo usermod -aG uucp $USER" << "then log out and in again.";
        QTest::newRow("device of the user's own, mode 000")
            << "/dev/pts/7" << "alice" << "tty" << 0u << alice << alice
            << "It belongs to you (alice), but its mode 0000 (---------) does not let you read and write it."
            << "chmod u+rw /dev/pts/7" << "then Retry.";
        QTest::newRow("own link with a space, mode 000")
            << "/home/alice/my sim" << "alice" << "alice" << 0u << alice << alice
            << "It belongs to you (alice), but its mode 0000 (---------) does not let you read and write it."
            << "chmod u+rw '/home/alice/my sim'" << "then Retry.";
        QTest::newRow("added to dialout since the login")
            << "/dev/ttyUSB0" << "root" << "dialout" << 0660u << alice << (alice + QStringList{"dialout"})
            << "It belongs to user root and group dialout, mode 0660 (rw-rw----). You (alice) were added to the group "
               "dialout after this session started."
            << "" << "Log out and in again (or restart the computer), then start the program again.";
        QTest::newRow("in the group, which may only read")
            << "/dev/ttyS0" << "root" << "audio" << 0640u << alice << alice
            << "It belongs to user root and group audio, mode 0640 (rw-r-----): you (alice) are in the group audio, "
               "but the group may not read and write it."
            << "sudo chmod g+rw /dev/ttyS0" << "then Retry.";
        QTest::newRow("only its owner may use it")
            << "/dev/ttyS1" << "root" << "root" << 0600u << alice << alice
            << "It belongs to user root and group root, mode 0600 (rw-------): only root may use it; neither its group "
               "nor other users may read and write it."
            << "" << "Ask an administrator to give the device to a group of yours.";
    }
    void permissionAdvice()
    {
        QFETCH(QString, path);
        QFETCH(QString, owner);
        QFETCH(QString, group);
        QFETCH(uint, mode);
        QFETCH(QStringList, userGroups);
        QFETCH(QStringList, accountGroups);
        QFETCH(QString, cause);
        QFETCH(QString, command);
        QFETCH(QString, after);
        const DeviceAccess access{true, owner, group, mode, QStringLiteral("alice"), userGroups, accountGroups};
        const PermissionAdvice a = Permission_Advice(path, access);
        QCOMPARE(a.cause, cause);
        QCOMPARE(a.command, command);
        QCOMPARE(a.after, after);
        // dialout is named only for a device of that group.
        const bool dialout = group == QLatin1String("dialout");
        const OpenFailure f{Kind::Permission, path, QStringLiteral("Permission denied"), access};
        const QString detail = Port_Refusal_Detail(4, f);
        const QString note = Port_Refusal_Note(4, f);
        QCOMPARE(detail.contains(QLatin1String("dialout")), dialout);
        QCOMPARE(note.contains(QLatin1String("dialout")), dialout);
        // The box's detail: the port and the system's words, the cause, the command on a
        // line of its own, what then; the note: the port and the cause in a few words.
        QVERIFY2(detail.startsWith(QStringLiteral("Comm4 (%1) could not be opened: Permission denied.\n%2").arg(path, cause)),
                 qPrintable(detail));
        if (!command.isEmpty())
            QVERIFY2(detail.contains(QStringLiteral("\n    %1\n%2").arg(command, after)), qPrintable(detail));
        QVERIFY2(detail.endsWith(after), qPrintable(detail));
        QVERIFY2(note.startsWith(QStringLiteral("Comm4 (%1): Permission denied \u2014 ").arg(path)), qPrintable(note));
        qInfo("%s\n%s", qPrintable(detail), qPrintable(note));
    }

    // The real serial layer on a pseudo-terminal, opened by a user who may not (the
    // test drops to "nobody" when it runs as root): refused, and the detail names the
    // real cause and its fix.
    void permissionRefusalThroughTheSerialLayer_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("expected");
        // Run as root, the device is given to "nobody", who then opens it.
        QTest::newRow("own device, mode 000") << "own" << "chmod u+rw ";
        QTest::newRow("device in dialout, user not in it") << "dialout" << "sudo usermod -aG dialout $USER";
    }
    void permissionRefusalThroughTheSerialLayer()
    {
        QFETCH(QString, setup);
        QFETCH(QString, expected);
        const bool root = ::geteuid() == 0;
        const group* dialout = ::getgrnam("dialout");
        if (setup == QLatin1String("dialout") && (!root || !dialout))
            QSKIP("giving a device to the group dialout needs root and that group");
        const int master = posix_openpt(O_RDWR | O_NOCTTY);
        QVERIFY(master >= 0);
        QVERIFY(grantpt(master) == 0 && unlockpt(master) == 0);
        const QString slave = QString::fromLocal8Bit(ptsname(master));
        if (setup == QLatin1String("own")) {
            if (root)
                QVERIFY(::chown(ptsname(master), 65534, static_cast<gid_t>(-1)) == 0);
            QVERIFY(::chmod(ptsname(master), 0) == 0);
        } else {
            QVERIFY(::chown(ptsname(master), 0, ::getgrnam("dialout")->gr_gid) == 0);
            QVERIFY(::chmod(ptsname(master), 0660) == 0);
        }

        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kChildEnv), slave);
        child.setProcessEnvironment(env);
        child.setChildProcessModifier([] {
            if (::geteuid() == 0) {
                ::setgroups(0, nullptr);
                if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                    ::_exit(3);
            }
        });
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(20000));
        ::close(master);
        QCOMPARE(child.exitCode(), 0);
        const QStringList out = QString::fromLocal8Bit(child.readAllStandardOutput()).split('\n');
        QVERIFY2(out.size() >= 2, qPrintable(out.join('|')));
        QCOMPARE(out[0], QStringLiteral("0 %1").arg(int(Kind::Permission)));
        const QString detail = out.mid(1).join('\n');
        QVERIFY2(detail.contains(slave), qPrintable(detail));
        QVERIFY2(detail.contains(expected), qPrintable(detail));
        if (setup == QLatin1String("own")) {
            QVERIFY2(detail.contains(QLatin1String("mode 0000")), qPrintable(detail));
            QVERIFY2(detail.contains(QStringLiteral("chmod u+rw %1").arg(slave)), qPrintable(detail));
            QVERIFY2(!detail.contains(QLatin1String("dialout")), qPrintable(detail));
        }
        qInfo("%s", qPrintable(detail));
    }

    // The start-up search finds only a port it may not open: the Retry/Cancel box keeps
    // its text, its detail and the status line say why.
    void searchBoxAndStatusLineSayWhy()
    {
        Fixture f({2});
        f.comm.refused = {2};  // the only port there, and this user may not open it
        {
            // A folder that remembers port 2, so the start-up searches.
            SessionState s;
            s.App_Dir = f.dir.path();
            kvtest::SetSessionDefaults(s);
            s.Port_Setting = 2;
            QFile cfg(Session_File_Path(f.dir.path()));
            QVERIFY(cfg.open(QIODevice::WriteOnly));
            QVERIFY(cfg.write(Format_Session(s)) > 0);
        }
        QVERIFY(kvtest::Load(*f.w));
        QVERIFY(!f.dialogs.messages.empty());
        const MessageRequest& box = f.dialogs.messages.front();
        QCOMPARE(box.buttons, MsgButtons::RetryCancel);
        QCOMPARE(box.text, InstrumentDetector::No_Hardware_Text(QString()));
        QVERIFY2(box.detail.contains(QLatin1String("Comm2 (mem:2)")), qPrintable(box.detail));
        QVERIFY2(box.detail.contains(QLatin1String("sudo usermod -aG dialout $USER")), qPrintable(box.detail));
        // No port could be tried: the box says where the search looked and how to give a device.
        QVERIFY2(box.detail.startsWith(QLatin1String("No serial device could be opened.")), qPrintable(box.detail));
        QVERIFY2(box.detail.contains(QStringLiteral("Source > Port > Device\u2026")), qPrintable(box.detail));
        QVERIFY2(kvtest::Child<kv::StatusLine>(*f.w, "statusLine")->noteText().contains(QLatin1String("dialout")),
                 qPrintable(kvtest::Child<kv::StatusLine>(*f.w, "statusLine")->noteText()));
    }

    // Ports there but silent: the Retry box keeps its text and names below it the
    // devices tried, and so does the status line, until a port is connected.
    void searchNamesTheDevicesTried()
    {
        Fixture f({1, 3});
        f.comm.refused = {3};
        f.comm.existing.insert(5);
        f.comm.absent = {7};  // named, its device unplugged
        {
            SessionState s;
            s.App_Dir = f.dir.path();
            kvtest::SetSessionDefaults(s);
            s.Port_Setting = 1;
            QFile cfg(Session_File_Path(f.dir.path()));
            QVERIFY(cfg.open(QIODevice::WriteOnly));
            QVERIFY(cfg.write(Format_Session(s)) > 0);
        }
        QVERIFY(kvtest::Load(*f.w));
        QVERIFY(!f.dialogs.messages.empty());
        const MessageRequest& box = f.dialogs.messages.back();
        QCOMPARE(box.buttons, MsgButtons::RetryCancel);
        QCOMPARE(box.text, InstrumentDetector::No_Hardware_Text(QStringLiteral("Hardware not detected.")));
        QVERIFY2(box.detail.startsWith(QStringLiteral("Tried: Comm1 (mem:1), Comm5 (mem:5).\nNot there: Comm7 (mem:7) ")),
                 qPrintable(box.detail));
        QVERIFY2(box.detail.contains(QStringLiteral("Source > Port > Device\u2026")), qPrintable(box.detail));
        QVERIFY2(box.detail.contains(QLatin1String("Comm3 (mem:3) could not be opened")), qPrintable(box.detail));
        const QString note = kvtest::Child<kv::StatusLine>(*f.w, "statusLine")->noteText();
        QVERIFY2(note.startsWith(QStringLiteral("No instrument on Comm1 (mem:1), Comm5 (mem:5) \u00B7 not there: Comm7 "
                                                "(mem:7) \u00B7 Comm3 (mem:3): Permission denied")),
                 qPrintable(note));
    }

    // A long list names the first six ports and counts the rest; long paths keep their
    // ends; nothing tried says where the search looked.
    void triedListShortened()
    {
        std::vector<PortTried> many;
        for (int n = 1; n <= 9; ++n)
            many.emplace_back(n, QStringLiteral("/dev/ttyS%1").arg(n));
        many[1].second = QStringLiteral("/home/a-newcomer/Documents/simulator links/kelvane3-sim");
        const QString detail = Ports_Tried_Detail(many);
        QVERIFY2(detail.startsWith(QStringLiteral("Tried: Comm1 (/dev/ttyS1), Comm2 (\u2026/Documents/simulator links/kelvane3-sim), "
                                                  "Comm3 (/dev/ttyS3), Comm4 (/dev/ttyS4), Comm5 (/dev/ttyS5), "
                                                  "Comm6 (/dev/ttyS6) and 3 more.\n")),
                 qPrintable(detail));
        QVERIFY(detail.endsWith(QStringLiteral("choose Source > Port > Device\u2026")));
        QVERIFY(Ports_Tried_Note(many).startsWith(QStringLiteral("No instrument on Comm1 (/dev/ttyS1), Comm2 (\u2026/kelvane3-sim)")));
        QVERIFY(Ports_Tried_Detail({}).startsWith(QLatin1String("No serial device could be opened. Looked for: the serial "
                                                               "ports, /dev/ttyUSB*, /dev/ttyACM*, /dev/serial/by-id/")));
        QCOMPARE(Ports_Tried_Note({}), QStringLiteral("No serial device found \u2014 Source > Port > Device\u2026 takes one"));
    }

    // A port chosen that will not open: the box keeps its exact text and gains the detail.
    void openErrorBoxGainsTheReason()
    {
        Fixture f({1});
        QVERIFY(kvtest::Load(*f.w));
        f.w->Prepare_Loop();
        f.dialogs.messages.clear();
        f.comm.refused = {1};
        f.w->mnuSourcePortComm_Click(1);
        QCOMPARE(f.dialogs.messages.size(), size_t(1));
        const MessageRequest& box = f.dialogs.messages[0];
        QCOMPARE(box.text, QStringLiteral("Error Opening Comm1:9600,n,8,1"));
        QCOMPARE(box.title, QStringLiteral("Open Comms Port"));
        QVERIFY2(box.detail.contains(QLatin1String("dialout")), qPrintable(box.detail));
        QVERIFY2(kvtest::Child<kv::StatusLine>(*f.w, "statusLine")->noteText().contains(QLatin1String("dialout")),
                 qPrintable(kvtest::Child<kv::StatusLine>(*f.w, "statusLine")->noteText()));
    }

    // The first start (an empty folder): demo mode without a search, and the dial and the
    // status line say that no instrument was chosen and that Source > Connect looks for
    // it; connecting a port takes both away (and the refusal note with them).
    void firstStartHintAppearsAndGoes()
    {
        Fixture f({1});
        f.comm.refused = {1};
        QVERIFY(kvtest::Load(*f.w));
        f.w->show();
        f.w->Prepare_Loop();
        QCOMPARE(int(f.w->State().Port_Setting), 0);
        QVERIFY(QFile::exists(f.path("RA3.CFG")));
        QVERIFY(f.dialogs.messages.empty());  // no search, no box
        QVERIFY(kvtest::Child<QLabel>(*f.w, "lblDemoHint")->isVisible());
        QVERIFY(kvtest::Child<QLabel>(*f.w, "lblDemoHint")->text().contains(QLatin1String("No instrument chosen")));
        QVERIFY(kvtest::Child<QLabel>(*f.w, "lblDemoHint")->text().contains(QLatin1String("Source > Connect")));
        QVERIFY2(kvtest::Child<kv::StatusLine>(*f.w, "statusLine")->linkText().contains(QLatin1String("no instrument chosen")),
                 qPrintable(kvtest::Child<kv::StatusLine>(*f.w, "statusLine")->linkText()));
        QVERIFY(kvtest::Child<kv::StatusLine>(*f.w, "statusLine")->linkText().contains(QLatin1String("Source > Connect")));
        f.w->Form_Activate();
        QVERIFY(kvtest::Child<QLabel>(*f.w, "lblMode")->isVisible());  // "demo mode", as always
        QCOMPARE(kvtest::Child<QLabel>(*f.w, "lblMode")->text(), QStringLiteral("demo mode"));

        // Port 1 is refused: the reason shows until a port is connected.
        f.w->Init_Ports();
        QVERIFY(kvtest::Child<kv::StatusLine>(*f.w, "statusLine")->noteText().contains(QLatin1String("dialout")));
        f.comm.refused.clear();
        f.w->Init_Ports();
        f.w->mnuSourcePortComm_Click(1);
        QVERIFY(kvtest::WindowPeer::sv(*f.w).Comm1.isOpen());
        QVERIFY(!kvtest::Child<QLabel>(*f.w, "lblDemoHint")->isVisible());
        QVERIFY(!kvtest::Child<kv::StatusLine>(*f.w, "statusLine")->linkText().contains(QLatin1String("no instrument chosen")));
        QVERIFY(kvtest::Child<kv::StatusLine>(*f.w, "statusLine")->noteText().isEmpty());

        // Back to no port: demo mode, and the hint again.
        f.w->mnuSourcePortComm_Click(0);
        QVERIFY(kvtest::Child<QLabel>(*f.w, "lblDemoHint")->isVisible());
    }
};

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsSet(kChildEnv)) {
        QCoreApplication app(argc, argv);
        return OpenAsChild();
    }
    QApplication app(argc, argv);
    PortRefusalTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "port_refusal_test.moc"
#include "support/WindowParts.h"
