#pragma once
// The status line along the bottom of the main window, in two rows: the link (port,
// device, instrument, readings per second, or why no readings come) and, at the right,
// the session (recording time and readings, playing position, an unsaved take); below
// them a note.
//
// Notes are for other parts of the program to tell the user something that is not a
// state of the link or the session:
//   showNote(text, ms)     shows `text` for `ms` milliseconds (a transient note), then
//                          the persistent note again, if any;
//   setPersistentNote(t)   a note that stays until replaced or cleared with an empty
//                          text (for instance "no sound device: recordings will have
//                          silent sound");
// A transient note never removes the persistent one; both leave the link and session
// texts alone. A link text or note too long for its room is shortened with "…" and shown
// whole as that label's tool tip; the link's text shortens its device path from the
// start ("Connected: Comm1 (…/kelvane3-sim) · 50 readings/s") before anything else. The tool tip of the rest of the line (the session
// text) is the full path of the loaded or saved pair (setPairPath).

#include <QStatusBar>

#include "shell/StatusTexts.h"

class QLabel;
class QTimer;

namespace kv {

class StatusLine : public QStatusBar {
    Q_OBJECT
public:
    explicit StatusLine(QWidget* parent = nullptr);

    void setLink(const LinkStatus& link);
    void setSession(const SessionStatus& session);
    // Full path of the pair loaded or saved last (without extension, or one of its
    // files); empty when none.
    void setPairPath(const QString& path);

    void showNote(const QString& text, int ms);
    void setPersistentNote(const QString& text);

    QString linkText() const;
    // The link's text as drawn in its room now (the device path shortened to fit).
    QString linkShown() const;
    QString noteText() const;
    QString sessionText() const;

    QLabel* linkLabel() const { return link_; }
    QLabel* noteLabel() const { return note_; }
    QLabel* sessionLabel() const { return session_; }

private:
    void showPersistent();

    QLabel* link_;
    QLabel* note_;
    QLabel* session_;
    QTimer* noteTimer_;
    QString persistent_;
    LinkStatus linkStatus_;
};

}  // namespace kv
