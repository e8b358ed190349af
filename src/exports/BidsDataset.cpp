/*
 * Builds or extends a BIDS dataset folder for one session. PlanBidsSession only reads the file
 * system: it works out the session's paths relative to the root and which of them exist already.
 * CopyBidsSources copies the data, sound and markers files into sourcedata. ExtendBidsDataset adds
 * the dataset-level files only where they are absent, and adds the subject to participants.tsv.
 * Every file is written through WriteWholeFile, so a failed write leaves any earlier file as it
 * was; the plan's sources and sourceCopies lists pair up index by index.
 */
#include "exports/BidsDataset.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include "markers/MarkersFile.h"
#include "overview/SessionSummary.h"
#include "platform/Version.h"

namespace kv {

namespace {

// Written only when the folder lacks dataset_description.json, so the version recorded is the one
// current at the first export into that folder.
QByteArray DescriptionJson()
{
    QJsonObject generatedBy{{"Name", "Kelvane 3"}, {"Version", Version_Number()},
                            {"Description", "The session's dial, markers and events, exported by " + ExportedBy()}};
    QJsonObject o{{"Name", "Kelvane 3 sessions"},
                  {"BIDSVersion", QLatin1String(kBidsVersion)},
                  {"DatasetType", "raw"},
                  {"GeneratedBy", QJsonArray{generatedBy}}};
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

// Like the description, this is written once per dataset; later exports leave an existing README
// untouched, even an edited one.
QByteArray ReadmeText()
{
    return "Sessions recorded with the Kelvane 3 measuring instrument, exported by " + ExportedBy().toUtf8()
        + ".\n\n"
          "Each session is under sub-<subject>/ses-<session>/beh/: the dial at 50 samples a second\n"
          "(*_recording-meter_physio.tsv.gz, described in its .json) and the markers with their whole\n"
          "notes and the events found on playback (*_events.tsv, described in its .json).\n"
          "The recording's own files (sound .wav, data .kvd, markers .kvm) are under sourcedata/.\n";
}

QByteArray ParticipantsJson()
{
    QJsonObject id{{"Description", "The subject's label, as given when the session was exported"}};
    return QJsonDocument(QJsonObject{{"participant_id", id}}).toJson(QJsonDocument::Indented);
}

// The fill succeeds only when every byte was written; any failure becomes one error line naming
// the path and the save file's reason.
bool WriteBytes(const QString& path, const QByteArray& bytes, QString& error)
{
    QString why;
    if (!WriteWholeFile(path, [&bytes](QIODevice& d) { return d.write(bytes) == bytes.size(); }, why)) {
        error = QStringLiteral("%1: cannot be written (%2)").arg(path, why);
        return false;
    }
    return true;
}

// Writes `bytes` at `path` unless a file is there.
bool WriteIfAbsent(const QString& path, const QByteArray& bytes, QString& error)
{
    // The existence test short-circuits the write, so an existing file counts as success whatever
    // it holds, and error is left untouched.
    return QFileInfo::exists(path) || WriteBytes(path, bytes, error);
}

// participants.tsv with the subject's line, added when it is not there yet.
bool AddParticipant(const QString& path, const QString& subject, QString& error)
{
    // Subject "01" gives the id "sub-01"; the id is compared against the first field of each line.
    const QString id = QStringLiteral("sub-") + subject;
    QFile f(path);
    // A new file gets the header line and this subject's line only.
    if (!f.exists())
        return WriteBytes(path, "participant_id\n" + id.toUtf8() + '\n', error);
    if (!f.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("%1: cannot be read (%2)").arg(path, f.errorString());
        return false;
    }
    QByteArray text = f.readAll();
    f.close();
    const QList<QByteArray> lines = text.split('\n');
    // The header sets the column count so the added row has as many fields: with the header
    // "participant_id\tage" the new line is "sub-01\tn/a".
    const int columns = lines.isEmpty() ? 1 : int(lines.first().split('\t').size());
    // The first field is trimmed, so a listed subject is found even in a file with CRLF line ends;
    // when found, the file is not rewritten at all.
    for (const QByteArray& line : lines)
        if (line.split('\t').first().trimmed() == id.toUtf8())
            return true;
    // Without this, a last line lacking a line end would run into the new id.
    if (!text.isEmpty() && !text.endsWith('\n'))
        text += '\n';
    text += id.toUtf8();
    for (int i = 1; i < columns; ++i)
        text += "\tn/a";
    text += '\n';
    return WriteBytes(path, text, error);
}

}  // namespace

// QDir::filePath returns an absolute argument unchanged; a relative one is resolved against root.
QString BidsPlan::path(const QString& relative) const
{
    return QDir(root).filePath(relative);
}

BidsPlan PlanBidsSession(const QString& root, const QString& kvd, const BidsTarget& target)
{
    BidsPlan p;
    p.root = root;
    p.target = target;
    // For example, beh becomes sub-S/ses-E/beh and sourceDir becomes sourcedata/sub-S/ses-E/beh,
    // both relative to root.
    p.beh = BidsSessionFolder(target) + QStringLiteral("/beh");
    p.sourceDir = QStringLiteral("sourcedata/") + p.beh;
    p.stem = BidsStem(target);
    p.sessionFiles = {p.physio(), p.physioJson(), p.events(), p.eventsJson()};
    const QFileInfo in(kvd);
    // This is the data file's path without its last suffix: /d/take.kvd gives /d/take, so the
    // sound file is looked for at /d/take.wav.
    const QString base = in.dir().filePath(in.completeBaseName());
    const QString markers = MarkersFileFor(kvd);
    // Sources that are missing or not regular files are skipped, which keeps sources and
    // sourceCopies in step. Each copy keeps the source's suffix in lower case after the stem, so
    // take.WAV becomes <stem>.wav.
    for (const QString& source : {in.filePath(), base + QStringLiteral(".wav"), markers}) {
        if (!QFileInfo(source).isFile())
            continue;
        p.sources << QFileInfo(source).absoluteFilePath();
        p.sourceCopies << p.sourceDir + QLatin1Char('/') + p.stem + QLatin1Char('.') + QFileInfo(source).suffix().toLower();
    }
    // The copies count as session files too, so copies left by an earlier export also appear in
    // existing.
    p.sessionFiles << p.sourceCopies;
    // existing is what callers check before anything is written.
    for (const QString& f : p.sessionFiles)
        if (QFileInfo::exists(p.path(f)))
            p.existing << f;
    return p;
}

QString BidsRootFault(const QString& root)
{
    if (root.isEmpty())
        return QStringLiteral("no dataset folder was given");
    const QFileInfo r(root);
    // A root that does not exist is accepted; ExtendBidsDataset creates it.
    if (r.exists() && !r.isDir())
        return QStringLiteral("%1: not a folder").arg(root);
    return QString();
}

bool WriteWholeFile(const QString& path, const std::function<bool(QIODevice&)>& fill, QString& why)
{
    // QSaveFile writes to a temporary file, and only commit() puts it at path, so an earlier file
    // survives any failure.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        why = f.errorString();
        return false;
    }
    // commit() is not reached when fill fails; cancelWriting discards the temporary file in either
    // case.
    if (!fill(f) || !f.commit()) {
        why = f.errorString();
        f.cancelWriting();
        return false;
    }
    return true;
}

bool ExtendBidsDataset(const BidsPlan& plan, QString& error)
{
    // mkpath also succeeds when the folder exists already.
    if (!QDir().mkpath(plan.root)) {
        error = QStringLiteral("%1: the folder cannot be made").arg(plan.root);
        return false;
    }
    // Each step runs only if the one before it succeeded; error holds the first failure's reason,
    // and the later files are not written.
    return WriteIfAbsent(plan.path(QStringLiteral("dataset_description.json")), DescriptionJson(), error)
        && WriteIfAbsent(plan.path(QStringLiteral("README")), ReadmeText(), error)
        && WriteIfAbsent(plan.path(QStringLiteral("participants.json")), ParticipantsJson(), error)
        && AddParticipant(plan.path(QStringLiteral("participants.tsv")), plan.target.subject, error);
}

bool CopyBidsSources(const BidsPlan& plan, QString& error)
{
    for (int i = 0; i < plan.sources.size(); ++i) {
        const QString& from = plan.sources.at(i);
        const QString to = plan.path(plan.sourceCopies.at(i));
        // Canonical paths match only when the destination resolves to the source itself, as when
        // exporting from the dataset's own sourcedata. Copying a file onto itself is skipped.
        if (QFileInfo(to).canonicalFilePath() == QFileInfo(from).canonicalFilePath())
            continue;
        if (!QDir().mkpath(QFileInfo(to).absolutePath())) {
            error = QStringLiteral("%1: the folder cannot be made").arg(QFileInfo(to).absolutePath());
            return false;
        }
        QFile in(from);
        if (!in.open(QIODevice::ReadOnly)) {
            error = QStringLiteral("%1: cannot be read (%2)").arg(from, in.errorString());
            return false;
        }
        QString why;
        // Copies in 1 MiB blocks; an empty read before the end, or a short write, fails the fill
        // so the temporary file is dropped.
        const bool ok = WriteWholeFile(to, [&in](QIODevice& out) {
            while (!in.atEnd()) {
                const QByteArray block = in.read(1 << 20);
                if (block.isEmpty() || out.write(block) != block.size())
                    return false;
            }
            return true;
        }, why);
        if (!ok) {
            error = QStringLiteral("%1: cannot be copied to %2 (%3)").arg(from, to, why);
            return false;
        }
    }
    return true;
}

}  // namespace kv
