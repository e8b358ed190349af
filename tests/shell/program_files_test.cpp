// Where the program keeps its files (its own folder or the per-user one, the template
// beside it or in the installed data folder), and the port a command line gives for one
// run, which the session file does not remember.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <unistd.h>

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
