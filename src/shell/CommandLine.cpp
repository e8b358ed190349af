/*
 * Turns the program's argument list into one CommandLine value without touching the screen.
 * Options holds every option once, and its all() list registers them with QCommandLineParser and
 * prints them in the help text. Parse_Command_Line parses, answers --help or --version at once,
 * then checks each option's value and the combinations, so that at most one windowless action is
 * asked for and each option goes with the action it belongs to. Loose arguments are folders for
 * --find, else at most one OUT for an export. Every mistake comes back through Fail as one line
 * with exit status 2.
 */
#include "shell/CommandLine.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QFileInfo>
#include <cmath>
#include <tuple>
#include <vector>

#include "exports/BidsNames.h"
#include "platform/Version.h"

namespace kv {

namespace {

// The exit status of every mistake, set only through Fail.
constexpr int kBadUsage = 2;
// The name shown in the usage lines and at the head of each error line.
const char* const kProgram = "Kelvane3";

// Each option's names, description and value name live here, so the parser and the help text read
// the same objects.
struct Options {
    QCommandLineOption help{{"h", "help"}, "Show this help and exit."};
    QCommandLineOption version{{"v", "version"}, "Show the program's version and exit."};
    // Giving a value name makes this an option that takes a value. Its range of 1 to 20 is checked
    // in Parse_Command_Line, not by the parser.
    QCommandLineOption port{"port", "Use port N (1 to 20) at start-up instead of the remembered one; "
                                    "the remembered port stays as it was.", "N"};
    QCommandLineOption device{"device", "Use this serial device as the port for this run "
                                        "(as port N with --port, else port 1), without editing ports.map.", "PATH"};
    QCommandLineOption demo{"demo", "Start in demo mode without looking for the instrument."};
    QCommandLineOption noAudio{"no-audio", "Keep off the sound system (as KV_NO_AUDIO=1); "
                                           "recordings then have silent sound."};
    QCommandLineOption record{"record", "Start a recording as soon as the window runs (after the search for "
                                        "the instrument), as Record does; not while a recording that was not "
                                        "saved is waiting to be saved or discarded."};
    QCommandLineOption upgrade{"upgrade-firmware", "Service use: upload this firmware file to the instrument "
                                                   "on the port, without a window. Exit status 0 only when "
                                                   "the instrument took the whole file.", "FILE.KVH"};
    QCommandLineOption exportCsv{"export-csv", "Write the readings of a recorded session as CSV "
                                               "(to OUT.csv, else beside the session), without a window. Exit "
                                               "status 0, 1 when nothing was written, 3 when the session "
                                               "ends in a cut-off record (its whole records are written).",
                                 "SESSION.kvd"};
    QCommandLineOption exportPng{"export-png", "Draw the overview of a recorded session as a PNG image "
                                               "(to OUT.png, else beside the session), without a window.",
                                 "SESSION.kvd"};
    QCommandLineOption exportEdf{"export-edf", "Write a recorded session as EDF+ for biosignal viewers: the dial "
                                               "value at 50 samples a second, with markers, BD falls, body-motion "
                                               "holds, link losses and gaps as annotations (to OUT.edf, else "
                                               "beside the session), without a window.",
                                 "SESSION.kvd"};
    QCommandLineOption summary{"summary", "Print the figures of a recorded session as one JSON object: duration, "
                                          "readings, dial minimum, maximum and mean, BD falls, body-motion holds, "
                                          "link losses and their time, markers.",
                               "SESSION.kvd"};
    QCommandLineOption from{"from", "With --summary: the figures of the span from S seconds after the session's "
                                    "start (else from the start), with the dial's standard deviation and the "
                                    "change of BD COUNT.", "S"};
    QCommandLineOption to{"to", "With --summary: the figures of the span up to S seconds after the session's "
                                "start (else to its end).", "S"};
    QCommandLineOption exportLabels{"export-labels", "Write the markers of a recorded session (its markers file "
                                                     "SESSION.kvm) as an audio editor's label track: start, end "
                                                     "and text separated by tabs (to OUT.txt, else beside the "
                                                     "session), without a window.",
                                    "SESSION.kvd"};
    QCommandLineOption exportBids{"export-bids", "Write a recorded session into the BIDS dataset in folder DATASET "
                                                 "(created, or added to): the dial at 50 samples a second, the "
                                                 "markers with their whole notes and the events found on playback, "
                                                 "and the session's own files under sourcedata/, without a window. "
                                                 "No file is replaced: a session already there is refused (exit "
                                                 "status 1).",
                                  "SESSION.kvd"};
    QCommandLineOption subject{"subject", "With --export-bids: the subject's label, letters and digits (else the "
                                          "session file's name without its other characters, or 01).", "ID"};
    QCommandLineOption session{"session", "With --export-bids: the session's label, letters and digits (else the "
                                          "recording's start as yyyymmddThhmmss).", "ID"};
    QCommandLineOption task{"task", "With --export-bids: the task's label, letters and digits (else meter).", "NAME"};
    QCommandLineOption report{"report", "Write a report of a recorded session as PDF: its details, the overview "
                                        "picture, its figures and every marker and event with its whole note (to "
                                        "OUT.pdf, else beside the session), on A4 or Letter paper as the locale "
                                        "has it, without a window.",
                              "SESSION.kvd"};
    QCommandLineOption find{"find", "Print every marker whose note holds TEXT (letters of any case, line breaks "
                                    "as spaces) in the sessions of the folders FOLDER (else the files folder and "
                                    "the folders added in the Sessions window), one a line: the data file, the "
                                    "time as mm:ss.fff and the note, separated by tabs, without a window. Exit "
                                    "status 0 when a note was found, 1 when none was.",
                            "TEXT"};
    QCommandLineOption csvSemicolon{"csv-semicolon", "With --export-csv: ';' between fields and ',' as the "
                                                     "decimal mark, as spreadsheets in German and many other "
                                                     "languages read them (else ',' and '.')."};

    // The one order for both registering and listing the options. An option left out here would be
    // neither accepted nor shown in the help.
    std::vector<const QCommandLineOption*> all() const
    {
        return {&help, &version, &port, &device, &demo, &noAudio, &record, &upgrade, &exportCsv, &exportPng,
                &exportEdf, &summary, &from, &to, &exportLabels, &exportBids, &subject, &session, &task, &report, &find, &csvSemicolon};
    }
};

// Builds the usage lines, then one entry for each option from all(). For example, help prints "
// -h, --help" and then its description on the next line, indented by six spaces.
QString Help_Text(const Options& o)
{
    QString text = QStringLiteral("Usage: %1 [options]\n"
                                  "       %1 --export-csv SESSION.kvd [OUT.csv]\n"
                                  "       %1 --export-png SESSION.kvd [OUT.png]\n"
                                  "       %1 --export-edf SESSION.kvd [OUT.edf]\n"
                                  "       %1 --summary SESSION.kvd [--from S] [--to S]\n"
                                  "       %1 --export-labels SESSION.kvd [OUT.txt]\n"
                                  "       %1 --export-bids SESSION.kvd DATASET [--subject ID] [--session ID] "
                                  "[--task NAME]\n"
                                  "       %1 --report SESSION.kvd [OUT.pdf]\n"
                                  "       %1 --find TEXT [FOLDER...]\n\n"
                                  "Kelvane 3: the desktop program for the Kelvane 3 measuring instrument.\n\n"
                                  "Options:\n")
                       .arg(QLatin1String(kProgram));
    for (const QCommandLineOption* opt : o.all()) {
        QStringList names;
        // One-letter names take a single dash and longer ones two, the form the parser accepts.
        for (const QString& n : opt->names())
            names << (n.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + n;
        QString left = names.join(QStringLiteral(", "));
        // Only options that take a value show it, as in "  --port N".
        if (!opt->valueName().isEmpty())
            left += QLatin1Char(' ') + opt->valueName();
        text += QStringLiteral("  %1\n      %2\n").arg(left, opt->description());
    }
    text += QStringLiteral("\nWith no options the program starts as usual: the remembered port first, "
                           "then a search of every port.\n");
    return text;
}

// A trailing full stop is dropped so the text runs on into the bracket. "bad value." gives
// "Kelvane3: bad value (see Kelvane3 --help)".
CommandLine Fail(QString why)
{
    if (why.endsWith(QLatin1Char('.')))
        why.chop(1);
    CommandLine c;
    c.action = CommandLine::Action::Error;
    c.exitStatus = kBadUsage;
    c.text = QStringLiteral("%1: %2 (see %1 --help)").arg(QLatin1String(kProgram), why);
    return c;
}

}  // namespace

CommandLine Parse_Command_Line(const QStringList& arguments)
{
    // A fresh parser is built from a fresh Options on each call, so nothing carries over between
    // calls.
    Options o;
    QCommandLineParser parser;
    for (const QCommandLineOption* opt : o.all())
        parser.addOption(*opt);
    parser.addPositionalArgument(QStringLiteral("OUT"), QStringLiteral("Output file of an export."), "[OUT]");
    // parse() only reads the arguments; it neither prints nor exits. Help and version are
    // therefore handled below. An unknown option or a missing value ends here with the parser's
    // own text.
    if (!parser.parse(arguments))
        return Fail(parser.errorText());

    CommandLine c;
    // Help comes before version and before any checks: "-h --port 99" prints the help and reports
    // no error.
    if (parser.isSet(o.help)) {
        c.action = CommandLine::Action::Help;
        c.text = Help_Text(o);
        return c;
    }
    if (parser.isSet(o.version)) {
        c.action = CommandLine::Action::Version;
        c.text = Version_Line();
        return c;
    }

    if (parser.isSet(o.port)) {
        bool ok = false;
        // The value is trimmed before toInt, so " 3 " gives 3. "0", "21" and "x" are refused. When
        // --port is absent, c.port stays -1, which the later checks read as "no port given".
        const QString v = parser.value(o.port).trimmed();
        const int n = v.toInt(&ok);
        if (!ok || n < 1 || n > 20)
            return Fail(QStringLiteral("--port wants a port number from 1 to 20, not '%1'").arg(v));
        c.port = n;
    }
    if (parser.isSet(o.device)) {
        c.device = parser.value(o.device);
        // The device must exist when the command line is read. An empty value is refused as well.
        if (c.device.isEmpty() || !QFileInfo::exists(c.device))
            return Fail(QStringLiteral("--device: no such device '%1'").arg(c.device));
    }
    c.demo = parser.isSet(o.demo);
    c.noAudio = parser.isSet(o.noAudio);
    c.record = parser.isSet(o.record);
    // --demo refuses a port from either option, so a demo run never names a device.
    if (c.demo && (c.port >= 0 || !c.device.isEmpty()))
        return Fail(QStringLiteral("--demo does not take a port (--port or --device)"));

    // Counts the windowless actions. The upload, each of the seven session exports and --find each
    // add one.
    int windowless = 0;
    if (parser.isSet(o.upgrade)) {
        ++windowless;
        c.upgradeFile = parser.value(o.upgrade);
        const QFileInfo f(c.upgradeFile);
        // The firmware file is checked here, while an export's session file is left for the export
        // itself to check.
        if (!f.isFile() || !f.isReadable())
            return Fail(QStringLiteral("--upgrade-firmware: cannot read the file '%1'").arg(c.upgradeFile));
    }
    // Each export option is paired with the field it fills, so all seven are read the same way.
    for (const auto& [opt, field] : {std::pair{&o.exportCsv, &c.exportCsv}, std::pair{&o.exportPng, &c.exportPng},
                                     std::pair{&o.exportEdf, &c.exportEdf}, std::pair{&o.summary, &c.summary},
                                     std::pair{&o.exportLabels, &c.exportLabels},
                                     std::pair{&o.exportBids, &c.exportBids}, std::pair{&o.report, &c.report}}) {
        if (!parser.isSet(*opt))
            continue;
        ++windowless;
        *field = parser.value(*opt);  // the export itself says when the file is missing
    }
    if (parser.isSet(o.find)) {
        ++windowless;
        c.find = parser.value(o.find);
        // Text of spaces only is refused, but the field keeps the text untrimmed.
        if (c.find.trimmed().isEmpty())
            return Fail(QStringLiteral("--find wants a text to look for"));
    }
    if (windowless > 1)
        return Fail(QStringLiteral("give one of --upgrade-firmware, --export-csv, --export-png, --export-edf, "
                                   "--export-labels, --export-bids, --report, --summary and --find"));
    // These two checks run only when exactly one windowless action is set, since more than one was
    // already refused above.
    if (windowless == 1 && c.demo)
        return Fail(QStringLiteral("--demo opens the window; it does not go with a run without one"));
    if (windowless == 1 && c.record)
        return Fail(QStringLiteral("--record opens the window; it does not go with a run without one"));
    // exporting() also counts --summary, so a summary with --port is refused here too.
    if (c.exporting() && (c.port >= 0 || !c.device.isEmpty()))
        return Fail(QStringLiteral("an export reads a session file; it takes no port"));
    if (!c.find.isEmpty() && (c.port >= 0 || !c.device.isEmpty()))
        return Fail(QStringLiteral("--find reads session files; it takes no port"));
    c.csvSemicolon = parser.isSet(o.csvSemicolon);
    // The decimal-mark switch has a use only with the CSV export.
    if (c.csvSemicolon && c.exportCsv.isEmpty())
        return Fail(QStringLiteral("--csv-semicolon goes with --export-csv"));

    // Subject, session and task are checked in that order, and the first fault stops the parse.
    // Each one needs --export-bids. BidsLabelFault returns empty text for an acceptable label, and
    // otherwise a message that is passed to Fail.
    for (const auto& [opt, field, name] :
         {std::tuple{&o.subject, &c.bidsSubject, "--subject"}, std::tuple{&o.session, &c.bidsSession, "--session"},
          std::tuple{&o.task, &c.bidsTask, "--task"}}) {
        if (!parser.isSet(*opt))
            continue;
        if (c.exportBids.isEmpty())
            return Fail(QStringLiteral("%1 goes with --export-bids").arg(QLatin1String(name)));
        *field = parser.value(*opt);
        const QString fault = BidsLabelFault(*field, QLatin1String(name));
        if (!fault.isEmpty())
            return Fail(fault);
    }

    // --from and --to take seconds as a decimal number, stored as rounded milliseconds: "90.25"
    // gives 90250. Both require --summary.
    for (const auto& [opt, field, name] :
         {std::tuple{&o.from, &c.spanFromMs, "--from"}, std::tuple{&o.to, &c.spanToMs, "--to"}}) {
        if (!parser.isSet(*opt))
            continue;
        if (c.summary.isEmpty())
            return Fail(QStringLiteral("%1 goes with --summary").arg(QLatin1String(name)));
        bool ok = false;
        const QString v = parser.value(*opt).trimmed();
        const double seconds = v.toDouble(&ok);
        // !(seconds >= 0) also refuses NaN, which a plain "seconds < 0" would let through. The 1e9
        // cap keeps the milliseconds well inside int64_t.
        if (!ok || !(seconds >= 0) || seconds > 1e9)
            return Fail(QStringLiteral("%1 wants seconds from the session's start (0 or more), not '%2'")
                            .arg(QLatin1String(name), v));
        *field = static_cast<int64_t>(std::llround(seconds * 1000.0));
    }
    // An end before the start is refused. Equal values pass as a span of zero length.
    if (c.spanFromMs >= 0 && c.spanToMs >= 0 && c.spanToMs < c.spanFromMs)
        return Fail(QStringLiteral("--to comes after --from"));

    const QStringList rest = parser.positionalArguments();
    // --find takes any number of folders, each of which must be a directory now. Its early return
    // skips the OUT rules below.
    if (!c.find.isEmpty()) {
        for (const QString& folder : rest) {
            if (!QFileInfo(folder).isDir())
                return Fail(QStringLiteral("--find: no such folder '%1'").arg(folder));
        }
        c.findFolders = rest;
        return c;
    }
    // The summary goes to standard output: it takes no OUT.
    const bool exporting = c.exporting() && c.summary.isEmpty();
    // Without an export, or with --summary, any loose argument is refused and the first is named.
    // An export takes one OUT, so "--export-csv a.kvd b.csv c" names 'c'. --upgrade-firmware takes
    // none.
    if (!rest.isEmpty() && (!exporting || rest.size() > 1))
        return Fail(QStringLiteral("unexpected argument '%1'").arg(rest.at(exporting ? 1 : 0)));
    if (!rest.isEmpty())
        c.exportOut = rest.first();
    // For --export-bids, the OUT is required, because it is the dataset folder.
    if (!c.exportBids.isEmpty() && c.exportOut.isEmpty())
        return Fail(QStringLiteral("--export-bids wants the dataset's folder after the session"));
    return c;
}

}  // namespace kv
