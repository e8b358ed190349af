#pragma once
// A session into a BIDS dataset (BidsDataset), from the command line and from the window:
//
//   Kelvane3 --export-bids SESSION.kvd DATASET [--subject ID] [--session ID] [--task NAME]
//
// The defaults are BidsNames'. The markers and details are those of the markers file
// beside the session. The command line replaces no file: when the session's files are
// in the dataset already it says which and writes nothing. File > Export Session > "BIDS
// Dataset..." asks for the folder and the labels, and asks before it replaces a file.
//
// Exit status: 0 written; 1 nothing written (the session cannot be read or is not a
// data file, the dataset folder cannot be written, or the session's files are there
// already); 3 written, but the data file ends in a cut-off record (its whole records
// were exported). (2 is the command line's own: a mistake in it, such as a label that
// is not letters and digits.)

#include <QString>
#include <functional>

#include "exports/BidsNames.h"
#include "overview/SessionDetails.h"

class QTextStream;

namespace kv {

class Dialogs;

struct BidsRequest {
    QString root;     // the dataset's folder
    QString subject;  // empty: the default
    QString session;  // empty: the default (or none, with noSession)
    QString task;     // empty: the default
    bool noSession = false;  // no ses- level (the window's empty session field)
    bool replace = false;    // the session's files may be replaced
};

int RunExportBids(const QString& kvd, const BidsRequest& request, QTextStream& out, QTextStream& err,
                  const SessionExtras& extras = SessionExtras{});

// File > Export Session > "BIDS Dataset...": asks for the dataset folder (beside the
// session, "BIDS", at first), subject, session and task, asks before replacing the
// session's files, writes, and tells `wrote` where it went or says what went wrong.
void ExportBidsDataset(Dialogs& dialogs, const QString& kvd, const std::function<void(const QString&)>& wrote,
                       const SessionExtras& extras = SessionExtras{});

}  // namespace kv
