// The settings file: the exact bytes written, what reading makes of bad values, and the
// File menu's Load Settings and Save Settings As.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "platform/Dialogs.h"
#include "settings/FileExists.h"
#include "settings/IniSettings.h"
#include "settings/PrivateProfile.h"
#include "settings/SettingsMenu.h"
#include "state/SessionState.h"
#include "settings/expected_ini.h"
#include "support/StoredValues.h"

using namespace kv;

namespace {

// On a failed open it returns "<missing>", so a comparison with expected bytes fails visibly
// instead of matching an empty array.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// QVERIFY in this helper records a failure and returns from the helper only; the calling test goes
// on.
void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

}  // namespace

// Tests the settings file as read and written through SessionState, plus Load Settings and Save
// Settings As driven by scripted dialogs.
class IniSettingsTest : public QObject {
    Q_OBJECT
private slots:
    // A default SessionState written to a new file must give exactly Default_Ini_Bytes, CRLF ends
    // and "= " spacing included.
    void freshFileBytes()
    {
        QTemporaryDir tmp;
        SessionState s;
        s.Ini_File = tmp.filePath("ra3.ini");
        QVERIFY(Write_Settings(s));
        QCOMPARE(ReadAll(s.Ini_File), Default_Ini_Bytes);
        // Writing again over the same file changes nothing.
        QVERIFY(Write_Settings(s));
        QCOMPARE(ReadAll(s.Ini_File), Default_Ini_Bytes);
    }

    // Values unlike the defaults, including a width of 0 and a negative index, must survive a
    // write and a fresh read.
    void roundTripOfChangedValues()
    {
        QTemporaryDir tmp;
        SessionState s;
        s.Ini_File = tmp.filePath("ra3.ini");
        // 0x123456 is 1193046 in decimal, the text the check below looks for; colours are written
        // in decimal.
        s.Dial_Color = 0x123456;
        s.Back_Color = 0xFFFFFF;
        s.GainNeedle_Width = 0;
        s.BaseNeedle_Width = 7;
        s.ClockType = 2;
        s.GraphEnable = 0;
        s.DataLag_Index = 6;
        s.BodyMotion_Index = 3;
        s.BM_Timeout_Index = -4;
        QVERIFY(Write_Settings(s));
        const QByteArray bytes = ReadAll(s.Ini_File);
        QVERIFY(bytes.contains("\r\nDial_Color= 1193046\r\n"));
        QVERIFY(bytes.contains("\r\nBM_Timeout_Index=-4\r\n"));  // the minus takes the space's place

        // A fresh state with only the file path set, so every compared value must come from the
        // file.
        SessionState back;
        back.Ini_File = s.Ini_File;
        kvtest::ReadSettings(back);
        QCOMPARE(back.Dial_Color, s.Dial_Color);
        QCOMPARE(back.Back_Color, s.Back_Color);
        QCOMPARE(back.GainNeedle_Width, s.GainNeedle_Width);
        QCOMPARE(back.BaseNeedle_Width, s.BaseNeedle_Width);
        QCOMPARE(back.ClockType, s.ClockType);
        QCOMPARE(back.GraphEnable, s.GraphEnable);
        QCOMPARE(back.DataLag_Index, s.DataLag_Index);
        QCOMPARE(back.BodyMotion_Index, s.BodyMotion_Index);
        QCOMPARE(back.BM_Timeout_Index, s.BM_Timeout_Index);
    }

    // One value in the file; the state starts from values unlike the defaults so that a
    // default is seen to be set, not left.
    void badValues_data()
    {
        // One key per row: its section, the raw text after "=", and the number the matching field
        // must hold after reading.
        QTest::addColumn<QByteArray>("section");
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<qlonglong>("expected");
        // The row's value is written right after "=" with no blank added, so a missing leading
        // space or a plus sign is tested as is; both still read as 255.
        QTest::newRow("colour without leading space") << QByteArray("Colors") << QByteArray("Dial_Color") << QByteArray("255") << 255LL;
        QTest::newRow("colour with plus sign") << QByteArray("Colors") << QByteArray("Dial_Color") << QByteArray(" +255") << 255LL;
        // Empty, text, decimal and trailing-text values fall back to the Dial_Color default
        // 12632256, not to the 0x111111 preset.
        QTest::newRow("colour empty") << QByteArray("Colors") << QByteArray("Dial_Color") << QByteArray("") << 12632256LL;
        QTest::newRow("colour text") << QByteArray("Colors") << QByteArray("Dial_Color") << QByteArray(" red") << 12632256LL;
        QTest::newRow("colour decimal") << QByteArray("Colors") << QByteArray("Dial_Color") << QByteArray(" 1.5") << 12632256LL;
        QTest::newRow("colour trailing text") << QByteArray("Colors") << QByteArray("Dial_Color") << QByteArray(" 12abc") << 12632256LL;
        QTest::newRow("colour negative") << QByteArray("Colors") << QByteArray("Back_Color") << QByteArray("-1") << 8421504LL;
        // 16777216 is 2^24, one more than the largest 24-bit colour, so it falls back to the
        // Back_Color default 8421504, like -1 and the value beyond 32 bits.
        QTest::newRow("colour above 24 bits") << QByteArray("Colors") << QByteArray("Back_Color") << QByteArray(" 16777216") << 8421504LL;
        QTest::newRow("colour beyond 32 bits") << QByteArray("Colors") << QByteArray("Back_Color") << QByteArray(" 99999999999") << 8421504LL;
        // The quotes are stripped on reading, leaving " 255", which converts.
        QTest::newRow("colour quoted") << QByteArray("Colors") << QByteArray("Bm_Color") << QByteArray("\" 255\"") << 255LL;
        QTest::newRow("width 7") << QByteArray("Format") << QByteArray("GainNeedle_Width") << QByteArray(" 7") << 7LL;
        // Widths are checked against a set of allowed values: 7 is kept, while 2 and 8 give the
        // defaults 5 and 3; 65539 gives the default rather than wrapping to 3.
        QTest::newRow("width 2 is no menu item") << QByteArray("Format") << QByteArray("GainNeedle_Width") << QByteArray(" 2") << 5LL;
        QTest::newRow("width 8 is no menu item") << QByteArray("Format") << QByteArray("BaseNeedle_Width") << QByteArray(" 8") << 3LL;
        QTest::newRow("width beyond 16 bits") << QByteArray("Format") << QByteArray("BaseNeedle_Width") << QByteArray(" 65539") << 3LL;
        // ClockType keeps any 16-bit signed value, including 3 and -32768, while 32768, one past
        // the top of that range, gives the default 1.
        QTest::newRow("clock 3 kept (no clock)") << QByteArray("Format") << QByteArray("ClockType") << QByteArray(" 3") << 3LL;
        QTest::newRow("clock beyond 16 bits") << QByteArray("Format") << QByteArray("ClockType") << QByteArray(" 32768") << 1LL;
        QTest::newRow("clock lowest 16-bit") << QByteArray("Format") << QByteArray("ClockType") << QByteArray("-32768") << -32768LL;
        // A non-numeric GraphEnable gives its default 1.
        QTest::newRow("graph text") << QByteArray("Settings") << QByteArray("GraphEnable") << QByteArray(" yes") << 1LL;
        QTest::newRow("lag 6") << QByteArray("Settings") << QByteArray("DataLag_Index") << QByteArray(" 6") << 6LL;
        // DataLag_Index accepts 6 but not 0 or 7, which give the default 2.
        QTest::newRow("lag 0 outside menu") << QByteArray("Settings") << QByteArray("DataLag_Index") << QByteArray(" 0") << 2LL;
        QTest::newRow("lag 7 outside menu") << QByteArray("Settings") << QByteArray("DataLag_Index") << QByteArray(" 7") << 2LL;
        // BodyMotion_Index accepts 3; 4 and -1 give the default 2.
        QTest::newRow("body motion 3") << QByteArray("Settings") << QByteArray("BodyMotion_Index") << QByteArray(" 3") << 3LL;
        QTest::newRow("body motion 4 outside menu") << QByteArray("Settings") << QByteArray("BodyMotion_Index") << QByteArray(" 4") << 2LL;
        QTest::newRow("body motion -1 outside menu") << QByteArray("Settings") << QByteArray("BodyMotion_Index") << QByteArray("-1") << 2LL;
        // BM_Timeout_Index is stored as read, with no range check, so 99 stays 99.
        QTest::newRow("timeout kept as read") << QByteArray("Settings") << QByteArray("BM_Timeout_Index") << QByteArray(" 99") << 99LL;
        // 254 characters survive the read (the blank after "=" is dropped first): 253
        // zeros and "7" read as 7; one more digit is cut off before the conversion.
        QTest::newRow("long value within the cut") << QByteArray("Settings") << QByteArray("BM_Timeout_Index")
                                                   << QByteArray(" ") + QByteArray(253, '0') + "7" << 7LL;
        // 255 characters after the blank; the cut keeps 254, so the trailing 9 is dropped and the
        // value reads as 7, not 79.
        QTest::newRow("long value cut before conversion") << QByteArray("Settings") << QByteArray("BM_Timeout_Index")
                                                          << QByteArray(" ") + QByteArray(253, '0') + "79" << 7LL;
    }
    // Writes a one-line file, presets every field away from its default, reads, then compares only
    // the field the row names.
    void badValues()
    {
        QFETCH(QByteArray, section);
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, value);
        QFETCH(qlonglong, expected);
        QTemporaryDir tmp;
        SessionState s;
        s.Ini_File = tmp.filePath("bad.ini");
        // No blank follows "=" here, so a row's own leading blank stands for the one the settings
        // writer puts there.
        WriteAll(s.Ini_File, "[" + section + "]\r\n" + key + "=" + value + "\r\n");
        // 0x111111 and the other presets differ from every default and expected value, so a
        // default in the result proves reading set it.
        s.Dial_Color = s.Back_Color = s.Bm_Color = 0x111111;
        s.GainNeedle_Width = s.BaseNeedle_Width = 1;
        s.ClockType = 0;
        s.GraphEnable = 0;
        s.DataLag_Index = s.BodyMotion_Index = 1;
        s.BM_Timeout_Index = 1;
        kvtest::ReadSettings(s);
        // Maps key names to fields, widened to qlonglong, so one comparison serves every row
        // whatever the field's type.
        const QMap<QByteArray, qlonglong> got{
            {"Dial_Color", qlonglong(s.Dial_Color)},       {"Back_Color", qlonglong(s.Back_Color)},
            {"Bm_Color", qlonglong(s.Bm_Color)},           {"GainNeedle_Width", s.GainNeedle_Width},
            {"BaseNeedle_Width", s.BaseNeedle_Width},      {"ClockType", s.ClockType},
            {"GraphEnable", s.GraphEnable},                {"DataLag_Index", s.DataLag_Index},
            {"BodyMotion_Index", s.BodyMotion_Index},      {"BM_Timeout_Index", s.BM_Timeout_Index}};
        QCOMPARE(got.value(key), expected);
    }

    // Loading a file that lacks some keys gives defaults for them, not the values the state held
    // before.
    void loadSettingsWithMissingKeysRevertsToDefaults()
    {
        QTemporaryDir tmp;
        const QString partial = tmp.filePath("partial.ini");
        WriteAll(partial, "[Colors]\r\nDial_Color= 255\r\n[Settings]\r\nDataLag_Index= 5\r\n");
        SessionState s;
        s.Ini_File = tmp.filePath("ra3.ini");
        // Presets that differ both from the defaults and from the loaded file.
        s.Back_Color = 0x010203;
        s.Dial_Color = 0x040506;
        s.GainNeedle_Width = 1;
        s.ClockType = 2;
        s.DataLag_Index = 3;
        s.BodyMotion_Index = 1;
        // fileAnswers supplies the path the file dialog answers with; files records each dialog
        // request, checked below.
        ScriptedDialogs dialogs;
        dialogs.fileAnswers.push_back(partial);
        // The result is tested and dereferenced below; it is empty when the dialog is cancelled.
        const auto stored = Load_Settings_Chosen(s, s, dialogs);
        QVERIFY(stored);

        QCOMPARE(dialogs.files.size(), size_t(1));
        QCOMPARE(dialogs.files[0].save, false);
        // The filter is given as "description|pattern".
        QCOMPARE(dialogs.files[0].filter, QString("ini file (*.ini)|*.ini"));
        // The open dialog starts at the current settings file.
        QCOMPARE(dialogs.files[0].startName, tmp.filePath("ra3.ini"));
        // The loaded file becomes the current settings file.
        QCOMPARE(s.Ini_File, partial);
        QCOMPARE(stored->Dial_Color, VbColor(255));
        QCOMPARE(stored->DataLag_Index, int16_t(5));
        // Back_Color is absent from the file, so its default replaces 0x010203.
        QCOMPARE(stored->Back_Color, Defaults::Back_Color);
        QCOMPARE(stored->GainNeedle_Width, Defaults::GainNeedle_Width);
        QCOMPARE(stored->ClockType, Defaults::ClockType);
        QCOMPARE(stored->BodyMotion_Index, Defaults::BodyMotion_Index);
    }

    // With no scripted answer the dialog is cancelled: the call returns empty and neither the path
    // nor any value changes.
    void loadSettingsCancelledChangesNothing()
    {
        QTemporaryDir tmp;
        SessionState s;
        s.Ini_File = tmp.filePath("ra3.ini");
        s.Back_Color = 0x010203;
        ScriptedDialogs dialogs;  // answers cancel
        QVERIFY(!Load_Settings_Chosen(s, s, dialogs));
        QCOMPARE(dialogs.files.size(), size_t(1));
        QCOMPARE(s.Ini_File, tmp.filePath("ra3.ini"));
        QCOMPARE(s.Back_Color, VbColor(0x010203));
    }

    // Save As onto another program's ini replaces the whole file with the default bytes, dropping
    // its comment, foreign key and foreign section.
    void saveSettingsAsReplacesForeignFile()
    {
        QTemporaryDir tmp;
        const QString target = tmp.filePath("shared.ini");
        // A comment, a foreign key inside [Colors] and a whole foreign section, none of which may
        // be left after the save.
        WriteAll(target, "; another program's file\r\n[Colors]\r\nDial_Color= 1\r\nForeign=1\r\n[Window]\r\nTop=10\r\n");
        SessionState s;
        s.Ini_File = tmp.filePath("ra3.ini");
        ScriptedDialogs dialogs;
        dialogs.fileAnswers.push_back(target);
        QVERIFY(Save_Settings_Chosen(s, s, dialogs));
        QCOMPARE(dialogs.files.size(), size_t(1));
        QCOMPARE(dialogs.files[0].save, true);
        // Saving over an existing name asks for an overwrite prompt.
        QCOMPARE(dialogs.files[0].overwritePrompt, true);
        QCOMPARE(dialogs.files[0].filter, QString("ini file (*.ini)|*.ini"));
        QCOMPARE(s.Ini_File, target);
        // File_Exists is set once the chosen file has been written.
        QVERIFY(s.File_Exists);
        QCOMPARE(ReadAll(target), Default_Ini_Bytes);
        // Only the chosen file is written; the previous settings path is never created.
        QVERIFY(!QFile::exists(tmp.filePath("ra3.ini")));
    }

    void saveSettingsAsCancelledOrUndeletableChangesNothing()
    {
        QTemporaryDir tmp;
        SessionState s;
        s.Ini_File = tmp.filePath("ra3.ini");
        ScriptedDialogs dialogs;
        QVERIFY(!Save_Settings_Chosen(s, s, dialogs));  // cancel
        QCOMPARE(s.Ini_File, tmp.filePath("ra3.ini"));
        // The cancel wrote nothing anywhere: the temporary folder is still empty.
        QCOMPARE(QDir(tmp.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size(), 0);

        // A non-empty folder under the chosen name cannot be deleted.
        QVERIFY(QDir(tmp.path()).mkpath("taken.ini/inner"));
        // A folder with content under the chosen name cannot be removed, so the save fails and the
        // old path is kept.
        dialogs.fileAnswers.push_back(tmp.filePath("taken.ini"));
        QVERIFY(!Save_Settings_Chosen(s, s, dialogs));
        QCOMPARE(s.Ini_File, tmp.filePath("ra3.ini"));
        // The folder and its content are left in place.
        QVERIFY(QFileInfo(tmp.filePath("taken.ini/inner")).isDir());
    }

    // Names checked in a folder holding a.ini and a folder "sub".
    void fileExists_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("exists");
        QTest::newRow("file") << "a.ini" << true;
        QTest::newRow("folder") << "sub" << true;
        QTest::newRow("missing") << "b.ini" << false;
        // Wildcards are matched against the folder: "*.ini" and "?.ini" both match a.ini, while
        // "*.kvd" matches nothing.
        QTest::newRow("wildcard match") << "*.ini" << true;
        QTest::newRow("wildcard no match") << "*.kvd" << false;
        QTest::newRow("question mark") << "?.ini" << true;
        QTest::newRow("empty") << "" << false;
    }
    // File_Exists starts opposite to the expected result, so the check must set it either way.
    void fileExists()
    {
        QFETCH(QString, name);
        QFETCH(bool, exists);
        QTemporaryDir tmp;
        WriteAll(tmp.filePath("a.ini"), "x");
        QVERIFY(QDir(tmp.path()).mkdir("sub"));
        SessionState s;
        s.File_Exists = !exists;
        // An empty name is passed as an empty string, because joining it to the folder would name
        // the folder itself, which exists.
        Check_File_Exists(s, name.isEmpty() ? QString() : tmp.filePath(name));
        QCOMPARE(s.File_Exists, exists);
    }
};

// No widgets are needed, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(IniSettingsTest)
#include "ini_settings_test.moc"
