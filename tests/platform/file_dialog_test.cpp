// The program's file dialog, driven as a user drives it: a name typed into the dialog's
// own file name field and the dialog's accept button. A name with double quotes is the
// file's name as typed (Qt's dialog alone would keep only what stands inside the
// quotes); a name that exists is only replaced after the user agrees.

#include <QtTest>
#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <functional>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
#include <memory>

#include "platform/Dialogs.h"

using namespace kv;

namespace {

// Runs `step` on each modal window as it opens, while the returned timer lives.
std::unique_ptr<QTimer> WhenModal(std::function<void(QWidget*)> step)
{
    auto poll = std::make_unique<QTimer>();
    QObject::connect(poll.get(), &QTimer::timeout, poll.get(), [step, last = QPointer<QWidget>()]() mutable {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || w == last)
            return;
        last = w;
        step(w);
    });
    poll->start(50);
    return poll;
}

// Types `name` into the file dialog's name field and accepts the dialog.
void TypeAndAccept(QWidget* w, const QString& name)
{
    auto* dialog = qobject_cast<QFileDialog*>(w);
    QVERIFY(dialog);
    auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QVERIFY(edit);
    edit->setText(name);
    QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
}

void Touch(const QString& path)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("x");
}

}  // namespace

class FileDialogTest : public QObject {
    Q_OBJECT

private slots:
    void typedNamesAreTakenAsTheyStand_data()
    {
        QTest::addColumn<bool>("save");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("exists");
        QTest::newRow("save, quotes, spaces, non-ASCII") << true << QStringLiteral("Sitzung \u00FC 1 \"quoted\"") << false;
        QTest::newRow("save, quotes at both ends") << true << QStringLiteral("\"Take A\"") << false;
        QTest::newRow("save, plain name") << true << QStringLiteral("Take 2 \u00E9t\u00E9") << false;
        QTest::newRow("save over a quoted name, agreed") << true << QStringLiteral("Old \"one\".wav") << true;
        QTest::newRow("open, quoted name") << false << QStringLiteral("Take \"B\".wav") << true;
        QTest::newRow("open, plain name") << false << QStringLiteral("Take C.wav") << true;
    }

    void typedNamesAreTakenAsTheyStand()
    {
        QFETCH(bool, save);
        QFETCH(QString, typed);
        QFETCH(bool, exists);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(typed);
        if (exists)
            Touch(path);
        QtDialogs dialogs;
        FileRequest r;
        r.save = save;
        r.overwritePrompt = true;
        r.filter = QStringLiteral("WAV file (*.wav*)|*.wav");
        r.startName = dir.filePath(QStringLiteral("start.wav"));
        int prompts = 0;
        const auto driver = WhenModal([&](QWidget* w) {
            if (auto* box = qobject_cast<QMessageBox*>(w)) {
                ++prompts;
                box->button(QMessageBox::Yes)->click();
                return;
            }
            TypeAndAccept(w, typed);
        });
        const std::optional<QString> chosen = dialogs.chooseFile(r);
        QVERIFY(chosen);
        QCOMPARE(QDir::fromNativeSeparators(*chosen), path);
        QCOMPARE(prompts, save && exists ? 1 : 0);
    }

    // Declining to replace a file keeps the dialog open; cancelling it then chooses nothing.
    void decliningToReplaceChoosesNothing()
    {
        QTemporaryDir dir;
        const QString typed = QStringLiteral("Kept \"take\".wav");
        Touch(dir.filePath(typed));
        QtDialogs dialogs;
        FileRequest r;
        r.save = true;
        r.overwritePrompt = true;
        r.startName = dir.filePath(QStringLiteral("start.wav"));
        int prompts = 0;
        QPointer<QWidget> fileDialog;
        const auto driver = WhenModal([&](QWidget* w) {
            if (auto* box = qobject_cast<QMessageBox*>(w)) {
                ++prompts;
                box->button(QMessageBox::No)->click();
                // Back in the file dialog, the user gives up.
                QTimer::singleShot(200, fileDialog, [&fileDialog] { qobject_cast<QDialog*>(fileDialog)->reject(); });
                return;
            }
            if (!fileDialog) {
                fileDialog = w;
                TypeAndAccept(w, typed);
            }
        });
        QVERIFY(!dialogs.chooseFile(r));
        QCOMPARE(prompts, 1);
        QFile kept(dir.filePath(typed));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("x"));
    }

    // The device dialog: Qt's own file dialog starting in /dev, its name field taking a
    // typed path as it stands (a link to a pseudo-terminal stays the link, as the
    // simulator's does); cancelled, it chooses nothing.
    void deviceDialogTakesATypedPath()
    {
        const int master = posix_openpt(O_RDWR | O_NOCTTY);
        QVERIFY(master >= 0);
        QVERIFY(grantpt(master) == 0 && unlockpt(master) == 0);
        QTemporaryDir dir;
        const QString link = dir.filePath(QStringLiteral("kelvane3 sim"));
        QVERIFY(QFile::link(QString::fromLocal8Bit(ptsname(master)), link));
        QtDialogs dialogs;
        QString startedIn, label;
        bool native = true;
        auto driver = WhenModal([&](QWidget* w) {
            auto* dialog = qobject_cast<QFileDialog*>(w);
            QVERIFY(dialog);
            startedIn = dialog->directory().absolutePath();
            label = dialog->labelText(QFileDialog::FileName);
            native = !dialog->testOption(QFileDialog::DontUseNativeDialog);
            TypeAndAccept(w, link);
        });
        const std::optional<QString> chosen = dialogs.chooseDevice(DeviceRequest{QStringLiteral("Device")});
        driver.reset();
        ::close(master);
        QCOMPARE(startedIn, QStringLiteral("/dev"));
        QCOMPARE(label, QStringLiteral("&Device:"));
        QVERIFY(!native);
        QVERIFY(chosen);
        QCOMPARE(*chosen, link);

        const auto canceller = WhenModal([](QWidget* w) { QMetaObject::invokeMethod(w, "reject", Qt::QueuedConnection); });
        QVERIFY(!dialogs.chooseDevice(DeviceRequest{QStringLiteral("Device")}));
    }
};

QTEST_MAIN(FileDialogTest)
#include "file_dialog_test.moc"
