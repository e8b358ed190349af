/*
 * Turns free text into BIDS labels of ASCII letters and digits, checks labels given by the user,
 * picks the default subject and session labels, and builds the sub-/ses- folder and the file stem
 * from a BidsTarget. An empty session leaves the ses- part out of both the folder and the stem.
 */
#include "exports/BidsNames.h"

#include <QFileInfo>

namespace kv {

QString BidsLabel(const QString& text)
{
    QString out;
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if ((u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z'))
            out += c;
    }
    return out;
}

// Empty is refused first, because BidsLabel of an empty string is also empty and would pass the
// second test.
QString BidsLabelFault(const QString& label, const QString& what)
{
    if (label.isEmpty())
        return QStringLiteral("%1 wants a label of letters and digits, not nothing").arg(what);
    if (BidsLabel(label) != label)
        return QStringLiteral("%1 wants a label of letters and digits only, not '%2'").arg(what, label);
    return QString();
}

QString DefaultBidsSubject(const QString& kvd)
{
    // completeBaseName keeps all but the last suffix: "pilot-2.take.kvd" gives "pilot-2.take",
    // which becomes "pilot2take".
    const QString label = BidsLabel(QFileInfo(kvd).completeBaseName());
    return label.isEmpty() ? QStringLiteral("01") : label;
}

QString DefaultBidsSession(const QDateTime& start)
{
    if (!start.isValid())
        return QStringLiteral("01");
    return start.toString(QStringLiteral("yyyyMMdd'T'HHmmss"));
}

QString BidsSessionFolder(const BidsTarget& t)
{
    QString folder = QStringLiteral("sub-") + t.subject;
    if (!t.session.isEmpty())
        folder += QStringLiteral("/ses-") + t.session;
    return folder;
}

QString BidsStem(const BidsTarget& t)
{
    QString stem = QStringLiteral("sub-") + t.subject;
    if (!t.session.isEmpty())
        stem += QStringLiteral("_ses-") + t.session;
    return stem + QStringLiteral("_task-") + t.task;
}

}  // namespace kv
