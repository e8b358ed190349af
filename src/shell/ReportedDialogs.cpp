#include "shell/ReportedDialogs.h"

#include <cstdio>

namespace kv {

MsgResult ReportedDialogs::message(const MessageRequest& request)
{
    // One line: the box's title, then its text with its line breaks as spaces.
    QString text = request.text.simplified();
    if (!request.detail.isEmpty())
        text += QLatin1Char(' ') + request.detail.simplified();
    const QString line =
        QStringLiteral("Kelvane3: ") + (request.title.isEmpty() ? text : request.title + QStringLiteral(": ") + text);
    reported_ << line;
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
    if (note_)
        note_(line);
    // The answer the box's default button gives.
    switch (request.buttons) {
    case MsgButtons::OK:
        return MsgResult::OK;
    case MsgButtons::OKCancel:
        return request.cancelIsDefault ? MsgResult::Cancel : MsgResult::OK;
    case MsgButtons::RetryCancel:
        return MsgResult::Cancel;  // nobody is there to retry
    case MsgButtons::SaveDiscard:
    case MsgButtons::SaveDiscardCancel:
        return MsgResult::Cancel;
    }
    return MsgResult::OK;
}

}  // namespace kv
