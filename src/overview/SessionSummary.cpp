/*
 * Turns a finished SessionSummary into the program's output forms. SummaryItems gives the named
 * figures as text, ItemsJson wraps any such list in one JSON object (SummaryJson does this for the
 * summary), and SummaryText puts the same figures into words for the overview window. The dial
 * figures are left empty, and so become null in JSON, when no reading gave a dial value.
 * SessionStart takes the recording's own start time, or works one back from the data file's last
 * change.
 */
#include "overview/SessionSummary.h"

#include <QFileInfo>
#include <QStringList>
#include <algorithm>

#include "meter/MeterMath.h"
#include "overview/SessionCsv.h"
#include "overview/SessionDetails.h"
#include "platform/Version.h"

namespace kv {

namespace {
QByteArray Count(int64_t n)
{
    return QByteArray::number(static_cast<qlonglong>(n));
}
}  // namespace

std::vector<SummaryItem> SummaryItems(const SessionSummary& s)
{
    // dialReadings counts the readings other than link losses. With none, the three dial items are
    // left empty instead of being taken from readingMin, readingMax and readingMean.
    const bool dial = s.dialReadings > 0;
    return {
        {"duration_s", CsvSecondsText(s.durationMs)},
        {"readings", Count(s.readings)},
        {"dial_min", dial ? CsvDialText(s.readingMin) : QByteArray()},
        {"dial_max", dial ? CsvDialText(s.readingMax) : QByteArray()},
        {"dial_mean", dial ? QByteArray::number(DialOf(s.readingMean), 'f', 3) : QByteArray()},
        {"bd_falls", Count(s.bdFalls)},
        {"bd_count", BdLabelText(s.bdCount).toLatin1()},
        {"body_motion_holds", Count(s.holds)},
        {"body_motion_hold_s", CsvSecondsText(s.holdMs)},
        {"link_losses", Count(s.linkLosses)},
        {"link_loss_s", CsvSecondsText(s.linkLossMs)},
        {"gaps", Count(s.gaps)},
        {"gap_s", CsvSecondsText(s.gapMs)},
        {"markers", Count(s.markers)},
        {"left_over_bytes", Count(s.leftoverBytes)},
        {"records_left_out", Count(s.recordsLeftOut)},
    };
}

QByteArray JsonString(const QString& text)
{
    QByteArray name;
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (u == '"' || u == '\\') {
            name.append('\\');
            name.append(char(u));
        } else if (u < 0x20) {
            name.append(QStringLiteral("\\u%1").arg(u, 4, 16, QLatin1Char('0')).toLatin1());
        } else {
            name.append(QString(c).toUtf8());
        }
    }
    return '"' + name + '"';
}

// Keys and values are copied in as they stand, unquoted and unescaped, so each value must already
// read as JSON. An empty value is written as null.
QByteArray ItemsJson(const QString& sessionName, const std::vector<SummaryItem>& items)
{
    QByteArray out = "{\"session\":" + JsonString(sessionName);
    for (const SummaryItem& item : items) {
        out.append(",\"");
        out.append(item.key);
        out.append("\":");
        out.append(item.value.isEmpty() ? QByteArray("null") : item.value);
    }
    out.append('}');
    return out;
}

QByteArray SummaryJson(const QString& sessionName, const SessionSummary& s)
{
    return ItemsJson(sessionName, SummaryItems(s));
}
QString SummaryText(const SessionSummary& s, bool counting)
{
    // The value is rounded to one decimal, so 59,999 ms gives "60.0 s".
    auto secs = [](int64_t ms) { return QString::number(ms / 1000.0, 'f', 1) + QStringLiteral(" s"); };
    // A length under a minute in seconds, a longer one as [h:]mm:ss.
    auto length = [&secs](int64_t ms) {
        // 90,000 ms gives "01:30" and 3,725,000 ms gives "1:02:05"; the minutes are zero-padded
        // even when there are no hours.
        if (ms < 60000)
            return secs(ms);
        const int64_t total = ms / 1000;
        const QString mmss = QStringLiteral("%1:%2")
                                 .arg(total / 60 % 60, 2, 10, QLatin1Char('0'))
                                 .arg(total % 60, 2, 10, QLatin1Char('0'));
        return total >= 3600 ? QStringLiteral("%1:%2").arg(total / 3600).arg(mmss) : mmss;
    };
    // Only a count of exactly 1 takes the singular; zero takes the plural, as in "0 markers".
    auto plural = [](int64_t n, const QString& one, const QString& many) {
        return QStringLiteral("%1 %2").arg(n).arg(n == 1 ? one : many);
    };
    QStringList parts;
    parts << length(s.durationMs);
    parts << plural(s.readings, QStringLiteral("reading"), QStringLiteral("readings"));
    if (s.dialReadings > 0)
        parts << QStringLiteral("dial %1 to %2, mean %3")
                     .arg(QString::fromLatin1(CsvDialText(s.readingMin)), QString::fromLatin1(CsvDialText(s.readingMax)),
                          QString::number(DialOf(s.readingMean), 'f', 2));
    if (counting)
        parts << QStringLiteral("BD COUNT %1 (%2)")
                     .arg(BdLabelText(s.bdCount), plural(s.bdFalls, QStringLiteral("fall"), QStringLiteral("falls")));
    else
        parts << QStringLiteral("BD COUNT off");
    QString holds = plural(s.holds, QStringLiteral("body-motion hold"), QStringLiteral("body-motion holds"));
    // The time in brackets is added only when there is at least one hold. Link losses work the
    // same way, and gaps are left out entirely when there are none, but holds, link losses and
    // markers always appear.
    if (s.holds > 0)
        holds += QStringLiteral(" (%1)").arg(secs(s.holdMs));
    parts << holds;
    QString losses = plural(s.linkLosses, QStringLiteral("link loss"), QStringLiteral("link losses"));
    if (s.linkLosses > 0)
        losses += QStringLiteral(" (%1)").arg(secs(s.linkLossMs));
    parts << losses;
    if (s.gaps > 0)
        parts << plural(s.gaps, QStringLiteral("gap"), QStringLiteral("gaps")) + QStringLiteral(" (%1)").arg(secs(s.gapMs));
    parts << plural(s.markers, QStringLiteral("marker"), QStringLiteral("markers"));
    return parts.join(QStringLiteral("  \u00b7  "));
}

QString ExportedBy()
{
    return Version_Line();
}

// fromRecording is set before either return, so it is false whenever the time is worked back from
// the file, even when the result is invalid.
QDateTime SessionStart(const QString& kvd, const SessionSummary& s, const SessionDetails& d, bool* fromRecording)
{
    if (fromRecording)
        *fromRecording = d.start.isValid();
    if (d.start.isValid())
        return d.start;
    const QDateTime changed = QFileInfo(kvd).lastModified();
    if (!changed.isValid())
        return QDateTime();
    // Stands in for the last record's stamp: the duration less one kReadingPeriodMs, clamped at 0,
    // and 0 with no readings. If the file changed at 10:02:00 and latest is 119,000 ms, the start
    // is 10:00:01.
    const int64_t latest = s.readings > 0 ? std::max<int64_t>(0, s.durationMs - kReadingPeriodMs) : 0;
    return changed.addMSecs(-latest);
}

}  // namespace kv
