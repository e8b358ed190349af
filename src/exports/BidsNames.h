#pragma once
// Where a session goes in a BIDS dataset (the Brain Imaging Data Structure): the labels
// of its subject, session and task, and the names they make.
//
//   DATASET/sub-<subject>/ses-<session>/beh/sub-<subject>_ses-<session>_task-<task>_...
//   DATASET/sourcedata/sub-<subject>/ses-<session>/beh/...   the session's own files
//
// A label is letters and digits only (the format's rule). The defaults a reader
// understands: the subject is the session file's base name with everything but letters
// and digits left out ("01" when nothing is left), the session is the recording's start
// as date and time ("20240501T101503"), so a second session of the same subject lands
// beside the first and an export of the same session again finds its own place; the
// task is "meter".

#include <QDateTime>
#include <QString>

namespace kv {

struct BidsTarget {
    QString subject;
    QString session;  // empty: no session level
    QString task;
};

// `text` with everything but ASCII letters and digits left out.
QString BidsLabel(const QString& text);
// Why `label` cannot be a label ("--subject"...: `what` names it); empty when it can.
QString BidsLabelFault(const QString& label, const QString& what);

QString DefaultBidsSubject(const QString& kvd);
QString DefaultBidsSession(const QDateTime& start);
inline QString DefaultBidsTask() { return QStringLiteral("meter"); }

// "sub-01/ses-20240501T101503" (no "ses-" part without a session).
QString BidsSessionFolder(const BidsTarget& t);
// "sub-01_ses-20240501T101503_task-meter".
QString BidsStem(const BidsTarget& t);

}  // namespace kv
