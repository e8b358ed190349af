// Where the program keeps its files (its own folder or the per-user one, the template
// beside it or in the installed data folder), and the port a command line gives for one
// run, which the session file does not remember.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <unistd.h>

#include "settings/IniSettings.h"
#include "settings/SessionFile.h"
#include "shell/ProgramFiles.h"
#include "state/SessionState.h"
#include "support/StoredValues.h"

using namespace kv;

namespace {

bool Touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write("x") == 1;
}

}  // namespace

class ProgramFilesTest : public QObject {
    Q_OBJECT
private slots:
    void locate_data()
    {
        QTest::addColumn<QStringList>("present");  // files made under the scratch root
        QTest::addColumn<bool>("readOnlyBin");
        QTest::addColumn<QString>("folder");        // expected, relative to the root
        QTest::addColumn<QString>("templateFile");
        QTest::addColumn<bool>("perUser");
        QTest::newRow("build folder: everything beside the program")
            << QStringList{"bin/Kelvane3", "bin/22KHz_sample.wav"} << false << "bin" << "bin/22KHz_sample.wav" << false;
        QTest::newRow("installed: per-user folder, installed template")
            << QStringList{"usr/bin/Kelvane3", "usr/share/kelvane3/22KHz_sample.wav"} << false << "user/Kelvane 3"
            << "usr/share/kelvane3/22KHz_sample.wav" << true;
        QTest::newRow("installed with a writable session file beside it stays there")
            << QStringList{"usr/bin/Kelvane3", "usr/bin/RA3.CFG", "usr/share/kelvane3/22KHz_sample.wav"} << false
            << "usr/bin" << "usr/share/kelvane3/22KHz_sample.wav" << false;
        QTest::newRow("read-only folder of its own: per-user folder, template beside")
            << QStringList{"opt/Kelvane3", "opt/22KHz_sample.wav"} << true << "user/Kelvane 3"
            << "opt/22KHz_sample.wav" << true;
        QTest::newRow("no template anywhere: own folder, template named beside")
            << QStringList{"bin/Kelvane3"} << false << "bin" << "bin/22KHz_sample.wav" << false;
    }

    void locate()
    {
        QFETCH(QStringList, present);
        QFETCH(bool, readOnlyBin);
        QFETCH(QString, folder);
        QFETCH(QString, templateFile);
        QFETCH(bool, perUser);
        if (readOnlyBin && geteuid() == 0)
            QSKIP("root writes into read-only folders");
        QTemporaryDir root;
        for (const QString& p : present)
            QVERIFY(Touch(root.filePath(p)));
        const QString programDir = QFileInfo(root.filePath(present.first())).path();
        if (readOnlyBin)
            QVERIFY(QFile::setPermissions(programDir, QFile::ReadOwner | QFile::ExeOwner));
        const ProgramFiles f = Locate_Program_Files(programDir, root.filePath("user/Kelvane 3"));
        if (readOnlyBin)
            QFile::setPermissions(programDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(QDir(root.path()).relativeFilePath(f.folder), folder);
        QCOMPARE(QDir(root.path()).relativeFilePath(f.templateFile), templateFile);
        QCOMPARE(f.perUser, perUser);
        QCOMPARE(QFileInfo(f.folder).isDir(), true);
        // Nothing is written into the program's folder by the choice.
        QCOMPARE(QDir(programDir).entryList(QDir::Files).size(),
                 int(std::count_if(present.begin(), present.end(), [&](const QString& p) {
                     return QFileInfo(root.filePath(p)).path() == programDir;
                 })));
    }

    // An administrator's settings beside the program, in a folder the user cannot write:
    // the per-user folder starts with copies of them, and the program then reads the
    // administrator's values there and can write its own. (Run as an ordinary user: the
    // test is also registered under with_small_disk.sh --no-root, which drops root.)
    void provisionedSettingsAreStartingValues_data()
    {
        QTest::addColumn<QString>("cfgIni");       // Ini_File in the provisioned RA3.CFG; "" = no RA3.CFG
        QTest::addColumn<bool>("iniBeside");       // a provisioned ra3.ini beside the program
        QTest::addColumn<bool>("userHasFiles");    // the per-user folder has its own files already
        QTest::addColumn<QString>("expectIni");    // Ini_File the program then uses ("<user>", "<elsewhere>")
        QTest::newRow("both, the session file naming the settings beside it")
            << "<own>/ra3.ini" << true << false << "<user>";
        QTest::newRow("both, the settings file named without a folder") << "ra3.ini" << true << false << "<user>";
        QTest::newRow("only the settings file") << "" << true << false << "<user>";
        QTest::newRow("the session file naming settings elsewhere")
            << "<elsewhere>" << false << false << "<elsewhere>";
        QTest::newRow("the user's own files are kept") << "<own>/ra3.ini" << true << true << "<user>";
    }
    void provisionedSettingsAreStartingValues()
    {
        QFETCH(QString, cfgIni);
        QFETCH(bool, iniBeside);
        QFETCH(bool, userHasFiles);
        QFETCH(QString, expectIni);
        if (geteuid() == 0)
            QSKIP("root writes into read-only folders (the --no-root run covers this)");
        QTemporaryDir root;
        const QString own = root.filePath("opt/kelvane3"), user = root.filePath("home/.local/Kelvane 3");
        const QString elsewhere = root.filePath("etc/kelvane.ini");
        QVERIFY(Touch(own + "/Kelvane3") && Touch(own + "/22KHz_sample.wav") && QDir().mkpath(root.filePath("etc")));
        // The administrator's values: gain 7, port 4, the remote sensor, a red dial.
        SessionState admin;
        kvtest::SetSessionDefaults(admin);
        admin.App_Dir = own;
        admin.Ini_File = QString(cfgIni).replace("<own>", own).replace("<elsewhere>", elsewhere);
        admin.Port_Setting = 4;
        admin.Sensor_Remote = true;
        admin.Gain = 7;
        admin.Dial_Color = 0x0000FF;
        QVERIFY(Write_Settings_New(admin, elsewhere));
        if (iniBeside)
            QVERIFY(Write_Settings_New(admin, own + "/ra3.ini"));
        if (!cfgIni.isEmpty()) {
            QFile cfg(Session_File_Path(own));
            QVERIFY(cfg.open(QIODevice::WriteOnly) && cfg.write(Format_Session(admin)) > 0);
        }
        SessionState mine = admin;
        mine.Ini_File = user + "/ra3.ini";
        mine.Gain = 12;
        mine.Dial_Color = 0x00FF00;
        if (userHasFiles) {
            QVERIFY(QDir().mkpath(user));
            QVERIFY(Write_Settings_New(mine, mine.Ini_File));
            QFile cfg(Session_File_Path(user));
            QVERIFY(cfg.open(QIODevice::WriteOnly) && cfg.write(Format_Session(mine)) > 0);
        }
        const QStringList beside = QDir(own).entryList(QDir::Files);
        for (const QString& f : beside)
            QVERIFY(QFile::setPermissions(own + "/" + f, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        QVERIFY(QFile::setPermissions(own, QFile::ReadOwner | QFile::ExeOwner));

        const ProgramFiles f = Locate_Program_Files(own, user);
        QFile::setPermissions(own, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(f.perUser);
        QCOMPARE(f.folder, user);
        QCOMPARE(QDir(own).entryList(QDir::Files), beside);  // nothing written beside the program

        // What start-up then reads: the administrator's values, or the user's own.
        bool ok = false;
        const StoredSession stored = Load_Config(f.folder, &ok);
        const SessionState& want = userHasFiles ? mine : admin;
        if (cfgIni.isEmpty()) {
            QVERIFY(!ok);  // no session file provisioned: its defaults, the settings beside
            QCOMPARE(stored.iniFile, user + "/ra3.ini");
        } else {
            QVERIFY(ok);
            QCOMPARE(stored.iniFile, expectIni == "<user>" ? user + "/ra3.ini" : elsewhere);
            QCOMPARE(stored.port, want.Port_Setting);
            QCOMPARE(stored.sensorRemote, want.Sensor_Remote);
            QCOMPARE(stored.gain, want.Gain);
        }
        SessionState s;
        s.Ini_File = stored.iniFile;
        QCOMPARE(Read_Settings(s).Dial_Color, want.Dial_Color);
        // The user's settings file is the user's to write.
        if (expectIni == "<user>") {
            QVERIFY(QFileInfo(stored.iniFile).isWritable());
            s.Dial_Color = 0x123456;
            QVERIFY(Write_Settings(s));
            QCOMPARE(Read_Settings(s).Dial_Color, s.Dial_Color);
        }
        QCOMPARE(f.provisioned.size(), userHasFiles ? 0 : int(!cfgIni.isEmpty()) + int(iniBeside));
    }

    void rememberedPort_data()
    {
        QTest::addColumn<int>("remembered");  // in the session file at start
        QTest::addColumn<int>("once");        // from the command line; -1 = none
        QTest::addColumn<int>("atExit");      // Port_Setting when the program ends
        QTest::addColumn<int>("saved");
        QTest::newRow("no command line port") << 3 << -1 << 4 << 4;
        QTest::newRow("--port kept for the run only") << 3 << 5 << 5 << 3;
        QTest::newRow("--demo kept for the run only") << 3 << 0 << 0 << 3;
        QTest::newRow("a port chosen during the run is remembered") << 3 << 5 << 7 << 7;
        QTest::newRow("demo run that found the instrument remembers it") << 0 << 0 << 2 << 2;
    }

    void rememberedPort()
    {
        QFETCH(int, remembered);
        QFETCH(int, once);
        QFETCH(int, atExit);
        QFETCH(int, saved);
        SessionState s;
        s.App_Dir = QStringLiteral("/opt/kelvane");
        s.Ini_File = QStringLiteral("/opt/kelvane/ra3.ini");
        s.Port_Once = int16_t(once);
        s.Port_Remembered = int16_t(remembered);
        s.Port_Setting = int16_t(atExit);
        SessionState back;
        back.App_Dir = s.App_Dir;
        QVERIFY(kvtest::ParseSession(Format_Session(s), back));
        QCOMPARE(int(back.Port_Setting), saved);
    }
};

QTEST_GUILESS_MAIN(ProgramFilesTest)
#include "program_files_test.moc"
