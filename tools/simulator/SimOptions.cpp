/*
 * Turns the simulator's argv into a SimOptions and supplies the help text. parseOptions walks the
 * arguments once and splits '--name=value' forms, then handles flags and options that take a
 * value. Each value is checked by a range parser or a name lookup before it is stored, and the
 * first problem ends the parse with a message in error. Fields not named on the command line keep
 * their SimOptions defaults, and a repeated option overwrites the earlier one.
 */
#include "SimOptions.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace kv::sim {

// Each option listed here is handled in parseOptions, and each one taking a value is also named in
// knownValueOption; the defaults shown match those in SimOptions.
std::string usageText(const std::string& program)
{
    return "Usage: " + program + " --link PATH [options]\n"
"Plays the Kelvane 3 instrument on a pseudo-terminal linked at PATH.\n"
"Prints \"READY PATH\" on stdout once the link exists, then a line saying what to choose\n"
"in Kelvane 3 to reach it; \"SENT <n>\" on stderr at exit.\n"
"\n"
"Link and stream:\n"
"  --link PATH               symlink to the terminal (replaced if present, removed on exit)\n"
"  --rate N                  readings per second (default 50; above the line's limit,\n"
"                            frames go back to back)\n"
"  --baud N                  line speed that paces the output (default 9600: 960 chars/s)\n"
"  --count N                 stop streaming after N frames of each run\n"
"  --start-streaming         stream from start without waiting for R\n"
"  --scenario NAME           drift (default), falls, jerks, zeros, noise, lowercase,\n"
"                            constant, ramp\n"
"  --value N                 value of constant, start of ramp (default 32768)\n"
"  --seed N                  seed of the scenario's random choices (default 1)\n"
"\n"
"Commands:\n"
"  --version-line TEXT       reply to V (default V,KV3A12,1.2,3.04), sent with CR\n"
"  --quiet-delay MS          keep streaming MS milliseconds after H\n"
"  --log-times               add the arrival time (monotonic ns) to each logged command\n"
"  --pause-for MS            with --count: pause MS milliseconds after each run, then go on\n"
"  --ignore-quiet            never stop streaming on H\n"
"\n"
"Firmware loader:\n"
"  --loader-entry A          answer to the entry bytes: pass (default), fail, silent, nocr\n"
"  --loader-line-answer A    answer to each line: pass (default), fail, silent, nocr,\n"
"                            both (\"FAIL PASS\")\n"
"  --fail-at-line N          answer FAIL to line N of the upload once (its retry passes)\n"
"  --fail-at-line-always N   answer FAIL to line N every time\n"
"\n"
"Records and ending:\n"
"  --log FILE                append every command received, one escaped line each\n"
"  --sent-log FILE           append every frame sent, one decimal value per line\n"
"  --sent-times              with --sent-log: each line also gives the system's\n"
"                            monotonic time (ns) the frame was written: VALUE NS\n"
"  --exit-after SECONDS      exit after this time (the link disappears: unplugged)\n"
"  --exit-after-run MS       exit MS milliseconds after the first R (a connector that\n"
"                            bounces just as the stream starts)\n"
"  --help                    show this text\n";
}

// Gives the spelling used both in the help text and by toAnswer when parsing, so the names
// accepted on the command line are exactly these; '?' is reached only by a value outside the five
// enumerators.
const char* loaderAnswerName(LoaderAnswer a)
{
    switch (a) {
    case LoaderAnswer::Pass: return "pass";
    case LoaderAnswer::Fail: return "fail";
    case LoaderAnswer::Silent: return "silent";
    case LoaderAnswer::NoCr: return "nocr";
    case LoaderAnswer::Both: return "both";
    }
    return "?";
}

namespace {

// Accepts a whole decimal integer within [lo, hi]. Trailing characters, an empty string or an
// out-of-range value, including strtoll's own overflow reported through errno, return false and
// leave out untouched. Example: '12x' stops at 'x', so *end is not NUL and it fails.
bool toLong(const std::string& s, long long lo, long long hi, long long& out)
{
    if (s.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(s.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < lo || v > hi)
        return false;
    out = v;
    return true;
}

bool toDouble(const std::string& s, double lo, double hi, double& out)
{
    if (s.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    // The negated range test also rejects NaN, since every comparison with NaN is false; 'nan'
    // parses under strtod but never passes.
    if (errno != 0 || *end != '\0' || !(v >= lo && v <= hi))
        return false;
    out = v;
    return true;
}

// Matches s against the name of each answer; Both is skipped when allowBoth is false, so 'both' is
// accepted for the per-line answer but rejected for the loader entry.
bool toAnswer(const std::string& s, bool allowBoth, LoaderAnswer& out)
{
    for (LoaderAnswer a : {LoaderAnswer::Pass, LoaderAnswer::Fail, LoaderAnswer::Silent,
                           LoaderAnswer::NoCr, LoaderAnswer::Both}) {
        if (a == LoaderAnswer::Both && !allowBoth)
            continue;
        if (s == loaderAnswerName(a)) {
            out = a;
            return true;
        }
    }
    return false;
}

bool knownScenario(const std::string& s)
{
    for (const char* n : {"drift", "falls", "jerks", "zeros", "noise", "lowercase", "constant", "ramp"})
        if (s == n)
            return true;
    return false;
}

// Lists every option that consumes a value; an unknown '--name' is rejected before needValue could
// take the argument after it.
bool knownValueOption(const std::string& name)
{
    for (const char* n : {"--link", "--version-line", "--rate", "--baud", "--count", "--scenario", "--value",
                          "--seed", "--log", "--sent-log", "--exit-after", "--exit-after-run", "--quiet-delay", "--pause-for", "--loader-entry",
                          "--loader-line-answer", "--fail-at-line", "--fail-at-line-always"})
        if (name == n)
            return true;
    return false;
}

} // namespace

bool parseOptions(int argc, char** argv, SimOptions& o, std::string& error, bool& wantHelp)
{
    wantHelp = false;
    for (int i = 1; i < argc; ++i) {
        std::string name = argv[i];
        std::string value;
        bool hasInlineValue = false;
        // Only arguments starting with '--' are split at the first '=': '--rate=25' becomes name
        // '--rate' and value '25' with hasInlineValue set, while '-h=x' stays whole and is
        // rejected below as unexpected.
        const auto eq = name.find('=');
        if (name.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
            hasInlineValue = true;
        }
        auto flag = [&]() {
            if (hasInlineValue) {
                error = name + " takes no value";
                return false;
            }
            return true;
        };
        // Takes the inline value if present, otherwise consumes the next argv entry whatever it
        // looks like, so '--link --rate' sets the link path to '--rate'.
        auto needValue = [&]() {
            if (hasInlineValue)
                return true;
            if (i + 1 >= argc) {
                error = name + " needs a value";
                return false;
            }
            value = argv[++i];
            return true;
        };
        auto bad = [&]() {
            error = "bad value for " + name + ": '" + value + "'";
            return false;
        };
        long long n = 0;
        double d = 0;

        if (name != "-h" && name.rfind("--", 0) != 0) {
            error = "unexpected argument '" + name + "'";
            return false;
        }
        // Help returns at once: later arguments are not examined and the --link requirement is not
        // checked.
        if (name == "--help" || name == "-h") {
            wantHelp = true;
            return true;
        } else if (name == "--start-streaming") {
            if (!flag()) return false;
            o.startStreaming = true;
        } else if (name == "--log-times") {
            if (!flag()) return false;
            o.logTimes = true;
        } else if (name == "--ignore-quiet") {
            if (!flag()) return false;
            o.ignoreQuiet = true;
        } else if (name == "--sent-times") {
            if (!flag()) return false;
            o.sentTimes = true;
        } else if (!knownValueOption(name)) {
            error = "unknown option '" + name + "'";
            return false;
        } else if (!needValue()) {
            return false;
        } else if (name == "--link") {
            if (value.empty()) return bad();
            o.linkPath = value;
        } else if (name == "--version-line") {
            // A value containing CR is refused; the reply to V is sent with a CR of its own.
            if (value.find('\r') != std::string::npos) return bad();
            o.versionLine = value;
        } else if (name == "--rate") {
            if (!toDouble(value, 0.001, 1e6, d)) return bad();
            o.rate = d;
        } else if (name == "--baud") {
            if (!toLong(value, 10, 4000000, n)) return bad();
            o.baud = static_cast<long>(n);
        } else if (name == "--count") {
            // Counts and seeds must be between 0 and 2^62, so the -1 that means unlimited in
            // SimOptions cannot be given here; leaving --count out keeps it.
            if (!toLong(value, 0, (1LL << 62), n)) return bad();
            o.count = n;
        } else if (name == "--scenario") {
            if (!knownScenario(value)) return bad();
            o.scenario = value;
        } else if (name == "--value") {
            if (!toLong(value, 0, 65535, n)) return bad();
            o.value = static_cast<long>(n);
        } else if (name == "--seed") {
            if (!toLong(value, 0, (1LL << 62), n)) return bad();
            o.seed = static_cast<std::uint64_t>(n);
        } else if (name == "--log") {
            if (value.empty()) return bad();
            o.logPath = value;
        } else if (name == "--sent-log") {
            if (value.empty()) return bad();
            o.sentLogPath = value;
        } else if (name == "--exit-after") {
            if (!toDouble(value, 0.0, 1e9, d)) return bad();
            o.exitAfter = d;
        } else if (name == "--exit-after-run") {
            if (!toLong(value, 0, 86400000, n)) return bad();
            o.exitAfterRunMs = n;
        } else if (name == "--pause-for") {
            if (!toLong(value, 0, 86400000, n)) return bad();
            o.pauseForMs = n;
        } else if (name == "--quiet-delay") {
            if (!toLong(value, 0, 3600000, n)) return bad();
            o.quietDelayMs = static_cast<int>(n);
        } else if (name == "--loader-entry") {
            if (!toAnswer(value, false, o.loaderEntry)) return bad();
        } else if (name == "--loader-line-answer") {
            if (!toAnswer(value, true, o.loaderLineAnswer)) return bad();
        } else if (name == "--fail-at-line" || name == "--fail-at-line-always") {
            if (!toLong(value, 1, 100000000, n)) return bad();
            o.failAtLine = static_cast<long>(n);
            o.failAlways = (name == "--fail-at-line-always");
        }
    }
    // Checked only after every argument is parsed, so --link may appear anywhere.
    if (o.linkPath.empty()) {
        error = "--link PATH is required";
        return false;
    }
    return true;
}

} // namespace kv::sim
