#include "shell/StatusLine.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <functional>

namespace kv {

namespace {

// A label that shortens its text with "…" when it has less room than the text needs,
// and then shows the whole text as its tool tip. With a fitter, the fitter first makes
// the text for the room (the link's text shortens its device path), and only what still
// does not fit is cut.
class ElidedLabel : public QLabel {
public:
    using Fitter = std::function<QString(int room, const QFontMetrics& fm)>;
    ElidedLabel(Qt::TextElideMode mode, QWidget* parent) : QLabel(parent), mode_(mode)
    {
        setMinimumWidth(1);
        setTextFormat(Qt::PlainText);
    }
    void setFitter(Fitter fitter) { fitter_ = std::move(fitter); }
    // The text as it is drawn in the label's room now.
    QString shown() const
    {
        const int room = contentsRect().width();
        const QString fitted = fitter_ ? fitter_(room, fontMetrics()) : text();
        return fontMetrics().elidedText(fitted, mode_, room);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setPen(palette().color(foregroundRole()));
        p.drawText(contentsRect(), static_cast<int>(alignment()), shown());
    }

private:
    Qt::TextElideMode mode_;
    Fitter fitter_;
};

}  // namespace

StatusLine::StatusLine(QWidget* parent)
    : QStatusBar(parent), link_(new ElidedLabel(Qt::ElideRight, this)), note_(new ElidedLabel(Qt::ElideRight, this)),
      session_(new QLabel(this)),
      noteTimer_(new QTimer(this))
{
    setObjectName(QStringLiteral("statusLine"));
    setSizeGripEnabled(false);
    link_->setObjectName(QStringLiteral("lblStatusLink"));
    note_->setObjectName(QStringLiteral("lblStatusNote"));
    session_->setObjectName(QStringLiteral("lblStatusSession"));
    // The link and the note share the room the session text leaves; a text longer than
    // its room is shortened with "…" rather than widening the window (the link's device
    // path first, from its start), and its tool tip shows it whole.
    static_cast<ElidedLabel*>(link_)->setFitter([this](int room, const QFontMetrics& fm) {
        return Link_Status_Text_Fitted(linkStatus_, room, [&fm](const QString& t) { return fm.horizontalAdvance(t); });
    });
    session_->setTextFormat(Qt::PlainText);
    // Two rows, so that each text has the line's whole width even in a large font: the
    // link and the session on the first, the note below them.
    auto* rows = new QWidget(this);
    rows->setObjectName(QStringLiteral("statusRows"));
    auto* grid = new QGridLayout(rows);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setVerticalSpacing(0);
    grid->addWidget(link_, 0, 0);
    grid->addWidget(session_, 0, 1, Qt::AlignRight);
    grid->addWidget(note_, 1, 0, 1, 2);
    grid->setColumnStretch(0, 1);
    for (QLabel* l : {link_, note_, session_})
        l->setMinimumHeight(l->fontMetrics().height() + 1);
    addWidget(rows, 1);
    noteTimer_->setSingleShot(true);
    connect(noteTimer_, &QTimer::timeout, this, [this] { showPersistent(); });
}

void StatusLine::setLink(const LinkStatus& link)
{
    const QString t = Link_Status_Text(link);
    linkStatus_ = link;
    if (link_->text() != t) {
        link_->setText(t);
        link_->setToolTip(t);
    }
}

void StatusLine::setSession(const SessionStatus& session)
{
    const QString t = Session_Status_Text(session);
    if (session_->text() != t)
        session_->setText(t);
}

void StatusLine::setPairPath(const QString& path)
{
    setToolTip(path);
    session_->setToolTip(path);
}

void StatusLine::showNote(const QString& text, int ms)
{
    note_->setText(text);
    note_->setToolTip(text);
    noteTimer_->start(std::max(1, ms));
}

void StatusLine::setPersistentNote(const QString& text)
{
    persistent_ = text;
    if (!noteTimer_->isActive())
        showPersistent();
}

void StatusLine::showPersistent()
{
    note_->setText(persistent_);
    note_->setToolTip(persistent_);
}

QString StatusLine::linkText() const
{
    return link_->text();
}

QString StatusLine::linkShown() const
{
    return static_cast<const ElidedLabel*>(link_)->shown();
}

QString StatusLine::noteText() const
{
    return note_->text();
}

QString StatusLine::sessionText() const
{
    return session_->text();
}

}  // namespace kv
