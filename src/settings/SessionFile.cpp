// Reading and writing the session file "RA3.CFG".

#include "settings/SessionFile.h"

#include <QDir>
#include <algorithm>
#include <QFile>
#include <QFileInfo>

#include "platform/Dialogs.h"
#include "platform/WholeFileWrite.h"
#include "settings/QuotedFields.h"
#include "state/SessionState.h"

namespace kv {

namespace {
constexpr int Reserved_Values = 10;
constexpr int Max_Port = 20;
constexpr float Min_Gain = 1.0f;
constexpr float Max_Gain = 23.0f;
}  // namespace

QString Session_File_Path(const QString& appDir)
{
    return QDir(appDir).filePath(QStringLiteral("RA3.CFG"));
}

StoredSession Session_Defaults(const QString& appDir)
{
    StoredSession v;
    v.iniFile = QDir(appDir).filePath(QStringLiteral("ra3.ini"));
    return v;
}

std::optional<StoredSession> Parse_Session(const QByteArray& bytes, const QString& appDir)
{
    QuotedFieldReader in(bytes);
    const auto iniFile = in.readString();
    const auto port = in.readInt16();
    const auto remote = in.readBool();
    const auto gain = in.readSingle();
    if (!iniFile || iniFile->isEmpty() || !port || !remote || !gain)
        return std::nullopt;
    for (int i = 0; i < Reserved_Values; ++i)
        if (!in.next())
            return std::nullopt;

    StoredSession v;
    v.iniFile = QDir(appDir).filePath(*iniFile);  // an absolute path stays as it is
    // A number outside the ports cannot name one: demo mode.
    v.port = (*port >= 0 && *port <= Max_Port) ? *port : int16_t(0);
    v.sensorRemote = *remote;
    v.gain = std::min(std::max(*gain, Min_Gain), Max_Gain);
    return v;
}

QByteArray Format_Session(const StoredSession& v)
{
    QuotedFieldWriter out;
    out.writeString(v.iniFile);
    out.writeInt(v.port);
    out.writeBool(v.sensorRemote);
    out.writeSingle(v.gain);
    for (int i = 0; i < Reserved_Values; ++i)
        out.writeString(QString());
    return out.bytes();
}

QByteArray Format_Session(const SessionState& s)
{
    StoredSession v;
    v.iniFile = s.Ini_File;
    // A port the search is only trying is not remembered (an exit while it runs, or while
    // its Retry/Cancel box is open, keeps the port it started from). A port given for one
    // run is not remembered either; one the user chose since is.
    const int16_t port = s.Port_Before_Search >= 0 ? s.Port_Before_Search : s.Port_Setting;
    v.port = s.Port_Once >= 0 && port == s.Port_Once ? s.Port_Remembered : port;
    v.sensorRemote = s.Sensor_Remote;
    v.gain = s.Gain;
    return Format_Session(v);
}

StoredSession Load_Config(const QString& appDir, bool* ok)
{
    QFile f(Session_File_Path(appDir));
    std::optional<StoredSession> v;
    if (QFileInfo(f.fileName()).isFile() && f.open(QIODevice::ReadOnly))
        v = Parse_Session(f.readAll(), appDir);
    if (ok)
        *ok = v.has_value();
    return v ? *v : Session_Defaults(appDir);
}

void Use_Settings_File(SettingsFiles& own, const QString& iniFile)
{
    own.Ini_File = iniFile;
}

bool Save_Config(const SessionState& s, Dialogs& dialogs)
{
    // The full path, so the working directory never matters (and is never changed). The
    // old file stays whole unless the new one was written completely.
    const bool ok = Write_Whole_File(Session_File_Path(s.App_Dir), Format_Session(s));
    if (!ok)
        dialogs.message(QStringLiteral("Error Saving Session Config File"), MsgButtons::OK, MsgIcon::Critical,
                        QStringLiteral("Save Parameters"));
    return ok;
}

}  // namespace kv
