#pragma once
// Dialogs: message boxes, file open/save and the colour picker. The program talks to
// the Dialogs interface only; QtDialogs shows real dialogs, ScriptedDialogs answers
// from a queue and records what was shown (for tests).

#include <QString>
#include <QStringList>
#include <deque>
#include <optional>
#include <vector>

#include "platform/Colour.h"

class QWidget;

namespace kv {

enum class MsgIcon { None, Critical, Question, Exclamation, Information };
enum class MsgButtons { OK, OKCancel, RetryCancel, SaveDiscard, SaveDiscardCancel };
// SaveDiscard answers Save or Discard, or Cancel when the box was closed unanswered;
// SaveDiscardCancel answers Save, Discard or Cancel (closing the box is Cancel).
enum class MsgResult { OK, Cancel, Retry, Save, Discard };

struct MessageRequest {
    QString text;
    MsgButtons buttons = MsgButtons::OK;
    MsgIcon icon = MsgIcon::None;
    QString title;
    bool cancelIsDefault = false;  // the second button is the default
    // A line of detail shown below the text (the reason behind it, what to do about it).
    QString detail = {};
};

// A one-line text asked for, with a caption saying what to type.
struct TextRequest {
    QString title;
    QString label;
    QString initial;
};

// A few one-line texts asked for in one dialog, each with its caption; a field marked
// `folder` has a button that picks a folder into it.
struct FieldRequest {
    QString label;
    QString initial;
    bool folder = false;
};
struct FieldsRequest {
    QString title;
    QString text;  // what the dialog is for, above the fields
    std::vector<FieldRequest> fields;
};

struct FileRequest {
    bool save = false;
    QString title;
    QString filter;     // classic form: "WAV file (*.wav*)|*.wav"
    QString startName;  // file name the dialog starts with
    bool overwritePrompt = false;
};

// A serial device or pseudo-terminal to be chosen: a file dialog starting in a folder
// of devices, whose name field takes any path typed.
struct DeviceRequest {
    QString title;
    QString startFolder = QStringLiteral("/dev");
};

class Dialogs {
public:
    virtual ~Dialogs() = default;
    virtual MsgResult message(const MessageRequest& request) = 0;
    // The chosen path, or nothing when the user cancelled.
    virtual std::optional<QString> chooseFile(const FileRequest& request) = 0;
    // Which of the request's filters (0 = the first) was chosen with the last path.
    int lastFilter() const { return lastFilter_; }
    // The chosen colour, or nothing when the user cancelled.
    virtual std::optional<VbColor> chooseColour(VbColor initial) = 0;
    // The text typed, or nothing when the user cancelled (or nobody can answer).
    virtual std::optional<QString> askText(const TextRequest&) { return std::nullopt; }
    // The fields' texts in the request's order, or nothing when the user cancelled.
    virtual std::optional<QStringList> askFields(const FieldsRequest&) { return std::nullopt; }
    // The device path chosen or typed, or nothing when the user cancelled (or nobody
    // can answer).
    virtual std::optional<QString> chooseDevice(const DeviceRequest&) { return std::nullopt; }

    // Convenience for the common message box forms.
    MsgResult message(const QString& text, MsgButtons buttons, MsgIcon icon, const QString& title,
                      bool cancelIsDefault = false)
    {
        return message(MessageRequest{text, buttons, icon, title, cancelIsDefault});
    }

protected:
    int lastFilter_ = 0;
};

// Converts the classic "Description|*.ext|..." filter into Qt's form "Description (*.ext);;...".
QString QtFilterFromClassic(const QString& classic);

class QtDialogs : public Dialogs {
public:
    explicit QtDialogs(QWidget* parent = nullptr) : parent_(parent) {}
    void setParent(QWidget* parent) { parent_ = parent; }
    MsgResult message(const MessageRequest& request) override;
    std::optional<QString> chooseFile(const FileRequest& request) override;
    std::optional<VbColor> chooseColour(VbColor initial) override;
    std::optional<QString> askText(const TextRequest& request) override;
    std::optional<QStringList> askFields(const FieldsRequest& request) override;
    std::optional<QString> chooseDevice(const DeviceRequest& request) override;

private:
    QWidget* parent_;
    QString lastFolder_;
};

// Answers from queues; an empty queue answers the default (OK / cancel / cancel).
class ScriptedDialogs : public Dialogs {
public:
    MsgResult message(const MessageRequest& request) override;
    std::optional<QString> chooseFile(const FileRequest& request) override;
    std::optional<VbColor> chooseColour(VbColor initial) override;
    std::optional<QString> askText(const TextRequest& request) override;
    std::optional<QStringList> askFields(const FieldsRequest& request) override;
    std::optional<QString> chooseDevice(const DeviceRequest& request) override;

    std::deque<MsgResult> messageAnswers;
    std::deque<std::optional<QStringList>> fieldsAnswers;  // an empty queue cancels
    std::vector<FieldsRequest> fieldsAsked;
    std::deque<std::optional<QString>> deviceAnswers;
    std::vector<DeviceRequest> devices;  // every device dialog shown
    std::deque<std::optional<QString>> textAnswers;
    std::vector<TextRequest> texts;  // every text asked for
    std::deque<std::optional<QString>> fileAnswers;
    std::deque<int> filterAnswers;  // the filter chosen with each file answered; 0 when empty
    std::deque<std::optional<VbColor>> colourAnswers;

    std::vector<MessageRequest> messages;  // every message shown, in order
    std::vector<FileRequest> files;        // every file dialog shown
    int colourRequests = 0;
};

}  // namespace kv
