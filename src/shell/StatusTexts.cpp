/*
 * Builds the status line's link and session texts from LinkStatus and SessionStatus, and turns
 * milliseconds into clock text and back. Link_Status_Text_Fitted calls Link_Status_Text again and
 * again with ever shorter device paths from Short_Device_Path until the caller's measure says the
 * text fits. No function keeps state between calls.
 */
#include "shell/StatusTexts.h"

#include <cmath>

#include "link/PortsTried.h"

namespace kv {

QString Clock_Text(qint64 ms)
{
    // Negative times show as 00:00, and milliseconds are cut to whole seconds. Example: 3723999 ms
    // gives s = 3723, h = 1, m = 2, sec = 3, so "1:02:03".
    const qint64 s = std::max<qint64>(0, ms) / 1000;
    const qint64 h = s / 3600, m = (s / 60) % 60, sec = s % 60;
    if (h > 0)
        return QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, QLatin1Char('0')).arg(sec, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(m, 2, 10, QLatin1Char('0')).arg(sec, 2, 10, QLatin1Char('0'));
}

std::optional<qint64> Parse_Clock_Text(const QString& text)
{
    // Each field multiplies the total so far by 60 before adding itself. Example: "1:02:03" gives
    // (1 × 60 + 2) × 60 + 3 = 3723 s, returned as 3723000 ms.
    const QStringList parts = text.trimmed().split(QLatin1Char(':'));
    if (parts.size() < 2 || parts.size() > 3)
        return std::nullopt;
    qint64 total = 0;
    for (int i = 0; i < parts.size(); ++i) {
        const QString p = parts[i].trimmed();
        bool ok = false;
        // The first field may have up to six digits, so "75:00" is 75 minutes; later fields need
        // one or two digits and a value below 60.
        const qint64 v = p.toLongLong(&ok);
        // Digits only (no signs), at most two after the first field, below 60 there.
        if (!ok || p.isEmpty() || v < 0 || !p.front().isDigit() || (i > 0 && (p.size() > 2 || v >= 60))
                || p.size() > 6)
            return std::nullopt;
        total = total * 60 + v;
    }
    return total * 1000;
}

namespace {

QString Port_Text(const LinkStatus& l)
{
    QString t = QStringLiteral("Comm%1").arg(l.port);
    if (!l.devicePath.isEmpty())
        t += QStringLiteral(" (%1)").arg(l.devicePath);
    return t;
}

}  // namespace

QString Link_Status_Text(const LinkStatus& l)
{
    using S = LinkState::State;
    switch (l.state) {
    case S::Searching:
        return QStringLiteral("Searching\u2026");
    case S::Connected: {
        QString t = QStringLiteral("Connected: ") + Port_Text(l);
        if (!l.serialNumber.isEmpty())
            t += QStringLiteral(" \u00B7 ") + l.serialNumber;
        // The rate is rounded to the nearest whole number, and is left out while it is not above
        // 0.
        if (l.readingsPerSecond > 0)
            t += QStringLiteral(" \u00B7 %1 readings/s").arg(std::lround(l.readingsPerSecond));
        return t;
    }
    case S::Silent:
        // Seconds are rounded down and shown as at least 1: 0.4 s reads "No readings for 1 s", and
        // 4.9 s reads "4 s".
        return QStringLiteral("No readings for %1 s")
            .arg(std::max<long>(1, static_cast<long>(std::floor(l.silentSeconds))));
    case S::Disconnected:
        return QStringLiteral("Disconnected: Comm%1 \u2014 waiting for the instrument").arg(l.port);
    case S::Reconnecting:
        return QStringLiteral("Reconnecting: ") + Port_Text(l) + QStringLiteral("\u2026");
    case S::Demo:
        // While a recording plays or records the dial is in use: the hint waits.
        if (l.busy)
            return QStringLiteral("Demo mode");
        return QStringLiteral("Demo mode: no instrument chosen \u2014 Source > Connect looks for it");
    }
    return {};
}

QString Link_Status_Text_Fitted(const LinkStatus& link, int room, const std::function<int(const QString&)>& width)
{
    const QString whole = Link_Status_Text(link);
    // Without a device path there is nothing to shorten, so a text too long for its room comes
    // back whole.
    if (link.devicePath.isEmpty() || width(whole) <= room)
        return whole;
    LinkStatus shorter = link;
    QString text = whole;
    // Lengths are tried from one below the path's size down to 1, so the first that fits keeps the
    // most of the path. When none fits, the text from the last try (chars = 1) is returned.
    for (int chars = static_cast<int>(link.devicePath.size()) - 1; chars >= 1; --chars) {
        shorter.devicePath = Short_Device_Path(link.devicePath, chars);
        text = Link_Status_Text(shorter);
        if (width(text) <= room)
            return text;
    }
    return text;
}

QString Session_Status_Text(const SessionStatus& s)
{
    using K = SessionStatus::Kind;
    switch (s.kind) {
    case K::Idle:
        return {};
    case K::Recording:
        return QStringLiteral("Recording %1 \u00B7 %2 %3")
            .arg(Clock_Text(s.elapsedMs))
            .arg(s.readings)
            .arg(s.readings == 1 ? QStringLiteral("reading") : QStringLiteral("readings"));
    case K::Playing:
        // The last marker follows three spaces, and only when one has been passed.
        return QStringLiteral("Playing %1 %2 / %3").arg(s.name, Clock_Text(s.elapsedMs), Clock_Text(s.lengthMs))
            + (s.marker.isEmpty() ? QString() : QStringLiteral("   ") + s.marker);
    case K::Unsaved:
        return QStringLiteral("Take not saved");
    }
    return {};
}

}  // namespace kv
