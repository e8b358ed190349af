#pragma once
// Dialogs for the steps that run when a termination signal ends the program: nobody is
// there to answer a box after a logout or a closed terminal, so a message is written to
// standard error (and handed to `note`, the status line while the window still shows)
// and answered as its default button would be. Files are never chosen.

#include <functional>

#include "platform/Dialogs.h"

namespace kv {

class ReportedDialogs : public Dialogs {
public:
    explicit ReportedDialogs(std::function<void(const QString&)> note = {}) : note_(std::move(note)) {}
    MsgResult message(const MessageRequest& request) override;
    std::optional<QString> chooseFile(const FileRequest&) override { return std::nullopt; }
    std::optional<VbColor> chooseColour(VbColor) override { return std::nullopt; }
    using Dialogs::message;

    // Every message reported so far, one line each.
    const QStringList& reported() const { return reported_; }

private:
    std::function<void(const QString&)> note_;
    QStringList reported_;
};

}  // namespace kv
