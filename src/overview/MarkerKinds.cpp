/*
 * Keeps a name and colour for each marker kind, 0 being the plain kind, with built-in defaults, a
 * settings file holding kinds 1 and up, and one process-wide table behind UserMarkerKinds. An
 * exported note carries "[name] " before the marker's text, and TakeMarkerKindPrefix strips it
 * again, matching the table's names first and the default names second. A kind out of range gets
 * its default name and the plain colour.
 */
#include "overview/MarkerKinds.h"

#include <QSettings>

namespace kv {

namespace {

// Nine colours apart in hue and lightness, each readable on the overview's white.
const QRgb kDefaultColors[kMarkerKindCount + 1] = {
    qRgb(0x0A, 0x8A, 0x3C),  // plain: the markers' green
    qRgb(0xD6, 0x27, 0x28),  // red
    qRgb(0x1F, 0x5F, 0xD0),  // blue
    qRgb(0xE0, 0x7B, 0x00),  // orange
    qRgb(0x8E, 0x3C, 0xC8),  // purple
    qRgb(0x00, 0x9C, 0xA6),  // teal
    qRgb(0xC8, 0x3E, 0x9A),  // magenta
    qRgb(0x8C, 0x56, 0x2A),  // brown
    qRgb(0x6B, 0x8E, 0x00),  // olive
    qRgb(0x4A, 0x4A, 0x4A),  // grey
};

QString NameKey(int kind) { return QStringLiteral("marker_kinds/%1_name").arg(kind); }
QString ColorKey(int kind) { return QStringLiteral("marker_kinds/%1_color").arg(kind); }

MarkerKinds& Table()
{
    // A function-local static built with the defaults on first use; SetUserMarkerKinds assigns
    // over it.
    static MarkerKinds kinds;
    return kinds;
}

}  // namespace

QString DefaultMarkerKindName(int kind)
{
    return kind == 0 ? QStringLiteral("Plain") : QStringLiteral("Kind %1").arg(kind);
}

QColor DefaultMarkerKindColor(int kind)
{
    // An index outside 0..kMarkerKindCount gets the plain green instead of reading past the table.
    return kind >= 0 && kind <= kMarkerKindCount ? QColor(kDefaultColors[kind]) : QColor(kDefaultColors[0]);
}

MarkerKinds::MarkerKinds()
{
    for (int k = 0; k <= kMarkerKindCount; ++k) {
        names[size_t(k)] = DefaultMarkerKindName(k);
        colors[size_t(k)] = DefaultMarkerKindColor(k);
    }
}

QString MarkerKinds::name(int kind) const
{
    return kind >= 0 && kind <= kMarkerKindCount ? names[size_t(kind)] : DefaultMarkerKindName(kind);
}

QColor MarkerKinds::color(int kind) const
{
    return kind >= 0 && kind <= kMarkerKindCount ? colors[size_t(kind)] : colors[0];
}

int MarkerKinds::kindNamed(const QString& name) const
{
    // The loop starts at 1, so the plain kind never matches, and the lowest kind wins when two
    // share a name.
    for (int k = 1; k <= kMarkerKindCount; ++k)
        if (names[size_t(k)] == name)
            return k;
    return -1;
}

MarkerKinds ReadMarkerKinds(const QString& prefsFile)
{
    MarkerKinds kinds;
    if (prefsFile.isEmpty())
        return kinds;
    const QSettings prefs(prefsFile, QSettings::IniFormat);
    for (int k = 1; k <= kMarkerKindCount; ++k) {
        // A name holds no bracket or line break: it is written as "[Name]" in the exports.
        const QString name = prefs.value(NameKey(k)).toString().simplified().remove(QLatin1Char('[')).remove(QLatin1Char(']'));
        if (!name.isEmpty())
            kinds.names[size_t(k)] = name;
        // A stored text that QColor cannot parse leaves the default colour in place.
        const QColor color(prefs.value(ColorKey(k)).toString());
        if (color.isValid())
            kinds.colors[size_t(k)] = color;
    }
    return kinds;
}

void WriteMarkerKinds(const QString& prefsFile, const MarkerKinds& kinds)
{
    if (prefsFile.isEmpty())
        return;
    QSettings prefs(prefsFile, QSettings::IniFormat);
    // Kind 0 is never written, and ReadMarkerKinds never reads it, so it keeps its default;
    // colours go out as name() text, which QColor parses back on reading.
    for (int k = 1; k <= kMarkerKindCount; ++k) {
        prefs.setValue(NameKey(k), kinds.names[size_t(k)]);
        prefs.setValue(ColorKey(k), kinds.colors[size_t(k)].name());
    }
    prefs.sync();
}

const MarkerKinds& UserMarkerKinds() { return Table(); }

void SetUserMarkerKinds(const MarkerKinds& kinds) { Table() = kinds; }

QString MarkerKindNoted(const SessionMarker& m, const MarkerKinds& kinds)
{
    if (m.kind <= 0)
        return m.note;
    return QLatin1Char('[') + kinds.name(m.kind) + QStringLiteral("] ") + m.note;
}

int TakeMarkerKindPrefix(QString& text, const MarkerKinds& kinds)
{
    if (!text.startsWith(QLatin1Char('[')))
        return 0;
    const qsizetype close = text.indexOf(QLatin1Char(']'));
    if (close < 0)
        return 0;
    const QString name = text.mid(1, close - 1);
    int kind = kinds.kindNamed(name);
    // A name missing from the table may still be a default such as "Kind 3", so text carrying a
    // default name maps back to its kind.
    if (kind < 0) {
        for (int k = 1; k <= kMarkerKindCount && kind < 0; ++k)
            if (name == DefaultMarkerKindName(k))
                kind = k;
    }
    if (kind < 0)
        return 0;
    // Trace: "[Kind 3] tide" returns 3 and leaves "tide"; "[x] tide" with no such kind returns 0
    // and leaves the text whole.
    qsizetype from = close + 1;
    if (from < text.size() && text.at(from) == QLatin1Char(' '))
        ++from;
    text = text.mid(from);
    return kind;
}

}  // namespace kv
