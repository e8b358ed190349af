// Help > User Guide: the guide is found beside the program or in the installed data
// folder, opens in the desktop's browser, falls back to a window of the program's own
// when xdg-open ends saying no browser took it,
// says where it looked when it is missing, and F1 in the window opens it (About has no
// shortcut any more). The guide's own links within the page and its picture resolve.

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QMenuBar>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QtTest>

#include "shell/UserGuide.h"
#include "support/WindowFixture.h"
#include "support/WindowParts.h"

using namespace kv;

namespace {

bool Touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write("<html><title>x</title></html>") > 0;
}

QString SourceDocs()
{
    return QDir(QString::fromLocal8Bit(qgetenv("KV_SOURCE_DIR"))).filePath(QStringLiteral("docs"));
}

// A program folder holding the real guide and its picture, as the build lays them out.
bool CopyGuideTo(const QString& folder)
{
    for (const char* f : {"user-guide.html", "main-window.png"})
        if (!QFile::copy(QDir(SourceDocs()).filePath(QLatin1String(f)), QDir(folder).filePath(QLatin1String(f))))
            return false;
    return true;
}

// A fake "xdg-open" first on PATH while it lives: it notes the path it was given and
// ends with `status` (3 is xdg-open's "no method available").
class FakeXdgOpen {
public:
    explicit FakeXdgOpen(int status) : oldPath_(qgetenv("PATH"))
    {
        const QString script = dir_.filePath(QStringLiteral("xdg-open"));
        QFile f(script);
        if (f.open(QIODevice::WriteOnly))
            f.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '%1'\n%2exit %3\n")
                        .arg(log(), status == 3 ? QStringLiteral("echo 'xdg-open: no method available for opening' >&2\n")
                                                : QString())
                        .arg(status)
                        .toUtf8());
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", QFile::encodeName(dir_.path()) + ':' + oldPath_);
    }
    ~FakeXdgOpen() { qputenv("PATH", oldPath_); }
    QString log() const { return dir_.filePath(QStringLiteral("calls.log")); }
    QStringList calls() const
    {
        QFile f(log());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private:
    QTemporaryDir dir_;
    QByteArray oldPath_;
};

}  // namespace

class UserGuideTest : public QObject {
    Q_OBJECT
private slots:
    void init() { QStandardPaths::setTestModeEnabled(true); }

    void guideFileFound_data()
    {
        QTest::addColumn<QStringList>("present");  // under the scratch root; the program is in bin/
        QTest::addColumn<QString>("expected");     // relative to the root; empty: none
        QTest::newRow("beside the program (a build, an unpacked copy)")
            << QStringList{"bin/user-guide.html"} << "bin/user-guide.html";
        QTest::newRow("installed data folder")
            << QStringList{"share/kelvane3/user-guide.html"} << "share/kelvane3/user-guide.html";
        QTest::newRow("both: the program's own first")
            << QStringList{"bin/user-guide.html", "share/kelvane3/user-guide.html"} << "bin/user-guide.html";
        QTest::newRow("a folder of that name is no guide")
            << QStringList{"bin/user-guide.html/x"} << "";
        QTest::newRow("none") << QStringList{"bin/Kelvane3"} << "";
    }
    void guideFileFound()
    {
        QFETCH(QStringList, present);
        QFETCH(QString, expected);
        QTemporaryDir root;
        for (const QString& f : present)
            QVERIFY(Touch(root.filePath(f)));
        const QString found = User_Guide_File(root.filePath("bin"));
        QCOMPARE(found, expected.isEmpty() ? QString() : root.filePath(expected));
    }

    void missingGuideSaysWhereItLooked()
    {
        QTemporaryDir root;
        ScriptedDialogs dialogs;
        int opened = 0;
        QWidget parent;
        QWidget* window = Open_User_Guide(root.filePath("bin"), dialogs, &parent, [&](const QUrl&, UrlDone done) {
            ++opened;
            done(true);
        });
        QCOMPARE(window, nullptr);
        QCOMPARE(opened, 0);
        QCOMPARE(dialogs.messages.size(), size_t(1));
        const MessageRequest& m = dialogs.messages[0];
        QCOMPARE(m.title, QString("User Guide"));
        QCOMPARE(m.buttons, MsgButtons::OK);
        QVERIFY2(m.text.contains(root.filePath("bin/user-guide.html")), qPrintable(m.text));
        QVERIFY2(m.text.contains(root.filePath("share/kelvane3/user-guide.html")), qPrintable(m.text));
        QVERIFY(parent.findChildren<QDialog*>().isEmpty());
    }

    void browserTakesTheGuide()
    {
        QTemporaryDir bin;
        QVERIFY(CopyGuideTo(bin.path()));
        ScriptedDialogs dialogs;
        QList<QUrl> urls;
        QWidget parent;
        QWidget* window = Open_User_Guide(bin.path(), dialogs, &parent, [&](const QUrl& u, UrlDone done) {
            urls << u;
            done(true);
        });
        QCOMPARE(window, nullptr);
        QCOMPARE(urls, QList<QUrl>{QUrl::fromLocalFile(bin.filePath("user-guide.html"))});
        QVERIFY(dialogs.messages.empty());
        QVERIFY(parent.findChildren<QDialog*>().isEmpty());
    }

    // No browser took it: the guide shows in one window of its own, picture and all.
    void withoutBrowserTheGuideShowsInAWindow()
    {
        QTemporaryDir bin;
        QVERIFY(CopyGuideTo(bin.path()));
        ScriptedDialogs dialogs;
        QWidget parent;
        auto refuse = [](const QUrl&, UrlDone done) { done(false); };
        QWidget* window = Open_User_Guide(bin.path(), dialogs, &parent, refuse);
        QVERIFY(window);
        QVERIFY(window->isVisible());
        QCOMPARE(window->windowTitle(), QString("Kelvane 3 User Guide"));
        auto* browser = window->findChild<QTextBrowser*>();
        QVERIFY(browser);
        QCOMPARE(browser->documentTitle(), QString("Kelvane 3 User Guide"));
        QVERIFY(browser->toPlainText().contains("Trying it without the instrument"));
        const QVariant picture = browser->loadResource(QTextDocument::ImageResource, QUrl("main-window.png"));
        QVERIFY2(picture.isValid() && !picture.toByteArray().isEmpty(), "the guide's picture does not load");
        QVERIFY(dialogs.messages.empty());
        // Asked again: the same window comes forward, no second one.
        QCOMPARE(Open_User_Guide(bin.path(), dialogs, &parent, refuse), window);
        QCOMPARE(parent.findChildren<QDialog*>().size(), qsizetype(1));
    }

    // Every link within the page has its target, and every picture sits beside the guide.
    void guideLinksAndPicturesResolve()
    {
        QFile f(QDir(SourceDocs()).filePath("user-guide.html"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString html = QString::fromUtf8(f.readAll());
        QSet<QString> ids;
        for (const auto& m : QRegularExpression(QStringLiteral("(?:id|name)=\"([^\"]+)\"")).globalMatch(html))
            ids << m.captured(1);
        int links = 0;
        for (const auto& m : QRegularExpression(QStringLiteral("href=\"#([^\"]+)\"")).globalMatch(html)) {
            QVERIFY2(ids.contains(m.captured(1)), qPrintable("no target for #" + m.captured(1)));
            ++links;
        }
        QVERIFY(links >= 5);
        int pictures = 0;
        for (const auto& m : QRegularExpression(QStringLiteral("<img src=\"([^\"]+)\"")).globalMatch(html)) {
            QVERIFY2(QFileInfo(QDir(SourceDocs()).filePath(m.captured(1))).isFile(), qPrintable(m.captured(1)));
            ++pictures;
        }
        QVERIFY(pictures >= 1);
    }

    // The desktop's opener decides by xdg-open's exit status, not by its start: a fake
    // xdg-open on PATH that takes the file (0), has no method available (3), or fails
    // otherwise. The guide window shows when, and only when, nothing took it, and only
    // once xdg-open has ended.
    void desktopOpenerTakesTheExitStatus_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("windowShown");
        QTest::newRow("a browser took it") << 0 << false;
        QTest::newRow("no method available") << 3 << true;
        QTest::newRow("the action failed") << 4 << true;
    }
    void desktopOpenerTakesTheExitStatus()
    {
        QFETCH(int, status);
        QFETCH(bool, windowShown);
        QTemporaryDir bin;
        QVERIFY(CopyGuideTo(bin.path()));
        FakeXdgOpen fake(status);
        ScriptedDialogs dialogs;
        QWidget parent;
        // Answered later, from the event loop: nothing shows while xdg-open runs.
        QCOMPARE(Open_User_Guide(bin.path(), dialogs, &parent), nullptr);
        QVERIFY(parent.findChildren<QDialog*>().isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(fake.calls(), QStringList{bin.filePath("user-guide.html")}, 10000);
        if (windowShown) {
            QTRY_VERIFY_WITH_TIMEOUT(parent.findChild<QDialog*>("frmUserGuide"), 10000);
            QVERIFY(parent.findChild<QDialog*>("frmUserGuide")->isVisible());
            QVERIFY(parent.findChild<QTextBrowser*>("txtUserGuide")->toPlainText().contains("Trying it without the instrument"));
        } else {
            QTest::qWait(500);  // xdg-open has ended; a window would show by now
            QVERIFY(parent.findChildren<QDialog*>().isEmpty());
        }
        QVERIFY(dialogs.messages.empty());
    }

    // The window as a user meets it: F1 hands the guide beside the program to the
    // desktop (xdg-open), and shows the program's own guide window where no browser
    // takes it; About opens from its menu item only.
    void f1OpensTheGuide_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("with a browser") << 0;
        QTest::newRow("without a browser") << 3;
    }
    void f1OpensTheGuide()
    {
        QFETCH(int, status);
        const QString guide = User_Guide_File(QCoreApplication::applicationDirPath());
        QVERIFY2(!guide.isEmpty(), "the build puts no user-guide.html beside the program");
        FakeXdgOpen fake(status);
        kvtest::WindowFixture f;
        f.w->Form_Load();
        f.w->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.w.get()));
        f.w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.w.get()));

        QCOMPARE(kvtest::Child<QAction>(*f.w, "mnuHelpHelp")->text(), QString("&User Guide"));
        QVERIFY(kvtest::Child<QAction>(*f.w, "mnuHelpHelp")->isVisible() && kvtest::Child<QAction>(*f.w, "mnuHelpHelp")->isEnabled());
        QCOMPARE(kvtest::Child<QAction>(*f.w, "mnuHelpHelp")->parent(), kvtest::Child<QMenu>(*f.w, "mnuHelp"));
        QVERIFY(f.w->menuBar()->actions().contains(kvtest::Child<QMenu>(*f.w, "mnuHelp")->menuAction()));
        QCOMPARE(kvtest::Child<QAction>(*f.w, "mnuHelpHelp")->shortcut(), QKeySequence(Qt::Key_F1));
        QVERIFY(kvtest::Child<QAction>(*f.w, "mnuhelpAbout")->shortcut().isEmpty());

        // A modal window (About, a message) would be noted and closed.
        QString modal;
        QTimer closer;
        closer.setInterval(20);
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (QWidget* m = QApplication::activeModalWidget()) {
                modal += QString::fromLatin1(m->metaObject()->className());
                m->close();
            }
        });
        closer.start();
        QTest::keyClick(f.w.get(), Qt::Key_F1);
        QTRY_COMPARE_WITH_TIMEOUT(fake.calls(), QStringList{guide}, 10000);
        if (status == 0) {
            QTest::qWait(500);
            QVERIFY(!f.w->findChild<QDialog*>("frmUserGuide"));
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(f.w->findChild<QDialog*>("frmUserGuide"), 10000);
            QDialog* window = f.w->findChild<QDialog*>("frmUserGuide");
            QVERIFY(window->isVisible());
            QCOMPARE(window->windowTitle(), QString("Kelvane 3 User Guide"));
            // Pressed again in the main window: the window comes forward once xdg-open has
            // said no again, and no second one opens.
            f.w->activateWindow();
            QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(f.w.get()));
            QTest::keyClick(f.w.get(), Qt::Key_F1);
            QTRY_COMPARE_WITH_TIMEOUT(fake.calls().size(), qsizetype(2), 10000);
            QTest::qWait(300);
            QCOMPARE(f.w->findChildren<QDialog*>("frmUserGuide").size(), qsizetype(1));
        }
        QCOMPARE(modal, QString());
        QVERIFY(f.dialogs.messages.empty());
    }
};

QTEST_MAIN(UserGuideTest)
#include "user_guide_test.moc"
