// The command line: every option, good and bad, read by the parser (a table), and the
// program itself started with a few of them (exit status, the one line it prints).

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "shell/CommandLine.h"

using namespace kv;
using Action = CommandLine::Action;

namespace {

// Directory of the built program, taken from KV_BIN_DIR. It falls back to the current directory
// when the variable is unset or empty.
QString BinDir()
{
    const QByteArray env = qgetenv("KV_BIN_DIR");
    return env.isEmpty() ? QStringLiteral(".") : QString::fromLocal8Bit(env);
}

}  // namespace

// Table tests of the parser and end-to-end runs of the built executable. Both use the files
// created once in initTestCase; QTemporaryDir removes them when the test object is destroyed.
class CommandLineTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    // Paths of a firmware file and a session file that exist. They are substituted for the
    // placeholders KVH and KVD in the tables, so rows that require an existing file can pass.
    QString kvh, kvd;

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        kvh = dir.filePath("new.KVH");
        kvd = dir.filePath("session.kvd");
        // Each file gets one byte, so that it exists on disk.
        for (const QString& p : {kvh, kvd}) {
            QFile f(p);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("x");
        }
    }

    void parse_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("action");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");    // part of the help, version or error text
        // The values are space-separated in a fixed order, with a dash for an empty string. The
        // first eight are always compared; longer strings extend the comparison in parse() to 11,
        // 12 and then 17 values.
        QTest::addColumn<QString>("fields");  // the parsed values, "port device demo noaudio upgrade csv png out"
                                              // and, where given, "edf summary semicolon"
        const QString dev = "/dev/null";
        // An empty text matches every result, since every string contains the empty string. An
        // empty fields string skips the field comparison.
        auto row = [](const char* name, QStringList args, Action a, int status, QString text, QString fields = {}) {
            QTest::newRow(name) << args << int(a) << status << text << fields;
        };
        // Good ones.
        row("no options", {}, Action::Run, 0, "", "-1 - 0 0 - - - -");
        row("help", {"--help"}, Action::Help, 0, "--upgrade-firmware FILE.KVH");
        row("help short", {"-h"}, Action::Help, 0, "--device PATH");
        row("version", {"--version"}, Action::Version, 0, "Kelvane 3 2.0.4");
        row("version short", {"-v"}, Action::Version, 0, "Kelvane 3 2.0.4");
        row("port", {"--port", "3"}, Action::Run, 0, "", "3 - 0 0 - - - -");
        row("port with equals", {"--port=20"}, Action::Run, 0, "", "20 - 0 0 - - - -");
        row("device", {"--device", dev}, Action::Run, 0, "", "-1 /dev/null 0 0 - - - -");
        row("device and port", {"--device", dev, "--port", "4"}, Action::Run, 0, "", "4 /dev/null 0 0 - - - -");
        row("demo and no audio", {"--demo", "--no-audio"}, Action::Run, 0, "", "-1 - 1 1 - - - -");
        row("record", {"--record", "--device", dev}, Action::Run, 0, "", "-1 /dev/null 0 0 - - - -");
        row("record in demo mode", {"--demo", "--record"}, Action::Run, 0, "", "-1 - 1 0 - - - -");
        // Unlike the exports, which refuse a port or device in the rows below, --upgrade-firmware
        // accepts a port.
        row("upgrade", {"--upgrade-firmware", "KVH", "--port", "2"}, Action::Run, 0, "", "2 - 0 0 KVH - - -");
        row("export csv", {"--export-csv", "KVD"}, Action::Run, 0, "", "-1 - 0 0 - KVD - -");
        row("export csv to a file", {"--export-csv", "KVD", "out.csv"}, Action::Run, 0, "", "-1 - 0 0 - KVD - out.csv");
        row("export png to a file", {"--export-png", "KVD", "o.png"}, Action::Run, 0, "", "-1 - 0 0 - - KVD o.png");
        row("export edf", {"--export-edf", "KVD"}, Action::Run, 0, "", "-1 - 0 0 - - - - KVD - 0");
        // Here the output lands in the eighth value (exportOut) as with the other exports, while
        // the session path fills exportEdf, the ninth.
        row("export edf to a file", {"--export-edf", "KVD", "o.edf"}, Action::Run, 0, "", "-1 - 0 0 - - - o.edf KVD - 0");
        row("summary", {"--summary", "KVD"}, Action::Run, 0, "", "-1 - 0 0 - - - - - KVD 0");
        row("export labels", {"--export-labels", "KVD"}, Action::Run, 0, "", "-1 - 0 0 - - - - - - 0 KVD");
        row("export labels to a file", {"--export-labels", "KVD", "l.txt"}, Action::Run, 0, "",
            "-1 - 0 0 - - - l.txt - - 0 KVD");
        row("help names the label export", {"--help"}, Action::Help, 0, "--export-labels SESSION.kvd [OUT.txt]");
        row("labels and another export", {"--export-labels", "KVD", "--export-csv", "KVD"}, Action::Error, 2,
            "give one of");
        row("labels with demo", {"--export-labels", "KVD", "--demo"}, Action::Error, 2, "--demo opens the window");
        row("labels with two outputs", {"--export-labels", "KVD", "a.txt", "b.txt"}, Action::Error, 2,
            "unexpected argument 'b.txt'");
        row("csv with semicolons", {"--export-csv", "KVD", "--csv-semicolon"}, Action::Run, 0, "",
            "-1 - 0 0 - KVD - - - - 1");
        row("help names the new exports", {"--help"}, Action::Help, 0, "--export-edf SESSION.kvd [OUT.edf]");
        row("help names the summary", {"--help"}, Action::Help, 0, "--summary SESSION.kvd");
        // The dataset folder fills exportOut. Values 13 to 16 are the session path, subject,
        // session and task, and a missing label stays a dash.
        row("export bids with labels", {"--export-bids", "KVD", "ds", "--subject", "P01", "--session", "2", "--task", "rest"},
            Action::Run, 0, "", "-1 - 0 0 - - - ds - - 0 - KVD P01 2 rest -");
        row("export bids with defaults", {"--export-bids", "KVD", "ds"}, Action::Run, 0, "",
            "-1 - 0 0 - - - ds - - 0 - KVD - - - -");
        row("report", {"--report", "KVD"}, Action::Run, 0, "", "-1 - 0 0 - - - - - - 0 - - - - - KVD");
        row("report to a file", {"--report", "KVD", "r.pdf"}, Action::Run, 0, "", "-1 - 0 0 - - - r.pdf - - 0 - - - - - KVD");
        row("help names the bids export", {"--help"}, Action::Help, 0, "--export-bids SESSION.kvd DATASET [--subject ID]");
        row("help names the report", {"--help"}, Action::Help, 0, "--report SESSION.kvd [OUT.pdf]");
        // Bad ones: exit status 2 and one line naming the fault.
        row("unknown option", {"--colour", "red"}, Action::Error, 2, "Unknown option 'colour'");
        row("unknown short option", {"-x"}, Action::Error, 2, "Unknown option 'x'");
        row("port without a value", {"--port"}, Action::Error, 2, "Missing value after '--port'");
        // Ports run from 1 to 20; the rows for 0 and 21 probe just outside each end.
        row("port not a number", {"--port", "COM3"}, Action::Error, 2, "port number from 1 to 20, not 'COM3'");
        row("port zero", {"--port", "0"}, Action::Error, 2, "not '0'");
        row("port 21", {"--port", "21"}, Action::Error, 2, "not '21'");
        // The device path must exist. /dev/null, used by the good rows, does exist.
        row("device missing", {"--device", "/dev/no-such-kelvane"}, Action::Error, 2, "no such device '/dev/no-such-kelvane'");
        row("demo with a port", {"--demo", "--port", "1"}, Action::Error, 2, "--demo does not take a port");
        row("upgrade file missing", {"--upgrade-firmware", "/nonexistent/a.KVH"}, Action::Error, 2,
            "cannot read the file '/nonexistent/a.KVH'");
        row("upgrade without a file", {"--upgrade-firmware"}, Action::Error, 2, "Missing value after '--upgrade-firmware'");
        row("upgrade with demo", {"--upgrade-firmware", "KVH", "--demo"}, Action::Error, 2, "--demo opens the window");
        row("export with record", {"--export-csv", "KVD", "--record"}, Action::Error, 2, "--record opens the window");
        row("export without a session", {"--export-csv"}, Action::Error, 2, "Missing value after '--export-csv'");
        row("two exports", {"--export-csv", "KVD", "--export-png", "KVD"}, Action::Error, 2, "give one of");
        row("export with a port", {"--export-png", "KVD", "--port", "1"}, Action::Error, 2, "takes no port");
        row("stray argument", {"session.kvd"}, Action::Error, 2, "unexpected argument 'session.kvd'");
        row("two outputs", {"--export-csv", "KVD", "a.csv", "b.csv"}, Action::Error, 2, "unexpected argument 'b.csv'");
        row("summary with an output", {"--summary", "KVD", "out.json"}, Action::Error, 2,
            "unexpected argument 'out.json'");
        row("summary and an export", {"--summary", "KVD", "--export-edf", "KVD"}, Action::Error, 2, "give one of");
        row("edf with a port", {"--export-edf", "KVD", "--device", dev}, Action::Error, 2, "takes no port");
        row("summary with demo", {"--summary", "KVD", "--demo"}, Action::Error, 2, "--demo opens the window");
        row("semicolons without csv", {"--export-edf", "KVD", "--csv-semicolon"}, Action::Error, 2,
            "--csv-semicolon goes with --export-csv");
        row("edf without a session", {"--export-edf"}, Action::Error, 2, "Missing value after '--export-edf'");
        // --export-bids needs a second positional argument, the dataset folder, and the next row
        // shows that a third one is refused.
        row("bids without a dataset", {"--export-bids", "KVD"}, Action::Error, 2, "wants the dataset's folder");
        row("bids with two folders", {"--export-bids", "KVD", "a", "b"}, Action::Error, 2, "unexpected argument 'b'");
        row("subject not letters and digits", {"--export-bids", "KVD", "ds", "--subject", "P-01"}, Action::Error, 2,
            "--subject wants a label of letters and digits only, not 'P-01'");
        row("empty session", {"--export-bids", "KVD", "ds", "--session", ""}, Action::Error, 2, "--session wants a label");
        row("task without bids", {"--report", "KVD", "--task", "rest"}, Action::Error, 2, "--task goes with --export-bids");
        row("report and bids", {"--report", "KVD", "--export-bids", "KVD", "ds"}, Action::Error, 2, "give one of");
        row("report with demo", {"--report", "KVD", "--demo"}, Action::Error, 2, "--demo opens the window");
    }

    // Substitutes the placeholders and prepends a program name as argv[0]. It then compares the
    // action, the exit status and a substring of the text. An error must also be a single line
    // starting with the program name and a colon.
    void parse()
    {
        QFETCH(QStringList, args);
        QFETCH(int, action);
        QFETCH(int, status);
        QFETCH(QString, text);
        QFETCH(QString, fields);
        // "KVH" and "KVD" stand for a firmware file and a session file that exist.
        auto real = [this](QString a) { return a == "KVH" ? kvh : a == "KVD" ? kvd : a; };
        for (QString& a : args)
            a = real(a);
        const CommandLine c = Parse_Command_Line(QStringList{"Kelvane3"} + args);
        QCOMPARE(int(c.action), action);
        QCOMPARE(c.exitStatus, status);
        QVERIFY2(c.text.contains(text), qPrintable(c.text));
        if (action == int(Action::Error)) {
            QVERIFY2(!c.text.contains('\n'), "an error is one line");
            QVERIFY(c.text.startsWith("Kelvane3: "));
        }
        // For every Run row the record flag must equal the presence of --record among the
        // arguments; the fields string does not cover this flag.
        if (action == int(Action::Run))
            QCOMPARE(c.record, args.contains("--record"));
        if (!fields.isEmpty()) {
            auto f = [](const QString& v) { return v.isEmpty() ? QStringLiteral("-") : v; };
            QStringList values{QString::number(c.port), f(c.device), QString::number(c.demo),
                               QString::number(c.noAudio), f(c.upgradeFile), f(c.exportCsv),
                               f(c.exportPng), f(c.exportOut)};
            QStringList want = fields.split(' ');
            // Each further group is appended only while the expected list is longer, so the
            // eight-value rows stay valid. Example: the edf row expects 11 values, so after this
            // append values holds 11 and the two later conditions fail.
            if (want.size() > values.size())
                values << f(c.exportEdf) << f(c.summary) << QString::number(c.csvSemicolon);
            if (want.size() > values.size())
                values << f(c.exportLabels);
            if (want.size() > values.size())
                values << f(c.exportBids) << f(c.bidsSubject) << f(c.bidsSession) << f(c.bidsTask) << f(c.report);
            const QString got = values.join(' ');
            // Placeholders in the expected values are replaced too, so KVD compares with the real
            // session path the parser stored.
            for (QString& w : want)
                w = real(w);
            QCOMPARE(got, want.join(' '));
        }
    }

    // The program started with options that end before any window: what it prints where,
    // and its exit status.
    void program_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("stdoutText");
        QTest::addColumn<QString>("stderrLine");
        // The version output must contain the version line with its newline. Help is checked only
        // for its opening usage words.
        QTest::newRow("version") << QStringList{"--version"} << 0 << "Kelvane 3 2.0.4\n" << "";
        QTest::newRow("help") << QStringList{"--help"} << 0 << "Usage: Kelvane3 [options]" << "";
        QTest::newRow("unknown option") << QStringList{"--bogus"} << 2 << ""
                                        << "Kelvane3: Unknown option 'bogus' (see Kelvane3 --help)\n";
        // An error goes only to stderr, with the hint to --help appended after the message. stdout
        // must stay empty.
        QTest::newRow("bad port") << QStringList{"--port", "x"} << 2 << ""
                                  << "Kelvane3: --port wants a port number from 1 to 20, not 'x' (see Kelvane3 --help)\n";
    }

    // Runs the built executable with no display settings. An empty stdoutText demands that nothing
    // at all reach stdout, and stderr must match exactly, trailing newline included.
    void program()
    {
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QString, stdoutText);
        QFETCH(QString, stderrLine);
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");  // none of these needs a screen
        // The platform variable is dropped too, so the child does not inherit a platform choice
        // from the test environment.
        env.remove("QT_QPA_PLATFORM");
        p.setProcessEnvironment(env);
        p.start(QDir(BinDir()).filePath("Kelvane3"), args);
        // A row fails if the process is still running after 20 seconds. The exit code is only read
        // once the next line has confirmed a normal exit.
        QVERIFY(p.waitForFinished(20000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), status);
        const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        if (stdoutText.isEmpty())
            QCOMPARE(out, QString());
        else
            QVERIFY2(out.contains(stdoutText), qPrintable(out));
        QCOMPARE(err, stderrLine);
    }
};

// A non-GUI main is enough, since the parser and the child process need no widgets.
QTEST_GUILESS_MAIN(CommandLineTest)
#include "command_line_test.moc"
