#include "shell/StatusLine.h"

#include <QLabel>
#include <QTimer>

namespace kv {

StatusLine::StatusLine(QWidget* parent)
    : QStatusBar(parent), link_(new QLabel(this)), note_(new QLabel(this)), session_(new QLabel(this)),
      noteTimer_(new QTimer(this))
{
    setObjectName(QStringLiteral("statusLine"));
    setSizeGripEnabled(false);
    link_->setObjectName(QStringLiteral("lblStatusLink"));
    note_->setObjectName(QStringLiteral("lblStatusNote"));
    session_->setObjectName(QStringLiteral("lblStatusSession"));
    // The link text takes what room there is; a long device path is cut at the right
    // rather than widening the window.
    link_->setMinimumWidth(1);
    note_->setMinimumWidth(1);
    link_->setTextFormat(Qt::PlainText);
    note_->setTextFormat(Qt::PlainText);
    session_->setTextFormat(Qt::PlainText);
    addWidget(link_, 3);
    addWidget(note_, 2);
    addPermanentWidget(session_);
    noteTimer_->setSingleShot(true);
    connect(noteTimer_, &QTimer::timeout, this, [this] { showPersistent(); });
}

void StatusLine::setLink(const LinkStatus& link)
{
    const QString t = Link_Status_Text(link);
    if (link_->text() != t)
        link_->setText(t);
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
    link_->setToolTip(path);
    note_->setToolTip(path);
    session_->setToolTip(path);
}

void StatusLine::showNote(const QString& text, int ms)
{
    note_->setText(text);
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
}

QString StatusLine::linkText() const
{
    return link_->text();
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
