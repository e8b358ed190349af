#include "overview/OverviewWindow.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "overview/OverviewWidget.h"
#include "overview/SessionExport.h"
#include "overview/SessionSummary.h"
#include "platform/Dialogs.h"

namespace kv {

namespace {
constexpr int kRefreshMs = 50;  // cursor and state follow at 20 per second
}

OverviewWindow::OverviewWindow(OverviewHooks hooks, Dialogs& dialogs, QWidget* parent)
    : QWidget(parent, Qt::Window), hooks_(std::move(hooks)), dialogs_(dialogs)
{
    setObjectName(QStringLiteral("frmOverview"));
    setWindowTitle(QStringLiteral("Session Overview"));
    resize(kWantedSize);

    picOverview = new OverviewWidget(this);
    picOverview->setObjectName(QStringLiteral("picOverview"));
    hscOverview = new QScrollBar(Qt::Horizontal, this);
    hscOverview->setObjectName(QStringLiteral("hscOverview"));
    cmdWholeSession = new QPushButton(QStringLiteral("&Whole Session"), this);
    cmdWholeSession->setObjectName(QStringLiteral("cmdWholeSession"));
    cmdSavePicture = new QPushButton(QStringLiteral("Save &Picture\u2026"), this);
    cmdSavePicture->setObjectName(QStringLiteral("cmdSavePicture"));
    lblOverviewNote = new QLabel(this);
    lblOverviewNote->setObjectName(QStringLiteral("lblOverviewNote"));
    lblSummary = new QLabel(this);
    lblSummary->setObjectName(QStringLiteral("lblSummary"));
    lblSummary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* hint = new QLabel(QStringLiteral("Click to seek, wheel to zoom"), this);
    hint->setEnabled(false);
    // The texts give way before the window leaves a small screen: they are cut, the
    // buttons stay whole.
    for (QLabel* l : {lblOverviewNote, lblSummary, hint}) {
        l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        l->setMinimumWidth(0);
    }

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(lblOverviewNote, 1);
    buttons->addWidget(hint);
    buttons->addWidget(cmdWholeSession);
    buttons->addWidget(cmdSavePicture);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(picOverview, 1);
    layout->addWidget(hscOverview);
    layout->addWidget(lblSummary);
    layout->addLayout(buttons);

    picOverview->seekRequested = [this](int64_t ms) {
        if (hooks_.seek)
            hooks_.seek(ms);
        Refresh();
    };
    picOverview->viewChanged = [this] { followView(); };
    connect(hscOverview, &QScrollBar::valueChanged, this, [this](int v) { picOverview->scrollTo(v); });
    connect(cmdWholeSession, &QPushButton::clicked, this, [this] { picOverview->showWholeSession(); });
    connect(cmdSavePicture, &QPushButton::clicked, this, [this] { cmdSavePicture_Click(); });

    timer_ = new QTimer(this);
    timer_->setInterval(kRefreshMs);
    connect(timer_, &QTimer::timeout, this, [this] { Refresh(); });
    followView();
}

void OverviewWindow::showEvent(QShowEvent*)
{
    Refresh();
    timer_->start();
}

void OverviewWindow::hideEvent(QHideEvent*)
{
    timer_->stop();
    emit hidden();
}

void OverviewWindow::followView()
{
    const QSignalBlocker block(hscOverview);
    hscOverview->setRange(0, picOverview->scrollRange());
    hscOverview->setPageStep(std::max(1, picOverview->plotRect().width()));
    hscOverview->setSingleStep(std::max(1, picOverview->plotRect().width() / 20));
    hscOverview->setValue(picOverview->view().firstColumn);
}

void OverviewWindow::Refresh()
{
    const QString path = hooks_.sessionFile ? hooks_.sessionFile() : QString();
    const QFileInfo info(path);
    // The file shown is read again when it is another one or it changed (a new take).
    const bool recording = hooks_.recording && hooks_.recording();
    const QString key = path.isEmpty() ? (recording ? QStringLiteral("recording") : QString())
                                       : path + QLatin1Char('|') + QString::number(info.size()) + QLatin1Char('|')
                                             + QString::number(info.lastModified().toMSecsSinceEpoch());
    if (key != shownKey_) {
        shownKey_ = key;
        reload(path);
    }
    picOverview->setState(hooks_.stateText ? hooks_.stateText() : QString());
    picOverview->setCursorMs(hooks_.soundPosition && !path.isEmpty() ? hooks_.soundPosition() : -1);
}

void OverviewWindow::reload(const QString& path)
{
    SessionSeries s;
    QString note;
    bool loaded = false;
    if (path.isEmpty()) {
        note = hooks_.recording && hooks_.recording()
                   ? QStringLiteral("Recording: the take shows here once it is stopped.")
                   : QStringLiteral("No session: load a pair, or record a take and stop it.");
    } else {
        QString error;
        if (!LoadSeries(path, s, error))
            note = error;
        else
            note = LoadNotice(path, s);
        loaded = error.isEmpty();
    }
    QString name = hooks_.sessionName ? hooks_.sessionName() : QString();
    if (name.isEmpty())
        name = QFileInfo(path).completeBaseName();
    const QString title = path.isEmpty() ? QString() : SessionTitle(name, s);
    lblSummary->setText(loaded ? SummaryText(s.summary) : QString());
    picOverview->setSeries(std::move(s), title, path.isEmpty() ? note : QStringLiteral("No readings in this session"));
    lblOverviewNote->setText(note);
    cmdSavePicture->setEnabled(!path.isEmpty());
}

void OverviewWindow::cmdSavePicture_Click()
{
    FileRequest req;
    req.save = true;
    req.title = QStringLiteral("Save Picture");
    req.filter = QStringLiteral("PNG picture (*.png)|*.png");
    req.startName = QStringLiteral("overview.png");
    req.overwritePrompt = true;
    const std::optional<QString> chosen = dialogs_.chooseFile(req);
    if (!chosen || chosen->isEmpty())
        return;
    QString target = *chosen;
    if (!target.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive))
        target += QStringLiteral(".png");
    const QImage img = picOverview->picture(devicePixelRatioF());
    QSaveFile f(target);
    if (!f.open(QIODevice::WriteOnly) || !img.save(&f, "PNG") || !f.commit())
        dialogs_.message(QStringLiteral("The picture could not be saved: ") + f.errorString(), MsgButtons::OK,
                         MsgIcon::Exclamation, QStringLiteral("Save Picture"));
}

void OverviewWindow::setMarkers(std::vector<SessionMarker> markers) {
    markers_ = std::move(markers);
    update();
}

void OverviewWindow::setDetails(SessionDetails details) {
    details_ = std::move(details);
    update();
}

}  // namespace kv
