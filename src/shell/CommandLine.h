#pragma once
// The program's command line: what a start asks for, read from the arguments without a
// QApplication (so --help, --version and mistakes need no screen). A mistake gives one
// line of text and exit status 2.

#include <QString>
#include <QStringList>
#include <cstdint>

#include "platform/Version.h"

namespace kv {

struct CommandLine {
    enum class Action { Run, Help, Version, Error };
    Action action = Action::Run;
    int exitStatus = 0;  // for Help, Version and Error: what the program returns
    QString text;        // help text, version line or the one-line error

    int port = -1;        // --port N (1..20); -1 = the remembered port
    QString device;       // --device PATH: this device is the port for this run
    bool demo = false;    // --demo: no search, demo mode
    bool noAudio = false; // --no-audio: off the sound system (as KV_NO_AUDIO=1)
    bool record = false;  // --record: start a recording once the window runs
    QString upgradeFile;  // --upgrade-firmware FILE.KVH
    QString exportCsv;    // --export-csv SESSION.kvd [OUT.csv]
    QString exportPng;    // --export-png SESSION.kvd [OUT.png]
    QString exportEdf;    // --export-edf SESSION.kvd [OUT.edf]
    QString summary;      // --summary SESSION.kvd
    int64_t spanFromMs = -1;  // --from S, --to S with --summary: the span's figures; -1 = not given
    int64_t spanToMs = -1;
    bool span() const { return spanFromMs >= 0 || spanToMs >= 0; }
    QString exportLabels; // --export-labels SESSION.kvd [OUT.txt]
    QString exportBids;   // --export-bids SESSION.kvd DATASET (the folder in exportOut)
    QString bidsSubject;  // --subject ID, --session ID, --task NAME: with --export-bids
    QString bidsSession;
    QString bidsTask;
    QString report;       // --report SESSION.kvd [OUT.pdf]
    QString exportOut;    // the optional OUT of an export; empty = beside the session
    QString find;             // --find TEXT [FOLDER...]: the notes that hold TEXT
    QStringList findFolders;  // the folders of --find; empty = the files folder and the added ones
    bool csvSemicolon = false;  // --csv-semicolon: ';' between fields, ',' as the decimal mark

    // An export or the summary: a run that reads a session file.
    bool exporting() const
    {
        return !exportCsv.isEmpty() || !exportPng.isEmpty() || !exportEdf.isEmpty() || !summary.isEmpty()
            || !exportLabels.isEmpty() || !exportBids.isEmpty() || !report.isEmpty();
    }
    // A run without a window: the upload, an export, the summary or --find.
    bool windowless() const { return !upgradeFile.isEmpty() || exporting() || !find.isEmpty(); }
};

// `arguments` as the program got them, the program's name first.
CommandLine Parse_Command_Line(const QStringList& arguments);

}  // namespace kv
