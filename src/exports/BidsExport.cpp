/*
 * Exports one session into a BIDS dataset, either from the command line through RunExportBids or
 * through ExportBidsDataset. ExportBidsDataset asks for the fields, checks them all, confirms any
 * replacement and then calls RunExportBids. RunExportBids scans the data file, settles the labels,
 * plans the paths and refuses to overwrite session files unless replace is set. It then writes the
 * physio file, its JSON and the events files, copies the sources and extends the dataset-level
 * files last. A failure goes to err as lines and returns kExportFailed.
 */
#include "exports/BidsExport.h"

#include <QDir>
#include <QFileInfo>
#include <QTextStream>

#include "exports/BidsDataset.h"
#include "exports/BidsEvents.h"
#include "exports/BidsPhysio.h"
#include "overview/SessionExport.h"
#include "overview/SessionRecords.h"
#include "overview/SessionSeries.h"
#include "overview/SessionSummary.h"
#include "platform/Dialogs.h"

namespace kv {

namespace {

// For example, 1 gives "1 marker" and 3 gives "3 markers".
QString Plural(qsizetype n, const QString& one, const QString& many)
{
    return QStringLiteral("%1 %2").arg(n).arg(n == 1 ? one : many);
}

}  // namespace

int RunExportBids(const QString& kvd, const BidsRequest& request, QTextStream& out, QTextStream& err,
                  const SessionExtras& extras)
{
    // The root is checked before the data file is read.
    const QString rootFault = BidsRootFault(request.root);
    if (!rootFault.isEmpty()) {
        err << rootFault << Qt::endl;
        return kExportFailed;
    }
    FileRecords records(kvd);
    SessionScan scan;
    QString error;
    if (!ScanSession(records, static_cast<int64_t>(extras.markers.size()), scan, error)) {
        err << error << Qt::endl;
        return kExportFailed;
    }
    // A load notice is reported but does not stop the export.
    const QString notice = LoadNotice(kvd, scan.summary);
    if (!notice.isEmpty())
        err << notice << Qt::endl;
    const QDateTime start = SessionStart(kvd, scan.summary, extras.details, nullptr);

    BidsTarget target;
    // Empty request fields fall back to defaults; noSession overrides any session text, so the
    // path has no ses- level.
    target.subject = request.subject.isEmpty() ? DefaultBidsSubject(kvd) : request.subject;
    target.session = request.noSession ? QString()
                                       : (request.session.isEmpty() ? DefaultBidsSession(start) : request.session);
    target.task = request.task.isEmpty() ? DefaultBidsTask() : request.task;
    // Subject and task are checked before anything is planned; the first bad label ends the export
    // with its message.
    for (const auto& [label, what] : {std::pair{target.subject, QStringLiteral("the subject")},
                                      std::pair{target.task, QStringLiteral("the task")}}) {
        const QString fault = BidsLabelFault(label, what);
        if (!fault.isEmpty()) {
            err << fault << Qt::endl;
            return kExportFailed;
        }
    }
    // The first call only tests the session label; the second words the message with "the
    // session".
    if (!target.session.isEmpty() && !BidsLabelFault(target.session, QString()).isEmpty()) {
        err << BidsLabelFault(target.session, QStringLiteral("the session")) << Qt::endl;
        return kExportFailed;
    }

    const BidsPlan plan = PlanBidsSession(request.root, kvd, target);
    // Any existing session file blocks the export unless replace is set. The message lists them
    // all, and nothing has been written yet.
    if (!plan.existing.isEmpty() && !request.replace) {
        err << QStringLiteral("%1: the dataset holds this session's files already (%2); nothing was written. "
                              "Give another --session, or remove them first")
                   .arg(plan.path(plan.beh), plan.existing.join(QStringLiteral(", ")))
            << Qt::endl;
        return kExportFailed;
    }
    if (!QDir().mkpath(plan.path(plan.beh))) {
        err << QStringLiteral("%1: the folder cannot be made").arg(plan.path(plan.beh)) << Qt::endl;
        return kExportFailed;
    }

    const std::vector<BidsEvent> events = BidsEventsOf(scan, extras.markers);
    int64_t samples = 0;
    QString why;
    auto fail = [&err](const QString& what) {
        err << what << Qt::endl;
        return kExportFailed;
    };
    auto bytes = [&why](const QByteArray& b) {
        return [b](QIODevice& d) { return d.write(b) == b.size(); };
    };
    // The physio file is written first. On failure, an error recorded by records is reported in
    // place of the write reason.
    if (!WriteWholeFile(plan.path(plan.physio()),
                        [&](QIODevice& d) { return WriteBidsPhysio(records, scan, d, why, &samples); }, why))
        return fail(records.error().isEmpty() ? QStringLiteral("%1: cannot be written (%2)").arg(plan.path(plan.physio()), why)
                                              : records.error());
    // The three text files are built in memory and written in order; the first failure stops the
    // rest, and files already written stay.
    for (const auto& [file, content] : {std::pair{plan.physioJson(), BidsPhysioJson(extras.details, start)},
                                        std::pair{plan.events(), BidsEventsTsv(events)},
                                        std::pair{plan.eventsJson(), BidsEventsJson(events)}}) {
        if (!WriteWholeFile(plan.path(file), bytes(content), why))
            return fail(QStringLiteral("%1: cannot be written (%2)").arg(plan.path(file), why));
    }
    // Sources are copied before the dataset is extended; if copying fails, the dataset-level files
    // are not touched.
    if (!CopyBidsSources(plan, error) || !ExtendBidsDataset(plan, error))
        return fail(error);

    // events holds both markers and scan events, so the event count subtracts the markers: 5
    // markers among 12 rows reports 7 events.
    const qsizetype markers = extras.markers.size();
    out << QStringLiteral("Wrote %1 s of the dial at %2 samples a second, %3 and %4 to %5 (sub-%6%7)")
               .arg(samples / kBidsRate)
               .arg(kBidsRate)
               .arg(Plural(markers, QStringLiteral("marker"), QStringLiteral("markers")),
                    Plural(qsizetype(events.size()) - markers, QStringLiteral("event"), QStringLiteral("events")),
                    QDir::toNativeSeparators(request.root), target.subject,
                    target.session.isEmpty() ? QString() : QStringLiteral(" ses-") + target.session)
        << Qt::endl;
    // Every file has been written by this point; the truncated status only reflects bytes the scan
    // left over at the end of the data file.
    return scan.summary.leftoverBytes > 0 ? kExportTruncated : kExportOk;
}

void ExportBidsDataset(Dialogs& dialogs, const QString& kvd, const std::function<void(const QString&)>& wrote,
                       const SessionExtras& extras)
{
    const QString title = QStringLiteral("Export BIDS Dataset");
    // With no data file, there is nothing to scan or ask for.
    if (kvd.isEmpty()) {
        dialogs.message(QStringLiteral("There is no session to export: load a pair, or record a take and stop it."),
                        MsgButtons::OK, MsgIcon::Information, title);
        return;
    }
    // The defaults shown are those the command line takes.
    FileRecords records(kvd);
    SessionScan scan;
    QString error;
    if (!ScanSession(records, static_cast<int64_t>(extras.markers.size()), scan, error)) {
        dialogs.message(QStringLiteral("The session could not be exported:\n") + error, MsgButtons::OK,
                        MsgIcon::Exclamation, title);
        return;
    }
    // The start time feeds the default session label shown in the form.
    const QDateTime start = SessionStart(kvd, scan.summary, extras.details, nullptr);
    FieldsRequest ask;
    ask.title = title;
    ask.text = QStringLiteral("The session goes into a BIDS dataset folder (created, or added to), under "
                              "sub\u2011SUBJECT/ses\u2011SESSION/beh. Labels are letters and digits only; "
                              "leave the session empty for no session level.");
    ask.fields = {{QStringLiteral("Dataset &folder:"), QFileInfo(kvd).dir().filePath(QStringLiteral("BIDS")), true},
                  {QStringLiteral("&Subject:"), DefaultBidsSubject(kvd)},
                  {QStringLiteral("S&ession:"), DefaultBidsSession(start)},
                  {QStringLiteral("&Task:"), DefaultBidsTask()}};
    const std::optional<QStringList> answer = dialogs.askFields(ask);
    // Cancel, or an answer without exactly four fields, ends the export without a message.
    if (!answer || answer->size() != 4)
        return;
    BidsRequest request;
    request.root = answer->at(0).trimmed();
    request.subject = answer->at(1).trimmed();
    request.session = answer->at(2).trimmed();
    // An emptied session field means no session level here. On the command line, an empty session
    // takes the default instead.
    request.noSession = request.session.isEmpty();
    request.task = answer->at(3).trimmed();
    // All faults are gathered so the user sees every one at once, whereas RunExportBids stops at
    // the first.
    QStringList faults;
    for (const auto& [label, what] : {std::pair{request.subject, QStringLiteral("The subject")},
                                      std::pair{request.task, QStringLiteral("The task")}}) {
        const QString fault = BidsLabelFault(label, what);
        if (!fault.isEmpty())
            faults << fault;
    }
    if (!request.noSession && !BidsLabelFault(request.session, QString()).isEmpty())
        faults << BidsLabelFault(request.session, QStringLiteral("The session"));
    if (!BidsRootFault(request.root).isEmpty())
        faults << BidsRootFault(request.root);
    if (!faults.isEmpty()) {
        dialogs.message(QStringLiteral("Nothing was exported: ") + faults.join(QStringLiteral("; ")) + QLatin1Char('.'),
                        MsgButtons::OK, MsgIcon::Exclamation, title);
        return;
    }

    BidsTarget target{request.subject, request.session, request.task};
    const BidsPlan plan = PlanBidsSession(request.root, kvd, target);
    // Confirmation happens here, so RunExportBids runs with replace set and does not refuse;
    // Cancel is the default button.
    if (!plan.existing.isEmpty()) {
        MessageRequest q;
        q.title = title;
        q.icon = MsgIcon::Question;
        q.buttons = MsgButtons::OKCancel;
        q.cancelIsDefault = true;
        q.text = QStringLiteral("The dataset holds %1 of this subject, session and task already. Replace %2?")
                     .arg(Plural(plan.existing.size(), QStringLiteral("file"), QStringLiteral("files")),
                          plan.existing.size() == 1 ? QStringLiteral("it") : QStringLiteral("them"));
        q.detail = plan.existing.join(QLatin1Char('\n'));
        if (dialogs.message(q) != MsgResult::OK)
            return;
        request.replace = true;
    }

    QString outText, errText;
    QTextStream out(&outText), err(&errText);
    // RunExportBids scans and checks again; its output and errors are captured in strings instead
    // of a console.
    const int status = RunExportBids(kvd, request, out, err, extras);
    if (status == kExportFailed) {
        dialogs.message(QStringLiteral("The session could not be exported:\n") + errText.trimmed(), MsgButtons::OK,
                        MsgIcon::Exclamation, title);
        return;
    }
    if (wrote)
        wrote(QStringLiteral("Exported to %1").arg(QDir::toNativeSeparators(plan.path(plan.beh))));
    // Text on err, such as a load notice, is shown together with the summary in one box. A clean
    // export shows no box, only the wrote callback.
    if (!errText.isEmpty())
        dialogs.message(outText.trimmed() + QStringLiteral(".\n") + errText.trimmed() + QLatin1Char('.'),
                        MsgButtons::OK, MsgIcon::Information, title);
}

}  // namespace kv
