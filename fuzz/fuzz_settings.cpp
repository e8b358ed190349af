// libFuzzer target: arbitrary bytes as a settings (ini) file and as the session file
// "RA3.CFG", through the same file routines the program uses. Any input must load
// without a crash; loaded values must be ones the program can use, and a key written
// into any file must read back as written.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>

#include "settings/IniSettings.h"
#include "settings/PrivateProfile.h"
#include "settings/SessionFile.h"
#include "state/SessionState.h"
#include "support/StoredValues.h"

namespace {

void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        abort();
    f.write(bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    if (!dir.isValid())
        abort();
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));

    // As the settings file.
    kv::SessionState s;
    s.App_Dir = dir.path();
    s.Ini_File = dir.filePath(QStringLiteral("fuzz.ini"));
    WriteFile(s.Ini_File, bytes);
    kvtest::ReadSettings(s);
    if (s.DataLag_Index < 1 || s.DataLag_Index > 6 || s.BodyMotion_Index < 1 || s.BodyMotion_Index > 3)
        abort();
    if (s.Dial_Color > 0xFFFFFF || s.GainNeedle_Width < 0 || s.GainNeedle_Width > 7)
        abort();
    if (kv::ProfileRead(bytes, "Colors", "Dial_Color", "", kv::Ini_Buffer_Size).size() >= kv::Ini_Buffer_Size)
        abort();

    // Writing one key into it: that key reads back, whatever the file held.
    const QByteArray written = kv::ProfileWrite(bytes, "Format", "ClockType", " 2");
    if (kv::ProfileRead(written, "format", "CLOCKTYPE", "none") != "2")
        abort();

    // As the session file.
    WriteFile(kv::Session_File_Path(s.App_Dir), bytes);
    kv::SessionState c;
    c.App_Dir = dir.path();
    kvtest::LoadConfig(c);
    if (c.Ini_File.isEmpty() || c.Port_Setting < 0 || c.Port_Setting > 20 || !(c.Gain >= 1.0f && c.Gain <= 23.0f))
        abort();
    return 0;
}
