// A saved pair replaced by Save As survives a kill at any moment: a child process puts a
// new pair in the place of an old one and kills itself (SIGKILL) at one step of it; the
// program, started on its folder afterwards, finds the old pair or the new pair whole,
// never one file of each, and no hidden file is left beside the pair or in its folder.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include "e2e/link_sim.h"
#include "recording/PairReplace.h"

using namespace kv;

namespace {

const QByteArray kOldWav = "old sound";
const QByteArray kOldKvd = "old readings";
const QByteArray kNewWav = QByteArray("new sound, longer than the old one ").repeated(40);
const QByteArray kNewKvd = QByteArray("new readings ").repeated(40);

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The child's whole life: the replace, killed by itself at step `killAt` (0: never;
// -1: while the new sound is half written).
[[noreturn]] void ReplaceAndDie(const QString& programFolder, const QString& wav, const QString& kvd, int killAt)
{
    PairReplace replace(programFolder, {wav, kvd});
    replace.afterStep = [killAt](int step) {
        if (step == killAt)
            raise(SIGKILL);
    };
    QString why, failed;
    if (!replace.begin(why))
        _exit(2);
    if (!WriteFile(replace.temps()[0], kNewWav.left(killAt == -1 ? kNewWav.size() / 2 : kNewWav.size())))
        _exit(3);
    if (killAt == -1)
        raise(SIGKILL);
    if (!WriteFile(replace.temps()[1], kNewKvd))
        _exit(3);
    _exit(replace.commit(failed, why) ? 0 : 4);
}

}  // namespace

class SaveKillE2ETest : public QObject {
    Q_OBJECT
private slots:
    void killedSaveLeavesOneWholePair_data();
    void killedSaveLeavesOneWholePair();
};

void SaveKillE2ETest::killedSaveLeavesOneWholePair_data()
{
    QTest::addColumn<int>("killAt");
    QTest::addColumn<bool>("oldPairThere");
    QTest::addColumn<bool>("expectNew");
    // Over an existing pair the steps are: 1 journal "writing", 2 hidden files made,
    // 3 journal "replacing", 4/5 old sound/data moved aside, 6/7 new sound/data in
    // place, 8/9 the old ones removed.
    QTest::newRow("journal written") << 1 << true << false;
    QTest::newRow("hidden files made") << 2 << true << false;
    QTest::newRow("new sound half written") << -1 << true << false;
    QTest::newRow("new files whole") << 3 << true << true;
    QTest::newRow("old sound aside") << 4 << true << true;
    QTest::newRow("old data aside") << 5 << true << true;
    QTest::newRow("new sound in place") << 6 << true << true;
    QTest::newRow("new data in place") << 7 << true << true;
    QTest::newRow("old sound removed") << 8 << true << true;
    QTest::newRow("not killed") << 0 << true << true;
    // A new name: 3 journal "replacing", 4/5 the new files in place.
    QTest::newRow("new name, new files whole") << 3 << false << true;
    QTest::newRow("new name, new sound in place") << 4 << false << true;
    QTest::newRow("new name, hidden files made") << 2 << false << false;
}

void SaveKillE2ETest::killedSaveLeavesOneWholePair()
{
    QFETCH(int, killAt);
    QFETCH(bool, oldPairThere);
    QFETCH(bool, expectNew);
    QTemporaryDir dir;
    const QString program = dir.filePath("program");
    const QString pairs = dir.filePath("pairs");
    QVERIFY(QDir().mkpath(program) && QDir().mkpath(pairs));
    QVERIFY(kvtest::PrepareProgramFolder(program, 0));
    QVERIFY(QFile::copy(QDir(kvtest::BinDir()).filePath("Kelvane3"), QDir(program).filePath("Kelvane3")));
    const QString wav = QDir(pairs).filePath("session 1.wav");
    const QString kvd = QDir(pairs).filePath("session 1.kvd");
    if (oldPairThere)
        QVERIFY(WriteFile(wav, kOldWav) && WriteFile(kvd, kOldKvd));

    const pid_t pid = fork();
    QVERIFY(pid >= 0);
    if (pid == 0)
        ReplaceAndDie(program, wav, kvd, killAt);
    int status = 0;
    QCOMPARE(waitpid(pid, &status, 0), pid);
    if (killAt == 0)
        QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 0, qPrintable(QString::number(status)));
    else
        QVERIFY2(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL, qPrintable(QString::number(status)));

    // The program started on its folder finishes what the journal says.
    const bool journalLeft = QFile::exists(ReplaceJournalPath(program));
    QCOMPARE(journalLeft, killAt != 0);
    if (journalLeft) {
        QProcess real;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        real.setProcessEnvironment(env);
        real.setProgram(QDir(program).filePath("Kelvane3"));
        real.setArguments({"--demo"});
        real.start();
        QVERIFY(real.waitForStarted(5000));
        const QString said = kvtest::WaitForLine(real, "Kelvane 3: A save that was cut off", 30000);
        real.kill();
        real.waitForFinished(5000);
        QVERIFY(!said.isEmpty());
        QVERIFY2(said.contains(expectNew ? "completed" : "undone"), qPrintable(said));
        QVERIFY2(said.contains("session 1.wav"), qPrintable(said));
    }

    if (expectNew) {
        QCOMPARE(ReadFile(wav), kNewWav);
        QCOMPARE(ReadFile(kvd), kNewKvd);
    } else if (oldPairThere) {
        QCOMPARE(ReadFile(wav), kOldWav);
        QCOMPARE(ReadFile(kvd), kOldKvd);
    } else {
        QVERIFY(!QFile::exists(wav) && !QFile::exists(kvd));
    }
    const QStringList pairFolder = QDir(pairs).entryList(QDir::Files | QDir::Hidden);
    QStringList expected;
    if (expectNew || oldPairThere)
        expected = QStringList{"session 1.kvd", "session 1.wav"};
    QCOMPARE(pairFolder, expected);
    QVERIFY(!QFile::exists(ReplaceJournalPath(program)));
    const QStringList hidden = QDir(program).entryList({".*kvsave*", "save-journal*"}, QDir::Files | QDir::Hidden);
    QCOMPARE(hidden, QStringList());
}

QTEST_GUILESS_MAIN(SaveKillE2ETest)
#include "save_kill_e2e_test.moc"
