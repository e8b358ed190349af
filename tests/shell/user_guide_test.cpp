// Help > User Guide: the guide is found beside the program or in the installed data
// folder, opens in the desktop's browser, falls back to a window of the program's own,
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

}  // namespace

// Takes the URLs the desktop is asked to open (QDesktopServices hands them here).
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls << url; }
};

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
        QWidget* window = Open_User_Guide(root.filePath("bin"), dialogs, &parent, [&](const QUrl&) {
            ++opened;
            return true;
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
        QWidget* window = Open_User_Guide(bin.path(), dialogs, &parent, [&](const QUrl& u) {
            urls << u;
            return true;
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
        auto refuse = [](const QUrl&) { return false; };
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

    // The window as a user meets it: F1 hands the guide beside the program to the
    // desktop; About opens from its menu item only.
    void f1OpensTheGuide()
    {
        const QString guide = User_Guide_File(QCoreApplication::applicationDirPath());
        QVERIFY2(!guide.isEmpty(), "the build puts no user-guide.html beside the program");
        UrlCatcher catcher;
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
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
        QCoreApplication::processEvents();
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));

        QCOMPARE(catcher.urls, QList<QUrl>{QUrl::fromLocalFile(guide)});
        QCOMPARE(modal, QString());
        QVERIFY(f.dialogs.messages.empty());
    }
};

QTEST_MAIN(UserGuideTest)
#include "user_guide_test.moc"
