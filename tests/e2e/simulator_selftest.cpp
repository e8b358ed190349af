// The simulator's protocol state machine, scenarios and options, driven
// directly without a terminal.
#include "InstrumentProtocol.h"
#include "Scenario.h"
#include "SimOptions.h"

#include <QtTest>

#include <cmath>
#include <cstdlib>

using namespace kv::sim;

namespace {

// A readable transcript of the actions, for comparison with the table.
QStringList transcript(const std::vector<ProtocolAction>& actions)
{
    QStringList out;
    for (const ProtocolAction& a : actions) {
        switch (a.kind) {
        case ProtocolAction::Kind::Log:
            out << "log " + QString::fromStdString(a.text);
            break;
        case ProtocolAction::Kind::Reply:
            out << "reply " + QString::fromStdString(escapeBytes(a.text));
            break;
        case ProtocolAction::Kind::StartStream:
            out << "start";
            break;
        case ProtocolAction::Kind::StopStream:
            out << QStringLiteral("stop %1").arg(a.delayMs);
            break;
        }
    }
    return out;
}

// Used to prove that a noise frame still reduces to its clean hex frame. The range ',' to 'Z'
// covers the digits and the uppercase letters but no lowercase, so lowercase hex letters would be
// dropped too.
QByteArray filtered(const std::string& bytes)
{
    // What the program keeps of a frame: the characters ','..'Z' and the CR.
    QByteArray out;
    for (char c : bytes)
        if ((c >= ',' && c <= 'Z') || c == '\r')
            out += c;
    return out;
}

// Builds the named scenario with the given rate, start value and seed, then takes n frames in
// turn, so each frame follows from the ones before it. The result of makeScenario is used without
// a check, so callers pass only names it knows.
std::vector<Frame> frames(const std::string& scenario, double fps, int n, std::uint64_t seed = 1, long value = 32768)
{
    auto s = makeScenario(scenario, fps, value, seed);
    std::vector<Frame> out;
    for (int i = 0; i < n; ++i)
        out.push_back(s->next());
    return out;
}

// Built with an explicit length of 3 so the array holds exactly these bytes. The rows below show
// it reaching the loader with no CR, and its logged form ends in ':' because 0x3A prints as that
// character.
const QByteArray kEntry("\xC2\xD4\x3A", 3);

} // namespace

// Drives InstrumentProtocol, the scenarios, hexFrame, escapeBytes and parseOptions in process.
// Each slot compares one of them with fixed expectations.
class SimulatorSelfTest : public QObject {
    Q_OBJECT

private slots:
    void protocol_data();
    void protocol();
    void protocolKeepsGainAndSensor();
    void escape();
    void hexFrames();
    void scenariosRepeatWithTheirSeed_data();
    void scenariosRepeatWithTheirSeed();
    void noiseFramesStayRecoverable();
    void driftAndFallsDoNotTripBodyMotion();
    void fallsStepAboutAThousandPerCheckpoint();
    void jerksAndZerosComeEveryTwoToFourSeconds_data();
    void jerksAndZerosComeEveryTwoToFourSeconds();
    void lowercaseAndRamp();
    void options_data();
    void options();
};

// Each row feeds its chunks in order to a fresh protocol and compares the joined transcript of
// every resulting action, then the mode after the last chunk. A command split across writes must
// give the same actions as a single write.
void SimulatorSelfTest::protocol_data()
{
    QTest::addColumn<QByteArrayList>("chunks");
    QTest::addColumn<QString>("config"); // entry=..,line=..,failAt=..,always,delay=..,ignore
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("inLoader");

    const QString version = "reply V,KV3A12,1.2,3.04\\r";
    // "stop 0" is an immediate stop. With delay=300 the stop carries the delay, and with ignore
    // the command is only logged.
    QTest::newRow("quiet") << QByteArrayList{"H\r"} << "" << QStringList{"log H\\r", "stop 0"} << false;
    QTest::newRow("quiet after a delay") << QByteArrayList{"H\r"} << "delay=300"
                                         << QStringList{"log H\\r", "stop 300"} << false;
    QTest::newRow("quiet ignored") << QByteArrayList{"H\r"} << "ignore" << QStringList{"log H\\r"} << false;
    QTest::newRow("version") << QByteArrayList{"V\r"} << "" << QStringList{"log V\\r", version} << false;
    // R starts the stream but, like G07, SR and SL, gets no reply.
    QTest::newRow("run, gain and sensors, no replies")
        << QByteArrayList{"R\r", "G07\r", "SR\r", "SL\r"} << ""
        << QStringList{"log R\\r", "start", "log G07\\r", "log SR\\r", "log SL\\r"} << false;
    // A CR ends a command wherever the write boundaries fall, and the LF after V's CR produces no
    // action of its own.
    QTest::newRow("split and merged writes, line feeds ignored")
        << QByteArrayList{"H", "\rV\r\nR", "\r"} << ""
        << QStringList{"log H\\r", "stop 0", "log V\\r", version, "log R\\r", "start"} << false;
    QTest::newRow("transparent mode in three writes")
        << QByteArrayList{"\xC2", "\xD2", "\r"} << "" << QStringList{"log \\xC2\\xD2\\r"} << false;
    QTest::newRow("unknown command logged only") << QByteArrayList{"Q9\r"} << "" << QStringList{"log Q9\\r"} << false;

    // A passed entry replies PASS, stops the stream at once and leaves the protocol in Loader
    // mode.
    QTest::newRow("loader entry pass")
        << QByteArrayList{"H\r", kEntry} << ""
        << QStringList{"log H\\r", "stop 0", "log \\xC2\\xD4:", "reply PASS\\r", "stop 0"} << true;
    // Bytes before the entry sequence that form no command are logged as their own fragment, X,
    // before the entry is recognised.
    QTest::newRow("loader entry after a stray fragment")
        << QByteArrayList{"X" + kEntry} << ""
        << QStringList{"log X", "log \\xC2\\xD4:", "reply PASS\\r", "stop 0"} << true;
    // A failed or silent entry stays in command mode and issues no stop.
    QTest::newRow("loader entry fail") << QByteArrayList{kEntry} << "entry=fail"
                                       << QStringList{"log \\xC2\\xD4:", "reply FAIL\\r"} << false;
    QTest::newRow("loader entry silent") << QByteArrayList{kEntry} << "entry=silent"
                                         << QStringList{"log \\xC2\\xD4:"} << false;
    QTest::newRow("loader entry without CR") << QByteArrayList{kEntry} << "entry=nocr"
                                             << QStringList{"log \\xC2\\xD4:", "reply PASS", "stop 0"} << true;

    // The three actions every passed entry produces, put in front of the loader rows below.
    const QStringList entered{"log \\xC2\\xD4:", "reply PASS\\r", "stop 0"};
    // Each loader line, the empty one included, gets its own answer. The end record :00000001FF,
    // once passed, returns to command mode, so the V after it gets the version reply.
    QTest::newRow("upload to the end record, then commands again")
        << QByteArrayList{kEntry, ":10000000AB\r", "\r", ":00000001FF\r", "V\r"} << ""
        << entered + QStringList{"log :10000000AB\\r", "reply PASS\\r", "log \\r", "reply PASS\\r",
                                 "log :00000001FF\\r", "reply PASS\\r", "log V\\r", version}
        << false;
    // The second line after entry fails once and its resend passes. With always, the resend fails
    // as well.
    QTest::newRow("fail at line 2 once, its retry passes")
        << QByteArrayList{kEntry, ":A\r", ":B\r", ":B\r", ":C\r"} << "failAt=2"
        << entered + QStringList{"log :A\\r", "reply PASS\\r", "log :B\\r", "reply FAIL\\r",
                                 "log :B\\r", "reply PASS\\r", "log :C\\r", "reply PASS\\r"}
        << true;
    QTest::newRow("fail at line 2 always")
        << QByteArrayList{kEntry, ":A\r", ":B\r", ":B\r"} << "failAt=2,always"
        << entered + QStringList{"log :A\\r", "reply PASS\\r", "log :B\\r", "reply FAIL\\r",
                                 "log :B\\r", "reply FAIL\\r"}
        << true;
    // With failAt=1 the end record is the failing line, so the loader stays, and V is answered as
    // a loader line with PASS instead of the version.
    QTest::newRow("failed end record keeps the loader")
        << QByteArrayList{kEntry, ":00000001FF\r", "V\r"} << "failAt=1"
        << entered + QStringList{"log :00000001FF\\r", "reply FAIL\\r", "log V\\r", "reply PASS\\r"} << true;
    // line=both puts FAIL and PASS in one reply. With line=silent the passed end record still
    // leaves the loader in place, while line=nocr replies PASS without a CR and does leave it.
    QTest::newRow("line answer both") << QByteArrayList{kEntry, ":A\r"} << "line=both"
                                      << entered + QStringList{"log :A\\r", "reply FAIL PASS\\r"} << true;
    QTest::newRow("line answer silent") << QByteArrayList{kEntry, ":00000001FF\r"} << "line=silent"
                                        << entered + QStringList{"log :00000001FF\\r"} << true;
    QTest::newRow("line answer without CR") << QByteArrayList{kEntry, ":00000001FF\r"} << "line=nocr"
                                            << entered + QStringList{"log :00000001FF\\r", "reply PASS"} << false;
    // Inside the loader H is only logged. After the entry is sent again, :B, the first line after
    // it, passes despite failAt=2.
    QTest::newRow("repeated handshake inside the loader")
        << QByteArrayList{kEntry, ":A\r", "H\r", kEntry, ":B\r"} << "failAt=2"
        << entered + QStringList{"log :A\\r", "reply PASS\\r", "log H\\r"} + entered
               + QStringList{"log :B\\r", "reply PASS\\r"}
        << true;
}

// Builds the config from the row's comma list: a value names a LoaderAnswer through
// loaderAnswerName, and an unknown key fails the row.
void SimulatorSelfTest::protocol()
{
    QFETCH(QByteArrayList, chunks);
    QFETCH(QString, config);
    QFETCH(QStringList, expected);
    QFETCH(bool, inLoader);

    ProtocolConfig c;
    for (const QString& item : config.split(',', Qt::SkipEmptyParts)) {
        const QString key = item.section('=', 0, 0);
        const QString val = item.section('=', 1);
        // Pass stays when val names no answer, as for failAt=2, where val is 2 and only the number
        // is used.
        LoaderAnswer a = LoaderAnswer::Pass;
        for (LoaderAnswer x : {LoaderAnswer::Pass, LoaderAnswer::Fail, LoaderAnswer::Silent, LoaderAnswer::NoCr,
                               LoaderAnswer::Both})
            if (val == loaderAnswerName(x))
                a = x;
        if (key == "entry") c.loaderEntry = a;
        else if (key == "line") c.loaderLineAnswer = a;
        else if (key == "failAt") c.failAtLine = val.toLong();
        else if (key == "always") c.failAlways = true;
        else if (key == "delay") c.quietDelayMs = val.toInt();
        else if (key == "ignore") c.ignoreQuiet = true;
        else QFAIL(qPrintable("bad config item " + item));
    }

    InstrumentProtocol p(c);
    // Actions from every feed call are concatenated, so partial input must carry over inside the
    // protocol from one call to the next.
    QStringList got;
    for (const QByteArray& chunk : chunks)
        got += transcript(p.feed(chunk.toStdString()));
    QCOMPARE(got, expected);
    QCOMPARE(p.mode() == InstrumentProtocol::Mode::Loader, inLoader);
}

void SimulatorSelfTest::protocolKeepsGainAndSensor()
{
    // Gain starts at 0, and G with two digits up to 23 sets it. SR turns the remote sensor on and
    // SL turns it off. The two bytes before the CR set transparent mode without any reply.
    InstrumentProtocol p{ProtocolConfig{}};
    QCOMPARE(p.gain(), 0);
    p.feed("G23\rSR\r");
    QCOMPARE(p.gain(), 23);
    QVERIFY(p.sensorRemote());
    p.feed("G24\rG7\rSL\r"); // out of range and one-digit gains are not gain commands
    QCOMPARE(p.gain(), 23);
    QVERIFY(!p.sensorRemote());
    QVERIFY(!p.transparent());
    p.feed(std::string("\xC2\xD2\r"));
    QVERIFY(p.transparent());
}

void SimulatorSelfTest::escape()
{
    // Printable bytes stay as they are, CR becomes \r, and a backslash is doubled. Other bytes,
    // tab and DEL included, become \x with two uppercase hex digits. The NUL case needs an
    // explicit length, since a plain literal would end at it.
    QCOMPARE(escapeBytes("H\r"), std::string("H\\r"));
    QCOMPARE(escapeBytes(std::string("\xC2\xD4\x3A", 3)), std::string("\\xC2\\xD4:"));
    QCOMPARE(escapeBytes(std::string("a\\b\t\x7F", 5)), std::string("a\\\\b\\x09\\x7F"));
    QCOMPARE(escapeBytes(std::string("\0", 1)), std::string("\\x00"));
}

void SimulatorSelfTest::hexFrames()
{
    // Frames are uppercase hex with no leading zeros, followed by a CR: 0 gives one digit and
    // 65535 gives four. The second argument gives lowercase letters.
    QCOMPARE(hexFrame(32768), std::string("8000\r"));
    QCOMPARE(hexFrame(0x3C8D), std::string("3C8D\r"));
    QCOMPARE(hexFrame(0), std::string("0\r"));
    QCOMPARE(hexFrame(65535), std::string("FFFF\r"));
    QCOMPARE(hexFrame(0x7FFF, true), std::string("7fff\r"));
}

void SimulatorSelfTest::scenariosRepeatWithTheirSeed_data()
{
    // seedMatters marks the scenarios whose bytes change with the seed. Falls, constant and ramp
    // must give the same bytes under any seed.
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("seedMatters");
    QTest::newRow("drift") << "drift" << true;
    QTest::newRow("falls") << "falls" << false;
    QTest::newRow("jerks") << "jerks" << true;
    QTest::newRow("zeros") << "zeros" << true;
    QTest::newRow("noise") << "noise" << true;
    QTest::newRow("lowercase") << "lowercase" << true;
    QTest::newRow("constant") << "constant" << false;
    QTest::newRow("ramp") << "ramp" << false;
}

void SimulatorSelfTest::scenariosRepeatWithTheirSeed()
{
    QFETCH(QString, name);
    QFETCH(bool, seedMatters);
    auto bytesOf = [&](std::uint64_t seed) {
        std::string all;
        for (const Frame& f : frames(name.toStdString(), 50, 600, seed))
            all += f.bytes;
        return all;
    };
    // Each bytesOf call builds a new scenario, so equal output shows that the seed alone fixes the
    // 600 frames (12 s at 50 a second).
    QCOMPARE(bytesOf(7), bytesOf(7));
    QCOMPARE(bytesOf(7) != bytesOf(8), seedMatters);
    // An unknown name gives a null scenario rather than a default one.
    QVERIFY(makeScenario("nonsense", 50, 0, 1) == nullptr);
}

void SimulatorSelfTest::noiseFramesStayRecoverable()
{
    // Every noise frame must hold exactly one CR, at its end, and reduce to its clean frame once
    // filtered. With seed 3, more than half of the 2000 frames must carry extra bytes, so the
    // filter is really exercised.
    int withJunk = 0;
    for (const Frame& f : frames("noise", 50, 2000, 3)) {
        QCOMPARE(std::count(f.bytes.begin(), f.bytes.end(), '\r'), 1L);
        QCOMPARE(f.bytes.back(), '\r');
        QCOMPARE(filtered(f.bytes), QByteArray::fromStdString(hexFrame(f.value)));
        if (f.bytes != hexFrame(f.value))
            ++withJunk;
    }
    QVERIFY2(withJunk > 1000, qPrintable(QString::number(withJunk)));
}

void SimulatorSelfTest::driftAndFallsDoNotTripBodyMotion()
{
    // The program's finest body-motion threshold is 30 counts of second difference.
    for (const char* name : {"drift", "falls"}) {
        const auto f = frames(name, 50, 3000);
        long worst = 0;
        for (std::size_t i = 2; i < f.size(); ++i)
            worst = std::max(worst, std::labs(f[i].value - 2 * f[i - 1].value + f[i - 2].value));
        QVERIFY2(worst <= 30, qPrintable(QString("%1: %2").arg(name).arg(worst)));
    }
    const auto d = frames("drift", 50, 1000);
    const auto [lo, hi] = std::minmax_element(d.begin(), d.end(),
                                              [](const Frame& a, const Frame& b) { return a.value < b.value; });
    // Drift stays within 2000 of the default start value 32768.
    QVERIFY(lo->value >= 30768 && hi->value <= 34768);
    QVERIFY(hi->value - lo->value > 1000); // it does move
}

void SimulatorSelfTest::fallsStepAboutAThousandPerCheckpoint()
{
    // Checkpoints every 10 readings (0.2 s at 50/s), as the BD counter takes them.
    const auto f = frames("falls", 50, 600);
    int bigFalls = 0;
    for (std::size_t i = 10; i < f.size(); i += 10) {
        // The drop across one checkpoint. None may exceed 1050, and drops of 950 or more count as
        // big.
        const long fall = f[i - 10].value - f[i].value;
        QVERIFY2(fall <= 1050, qPrintable(QString::number(fall)));
        if (fall >= 950)
            ++bigFalls;
    }
    QVERIFY2(bigFalls >= 2 * 8, qPrintable(QString::number(bigFalls))); // two cycles of 6 s
    QVERIFY(std::labs(f[330].value - f[30].value) <= 1);               // each cycle comes back
}

void SimulatorSelfTest::jerksAndZerosComeEveryTwoToFourSeconds_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("jerks") << "jerks";
    QTest::newRow("zeros") << "zeros";
}

void SimulatorSelfTest::jerksAndZerosComeEveryTwoToFourSeconds()
{
    QFETCH(QString, name);
    // 3000 frames with seed 11 is 60 s at 50 a second.
    const auto f = frames(name.toStdString(), 50, 3000, 11);
    // An event is one frame far off both its neighbours: a spike or a 0.
    std::vector<std::size_t> events;
    // The loop stops one short of the end so that f[i + 1] exists.
    for (std::size_t i = 1; i + 1 < f.size(); ++i) {
        if (std::labs(f[i].value - f[i - 1].value) > 1000 && std::labs(f[i + 1].value - f[i].value) > 1000)
            events.push_back(i);
        if (name == "jerks")
            QVERIFY(f[i].value != 0);
    }
    // At least one event per 200 frames, 15 in all. Gaps of 100 to 200 frames are 2 to 4 s at 50 a
    // second.
    QVERIFY(events.size() >= 3000 / 200);
    for (std::size_t k = 1; k < events.size(); ++k) {
        const auto gap = events[k] - events[k - 1];
        QVERIFY2(gap >= 100 && gap <= 200, qPrintable(QString::number(gap)));
        // A zeros event must be exactly 0, while jerks must never produce 0.
        if (name == "zeros")
            QCOMPARE(f[events[k]].value, 0L);
    }
}

void SimulatorSelfTest::lowercaseAndRamp()
{
    for (const Frame& f : frames("lowercase", 50, 200)) {
        // Upper-casing a lowercase frame must give hexFrame of the same value.
        QByteArray upper = QByteArray::fromStdString(f.bytes).toUpper();
        QCOMPARE(upper, QByteArray::fromStdString(hexFrame(f.value)));
    }
    // Starting at 65534, the ramp counts up one per frame and wraps from 65535 to 0. After the
    // wrap, 1 is sent as "1\r" with no leading zeros.
    const auto r = frames("ramp", 50, 4, 1, 65534);
    QCOMPARE(r[0].value, 65534L);
    QCOMPARE(r[1].value, 65535L);
    QCOMPARE(r[2].value, 0L);
    QCOMPARE(r[3].bytes, std::string("1\r"));
    // A constant scenario still sends its start value as the third frame.
    QCOMPARE(frames("constant", 50, 3, 1, 0x3C8D)[2].bytes, std::string("3C8D\r"));
}

void SimulatorSelfTest::options_data()
{
    QTest::addColumn<QStringList>("args");
    // An empty error means parseOptions must accept. Otherwise its message must start with the
    // given text.
    QTest::addColumn<QString>("error"); // empty: accepted
    QTest::newRow("defaults") << QStringList{"--link", "/tmp/x"} << "";
    // A value may follow its option as the next argument or after '=', as --link=/tmp/x shows. A
    // flag given with '=' is refused further down.
    QTest::newRow("all values") << QStringList{"--link=/tmp/x", "--rate", "200", "--count", "5", "--scenario",
                                               "ramp", "--value", "65535", "--seed", "9", "--exit-after", "1.5",
                                               "--quiet-delay", "3000", "--ignore-quiet", "--start-streaming",
                                               "--loader-entry", "nocr", "--loader-line-answer", "both",
                                               "--fail-at-line-always", "4", "--version-line", "V,KV1X,1,2"}
                                << "";
    QTest::newRow("no link") << QStringList{"--rate", "50"} << "--link PATH is required";
    QTest::newRow("unknown option") << QStringList{"--link", "/tmp/x", "--bogus"} << "unknown option '--bogus'";
    QTest::newRow("missing value") << QStringList{"--link", "/tmp/x", "--rate"} << "--rate needs a value";
    QTest::newRow("bad rate") << QStringList{"--link", "/tmp/x", "--rate", "fast"} << "bad value for --rate";
    // Zero is refused like a non-number, and 65536 is one above the largest accepted value, 65535.
    QTest::newRow("zero rate") << QStringList{"--link", "/tmp/x", "--rate", "0"} << "bad value for --rate";
    QTest::newRow("value too big") << QStringList{"--link", "/tmp/x", "--value", "65536"} << "bad value for --value";
    QTest::newRow("unknown scenario") << QStringList{"--link", "/tmp/x", "--scenario", "storm"}
                                      << "bad value for --scenario";
    // both is accepted for --loader-line-answer above but refused for --loader-entry.
    QTest::newRow("both is no entry answer") << QStringList{"--link", "/tmp/x", "--loader-entry", "both"}
                                             << "bad value for --loader-entry";
    QTest::newRow("flag with a value") << QStringList{"--link", "/tmp/x", "--ignore-quiet=1"}
                                       << "--ignore-quiet takes no value";
    QTest::newRow("stray argument") << QStringList{"--link", "/tmp/x", "extra"} << "unexpected argument 'extra'";
}

void SimulatorSelfTest::options()
{
    QFETCH(QStringList, args);
    QFETCH(QString, error);
    // store owns the strings, and element 0 plays the program name. It must not grow once argv
    // holds pointers into it, since growing could move the strings.
    std::vector<std::string> store{"kv-simulator"};
    for (const QString& a : args)
        store.push_back(a.toStdString());
    std::vector<char*> argv;
    for (std::string& s : store)
        argv.push_back(s.data());
    SimOptions o;
    std::string err;
    bool help = false;
    const bool ok = parseOptions(static_cast<int>(argv.size()), argv.data(), o, err, help);
    QCOMPARE(ok, error.isEmpty());
    QVERIFY2(QString::fromStdString(err).startsWith(error), err.c_str());
    // Only the all-values row checks the parsed fields. --fail-at-line-always 4 sets both
    // failAtLine and failAlways.
    if (QTest::currentDataTag() == QByteArray("all values")) {
        QCOMPARE(o.linkPath, std::string("/tmp/x"));
        QCOMPARE(o.rate, 200.0);
        QCOMPARE(o.count, 5LL);
        QCOMPARE(o.value, 65535L);
        QCOMPARE(o.exitAfter, 1.5);
        QVERIFY(o.ignoreQuiet && o.startStreaming && o.failAlways);
        QCOMPARE(o.failAtLine, 4L);
        QVERIFY(o.loaderEntry == LoaderAnswer::NoCr && o.loaderLineAnswer == LoaderAnswer::Both);
        QCOMPARE(o.versionLine, std::string("V,KV1X,1,2"));
    }
}

// Runs the slots without a GUI application. The .moc include supplies the meta-object code for the
// class declared in this .cpp.
QTEST_GUILESS_MAIN(SimulatorSelfTest)
#include "simulator_selftest.moc"
