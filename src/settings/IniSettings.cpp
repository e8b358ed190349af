// Reading and writing the settings file, key by key in the order of the table below.

#include "settings/IniSettings.h"

#include <QDir>
#include <QFileInfo>
#include <limits>

#include "platform/Dialogs.h"
#include "platform/WholeFileWrite.h"

#include "settings/PrivateProfile.h"
#include "state/SessionState.h"

namespace kv {

namespace {

constexpr long long Int16_Min = std::numeric_limits<int16_t>::min();
constexpr long long Int16_Max = std::numeric_limits<int16_t>::max();

bool AnyValue(long long) { return true; }
// Colours are 0x00BBGGRR; a value with bits above blue names no colour.
bool IsColour(long long v) { return v >= 0 && v <= 0xFFFFFF; }
// Needle widths offered by the menus: off, 1, 3, 5, 7 pixels.
bool IsNeedleWidth(long long v) { return v == 0 || v == 1 || v == 3 || v == 5 || v == 7; }
bool IsLagItem(long long v) { return v >= 1 && v <= 6; }
bool IsBodyMotionItem(long long v) { return v >= 1 && v <= 3; }

struct SettingKey {
    const char* section;
    const char* key;
    long long defaultValue;
    long long min, max;           // the integer type's range
    bool (*usable)(long long);    // values the program can use
    long long (*get)(const SessionState&);
    void (*set)(SessionState&, long long);
};

#define KV_COLOUR(sec, name)                                                                          \
    SettingKey{sec, #name, Defaults::name, std::numeric_limits<int32_t>::min(),                         \
               std::numeric_limits<int32_t>::max(), IsColour,                                          \
               [](const SessionState& s) -> long long { return static_cast<int32_t>(s.name); },         \
               [](SessionState& s, long long v) { s.name = static_cast<VbColor>(v); }}
#define KV_SHORT(sec, name, usable)                                                                   \
    SettingKey{sec, #name, Defaults::name, Int16_Min, Int16_Max, usable,                                \
               [](const SessionState& s) -> long long { return s.name; },                              \
               [](SessionState& s, long long v) { s.name = static_cast<int16_t>(v); }}

// The keys in the order they are read and written.
const SettingKey Keys[] = {
    KV_COLOUR("Colors", Dial_Color),
    KV_COLOUR("Colors", Back_Color),
    KV_COLOUR("Colors", GainNeedle_Color),
    KV_COLOUR("Colors", BaseNeedle_Color),
    KV_COLOUR("Colors", Bm_Color),
    KV_COLOUR("Colors", Digital_Color),
    KV_SHORT("Format", GainNeedle_Width, IsNeedleWidth),
    KV_SHORT("Format", BaseNeedle_Width, IsNeedleWidth),
    // Kept as read: the clock treats a type outside 0..2 as no clock.
    KV_SHORT("Format", ClockType, AnyValue),
    KV_SHORT("Settings", GraphEnable, AnyValue),
    KV_SHORT("Settings", DataLag_Index, IsLagItem),
    KV_SHORT("Settings", BodyMotion_Index, IsBodyMotionItem),
    KV_SHORT("Settings", BM_Timeout_Index, AnyValue),
};

#undef KV_COLOUR
#undef KV_SHORT

}  // namespace

QString Ini_Number_Text(long long value)
{
    return value < 0 ? QString::number(value) : QLatin1Char(' ') + QString::number(value);
}

bool Parse_Ini_Integer(const QString& text, long long min, long long max, long long& value)
{
    const QString t = text.trimmed();
    int i = (t.startsWith('+') || t.startsWith('-')) ? 1 : 0;
    if (i >= t.size())
        return false;
    for (int k = i; k < t.size(); ++k)
        if (t[k] < QLatin1Char('0') || t[k] > QLatin1Char('9'))
            return false;
    bool ok = false;
    const long long v = t.toLongLong(&ok);  // fails on overflow
    if (!ok || v < min || v > max)
        return false;
    value = v;
    return true;
}

SessionState Read_Settings(const SessionState& now)
{
    SessionState s = now;
    // The file is read and indexed once for all the keys.
    const Profile file = Read_Profile(s.Ini_File);
    for (const SettingKey& k : Keys) {
        const QString text = QString::fromLocal8Bit(
            file.read(k.section, k.key, Ini_Number_Text(k.defaultValue).toLocal8Bit()));
        long long v = 0;
        if (!Parse_Ini_Integer(text, k.min, k.max, v) || !k.usable(v))
            v = k.defaultValue;
        k.set(s, v);
    }
    return s;
}

namespace {

// `bytes` (an ini file's contents) with every key of the table written, in the table's order.
QByteArray With_Settings(QByteArray bytes, const SessionState& s)
{
    Profile file(std::move(bytes));
    for (const SettingKey& k : Keys)
        file.write(k.section, k.key, Ini_Number_Text(k.get(s)).toLocal8Bit());
    return file.bytes();
}

}  // namespace

bool Write_Settings(const SessionState& s, QString* reason)
{
    QByteArray bytes;
    if (!Read_Profile_Bytes(s.Ini_File, bytes, reason))
        return false;  // never replace a file we could not read
    return Write_Whole_File(s.Ini_File, With_Settings(bytes, s), reason);
}

bool Write_Settings_New(const SessionState& s, const QString& file, QString* reason)
{
    return Write_Whole_File(file, With_Settings(QByteArray(), s), reason);
}

QString Settings_Save_Error_Text(const QString& file, const QString& reason)
{
    return QStringLiteral("Error Saving Settings File\n\n%1\n%2").arg(QDir::toNativeSeparators(file), reason);
}

SettingsSaved Save_Settings(const SessionState& s, QString* reason)
{
    const QFileInfo file(s.Ini_File);
    if (file.isFile() && !file.isWritable())
        return SettingsSaved::LeftReadOnly;
    return Write_Settings(s, reason) ? SettingsSaved::Saved : SettingsSaved::Failed;
}

QString Settings_Save_Error_Line(const QString& file, const QString& reason)
{
    return QStringLiteral("Error Saving Settings File %1: %2").arg(QDir::toNativeSeparators(file), reason);
}

}  // namespace kv
