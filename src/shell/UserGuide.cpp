#include "shell/UserGuide.h"
#include "shell/WindowPlace.h"

#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <memory>
#include <QScreen>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "platform/AccessibleWindows.h"
#include "platform/Dialogs.h"
#include "shell/ProgramFiles.h"

namespace kv {

namespace {
const char* const kGuideName = "user-guide.html";
const char* const kGuideWindowName = "frmUserGuide";
// How long the desktop's opener may take to say whether it found a browser; one that
// runs longer is a browser holding it open.
constexpr int kOpenerPatienceMs = 20000;

QStringList Guide_Places(const QString& programDir)
{
    return {QDir(programDir).filePath(QLatin1String(kGuideName)),
            QDir(Installed_Data_Dir(programDir)).filePath(QLatin1String(kGuideName))};
}

// The guide in a window of the program's own: its links within the page and to the
// picture beside it work; links elsewhere go to the browser.
QWidget* Show_Guide_Window(const QString& file, QWidget* parent)
{
    if (parent) {
        if (auto* open = parent->findChild<QDialog*>(QLatin1String(kGuideWindowName))) {
            open->show();
            open->raise();
            open->activateWindow();
            return open;
        }
    }
    auto* window = new QDialog(parent);
    window->setObjectName(QLatin1String(kGuideWindowName));
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(QStringLiteral("Kelvane 3 User Guide"));
    auto* browser = new QTextBrowser(window);
    browser->setObjectName(QStringLiteral("txtUserGuide"));
    browser->setOpenExternalLinks(true);
    browser->setSource(QUrl::fromLocalFile(file));
    Name_Scroll_Area(browser, QStringLiteral("User Guide"), QStringLiteral("The program's User Guide"));
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser);
    // Wide enough for the guide's picture and a line of text, within the screen.
    const QFontMetrics fm = window->fontMetrics();
    QSize size(qMax(75 * fm.horizontalAdvance(QLatin1Char('M')), 760), 45 * fm.height());
    if (const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size() * 0.9);
    PlaceWindow(window, parent, size, QString(), QString());
    window->show();
    return window;
}
}  // namespace

QString User_Guide_File(const QString& programDir)
{
    for (const QString& place : Guide_Places(programDir))
        if (QFileInfo(place).isFile())
            return place;
    return {};
}

QWidget* Open_User_Guide(const QString& programDir, Dialogs& dialogs, QWidget* parent, const UrlOpener& open)
{
    const QString file = User_Guide_File(programDir);
    if (file.isEmpty()) {
        dialogs.message(QStringLiteral("The User Guide is not installed. It was looked for as:\n%1")
                            .arg(Guide_Places(programDir).join(QLatin1Char('\n'))),
                        MsgButtons::OK, MsgIcon::Exclamation, QStringLiteral("User Guide"));
        return nullptr;
    }
    const QUrl url = QUrl::fromLocalFile(file);
    // Whether this call has returned, and the window shown before it did: an answer that
    // comes later (from the event loop) shows the window then, unless its parent has gone.
    struct Answer {
        bool returned = false;
        QWidget* shown = nullptr;
    };
    const auto answer = std::make_shared<Answer>();
    const QPointer<QWidget> owner(parent);
    const bool hadParent = parent != nullptr;
    (open ? open : Desktop_Url_Opener())(url, [answer, owner, hadParent, file](bool taken) {
        if (taken || (hadParent && !owner))
            return;
        QWidget* window = Show_Guide_Window(file, owner);
        if (!answer->returned)
            answer->shown = window;
    });
    answer->returned = true;
    return answer->shown;
}

UrlOpener Desktop_Url_Opener()
{
    return [](const QUrl& url, UrlDone done) {
        const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
        if (opener.isEmpty()) {
            done(QDesktopServices::openUrl(url));
            return;
        }
        auto* process = new QProcess(QCoreApplication::instance());
        process->setProgram(opener);
        process->setArguments({url.isLocalFile() ? url.toLocalFile() : url.toString()});
        process->setStandardOutputFile(QProcess::nullDevice());
        process->setStandardErrorFile(QProcess::nullDevice());
        // One answer only: from its end, its failure to start, or the time it took.
        auto answer = std::make_shared<UrlDone>(std::move(done));
        auto give = [answer](bool taken) {
            if (!*answer)
                return;
            const UrlDone d = std::move(*answer);
            *answer = nullptr;
            d(taken);
        };
        QObject::connect(process, &QProcess::finished, process, [process, give](int code, QProcess::ExitStatus status) {
            give(status == QProcess::NormalExit && code == 0);
            process->deleteLater();
        });
        QObject::connect(process, &QProcess::errorOccurred, process, [process, give](QProcess::ProcessError e) {
            if (e != QProcess::FailedToStart)
                return;
            give(false);
            process->deleteLater();
        });
        QTimer::singleShot(kOpenerPatienceMs, process, [give] { give(true); });
        process->start();
    };
}

}  // namespace kv
