/*
 * Turns session details and a marker list into the JSON text of a markers file and back, and reads
 * and writes that file. MarkersFileBytes and ParseMarkersFile are the two halves of the format,
 * and ReadMarkersFile and WriteMarkersFile wrap file access around them. Parsing checks every
 * field and fills its output only when the whole file has passed, so a bad file never leaves a
 * half-read list.
 */
#include "markers/MarkersFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <cmath>

#include "overview/MarkerKinds.h"

namespace kv {

namespace {

// The root key both marks the file as a markers file and holds the format number.
const char* const kFormatKey = "kelvane3_markers";
constexpr int kFormatVersion = 1;
// Larger than any sound position a recording reaches (about 290 million years).
constexpr double kLargestMs = 9.0e15;

void PutText(QJsonObject& o, const char* key, const QString& value)
{
    // Empty texts are left out, so unknown details do not appear; a missing key reads back as an
    // empty string.
    if (!value.isEmpty())
        o.insert(QLatin1String(key), value);
}

}  // namespace

QString MarkersFileFor(const QString& pairFile)
{
    const QFileInfo f(pairFile);
    return f.dir().filePath(f.completeBaseName() + QStringLiteral(".kvm"));
}

QJsonObject DetailsJson(const SessionDetails& d)
{
    QJsonObject o;
    if (d.start.isValid())
        o.insert(QStringLiteral("start"),
                 d.start.toOffsetFromUtc(d.start.offsetFromUtc()).toString(Qt::ISODateWithMs));
    PutText(o, "instrument_model", d.instrumentModel);
    PutText(o, "instrument_serial", d.instrumentSerial);
    PutText(o, "boot_version", d.bootVersion);
    PutText(o, "firmware_version", d.firmwareVersion);
    PutText(o, "gain_at_start", d.gainAtStart);
    PutText(o, "program_version", d.programVersion);
    return o;
}

SessionDetails DetailsFromJson(const QJsonObject& o)
{
    SessionDetails d;
    const QDateTime start = QDateTime::fromString(o.value(QStringLiteral("start")).toString(), Qt::ISODateWithMs);
    if (start.isValid())
        d.start = start.toLocalTime();
    d.instrumentModel = o.value(QStringLiteral("instrument_model")).toString();
    d.instrumentSerial = o.value(QStringLiteral("instrument_serial")).toString();
    d.bootVersion = o.value(QStringLiteral("boot_version")).toString();
    d.firmwareVersion = o.value(QStringLiteral("firmware_version")).toString();
    d.gainAtStart = o.value(QStringLiteral("gain_at_start")).toString();
    d.programVersion = o.value(QStringLiteral("program_version")).toString();
    return d;
}

QByteArray MarkersFileBytes(const SessionExtras& extras)
{
    QJsonArray list;
    for (const SessionMarker& m : extras.markers) {
        QJsonObject o;
        // The note is always written, even when empty; duration and kind are written only when
        // above 0, so a plain point marker holds just time and note.
        o.insert(QStringLiteral("time_ms"), static_cast<qint64>(m.timeMs));
        o.insert(QStringLiteral("note"), m.note);
        if (m.durationMs > 0)
            o.insert(QStringLiteral("duration_ms"), static_cast<qint64>(m.durationMs));
        if (m.kind > 0)
            o.insert(QStringLiteral("kind"), m.kind);
        list.append(o);
    }
    QJsonObject root;
    root.insert(QLatin1String(kFormatKey), kFormatVersion);
    root.insert(QStringLiteral("details"), DetailsJson(extras.details));
    root.insert(QStringLiteral("markers"), list);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

bool ParseMarkersFile(const QByteArray& bytes, SessionExtras& out, QString& why)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    // A parse error gives a null document; its message and byte offset go into the reason.
    if (doc.isNull()) {
        why = QStringLiteral("it is not a markers file (%1 at byte %2)").arg(error.errorString()).arg(error.offset);
        return false;
    }
    const QJsonObject root = doc.object();
    // doc.object() of an array is empty, so isObject is checked as well.
    if (!doc.isObject() || !root.contains(QLatin1String(kFormatKey))) {
        why = QStringLiteral("it is not a markers file");
        return false;
    }
    // toInt(-1) turns a missing or non-integer version into -1, which is rejected; a version above
    // kFormatVersion, such as 2, is rejected as unknown.
    const int version = root.value(QLatin1String(kFormatKey)).toInt(-1);
    if (version < 1 || version > kFormatVersion) {
        why = QStringLiteral("it is a markers file of a kind this version does not know (%1)")
                  .arg(root.value(QLatin1String(kFormatKey)).toVariant().toString());
        return false;
    }
    SessionExtras read;
    read.details = DetailsFromJson(root.value(QStringLiteral("details")).toObject());
    const QJsonValue markers = root.value(QStringLiteral("markers"));
    // A file without "markers" has no markers; a "markers" value that is not an array is an error.
    if (!markers.isUndefined() && !markers.isArray()) {
        why = QStringLiteral("its list of markers is not a list");
        return false;
    }
    const QJsonArray list = markers.toArray();
    read.markers.reserve(static_cast<size_t>(list.size()));
    for (qsizetype i = 0; i < list.size(); ++i) {
        // An element that is not an object reads as an empty object and so fails the time check.
        const QJsonObject o = list.at(i).toObject();
        const QJsonValue t = o.value(QStringLiteral("time_ms"));
        const double ms = t.toDouble(std::nan(""));
        // The time must be a JSON number that is finite, whole and within kLargestMs either side
        // of 0: 61340 passes, while 61340.5 and "61340" fail; negative times pass.
        if (!t.isDouble() || !std::isfinite(ms) || std::fabs(ms) > kLargestMs || ms != std::floor(ms)) {
            why = QStringLiteral("marker %1 has no time in whole ms").arg(i + 1);
            return false;
        }
        const QJsonValue note = o.value(QStringLiteral("note"));
        // A missing note reads as empty text.
        if (!note.isUndefined() && !note.isString()) {
            why = QStringLiteral("the note of marker %1 is not text").arg(i + 1);
            return false;
        }
        // A marker that lasts: "duration_ms", whole ms from its time; without it, a point.
        const QJsonValue d = o.value(QStringLiteral("duration_ms"));
        const double duration = d.isUndefined() ? 0.0 : d.toDouble(std::nan(""));
        if ((!d.isUndefined() && !d.isDouble()) || !std::isfinite(duration) || duration < 0 || duration > kLargestMs
            || duration != std::floor(duration)) {
            why = QStringLiteral("marker %1 has no duration in whole ms").arg(i + 1);
            return false;
        }
        // A marker of a kind: "kind", 1 to 9; without it, a plain marker.
        const QJsonValue k = o.value(QStringLiteral("kind"));
        const double kind = k.isUndefined() ? 0.0 : k.toDouble(std::nan(""));
        // The negated range test also rejects NaN; an explicit 0 is accepted as a plain marker.
        if ((!k.isUndefined() && !k.isDouble()) || !(kind >= 0 && kind <= kMarkerKindCount) || kind != std::floor(kind)) {
            why = QStringLiteral("marker %1 has no kind from 1 to %2").arg(i + 1).arg(kMarkerKindCount);
            return false;
        }
        read.markers.push_back(SessionMarker{static_cast<int64_t>(ms), note.toString(), static_cast<int64_t>(duration),
                                             static_cast<int>(kind)});
    }
    // out is replaced only here, after every marker has passed.
    out = std::move(read);
    return true;
}

MarkersRead ReadMarkersFile(const QString& path, SessionExtras& out, QString& why)
{
    QFile f(path);
    // A missing file is not an error, and why and out are left untouched.
    if (!f.exists())
        return MarkersRead::Missing;
    if (!f.open(QIODevice::ReadOnly)) {
        why = f.errorString();
        return MarkersRead::Bad;
    }
    return ParseMarkersFile(f.readAll(), out, why) ? MarkersRead::Read : MarkersRead::Bad;
}

bool WriteMarkersFile(const QString& path, const SessionExtras& extras, QString& why)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        why = f.errorString();
        return false;
    }
    const QByteArray bytes = MarkersFileBytes(extras);
    // QSaveFile writes to a temporary file and commit puts it in place; on a short write or a
    // failed commit the temporary file is dropped and the old file stays.
    if (f.write(bytes) != bytes.size() || !f.commit()) {
        why = f.errorString();
        f.cancelWriting();
        return false;
    }
    return true;
}

}  // namespace kv
