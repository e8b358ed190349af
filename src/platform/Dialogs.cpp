/*
 * Shows the Dialogs requests with Qt widgets, or answers them from queues for tests. QtDialogs
 * runs each dialog modally over parent_, turning the request's enums into Qt buttons and icons and
 * Qt's answer back into a MsgResult. chooseFile also keeps the last folder and the index of the
 * filter picked, which lastFilter() reports. ScriptedDialogs records every request in order and
 * takes the next queued answer; with nothing queued, a plain OK box answers OK and everything else
 * answers cancel.
 */
#include "platform/Dialogs.h"

#include <QColorDialog>
#include <algorithm>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QFileInfo>
#include <QUrl>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include "platform/LiteralFileDialog.h"

namespace kv {

// Takes the parts two at a time as description and patterns, and drops a last part with no
// partner. The description is cut at its first '(' and each ';' between patterns becomes a space,
// so "WAV file (*.wav*)|*.wav;*.wv" gives "WAV file (*.wav *.wv)". An empty string gives an empty
// filter.
QString QtFilterFromClassic(const QString& classic)
{
    const QStringList parts = classic.split('|');
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(';', ' ');
        out << QStringLiteral("%1 (%2)").arg(parts[i].section('(', 0, 0).trimmed(), patterns);
    }
    return out.join(QStringLiteral(";;"));
}

MsgResult QtDialogs::message(const MessageRequest& r)
{
    QMessageBox box(parent_);
    box.setWindowTitle(r.title);
    box.setText(r.text);
    if (!r.detail.isEmpty())
        box.setInformativeText(r.detail);
    switch (r.icon) {
    case MsgIcon::Critical: box.setIcon(QMessageBox::Critical); break;
    case MsgIcon::Question: box.setIcon(QMessageBox::Question); break;
    case MsgIcon::Exclamation: box.setIcon(QMessageBox::Warning); break;
    case MsgIcon::Information: box.setIcon(QMessageBox::Information); break;
    case MsgIcon::None: break;
    }
    // first is the button that agrees and second the one that declines. The Cancel of
    // SaveDiscardCancel is kept apart as the escape button, so closing the box or clicking it maps
    // to Cancel below.
    QAbstractButton* second = nullptr;
    QAbstractButton* first = nullptr;
    switch (r.buttons) {
    case MsgButtons::OK:
        first = box.addButton(QMessageBox::Ok);
        break;
    case MsgButtons::OKCancel:
        first = box.addButton(QMessageBox::Ok);
        second = box.addButton(QMessageBox::Cancel);
        break;
    case MsgButtons::RetryCancel:
        first = box.addButton(QMessageBox::Retry);
        second = box.addButton(QMessageBox::Cancel);
        break;
    case MsgButtons::SaveDiscard:
        first = box.addButton(QMessageBox::Save);
        second = box.addButton(QMessageBox::Discard);
        break;
    case MsgButtons::SaveDiscardCancel:
        first = box.addButton(QMessageBox::Save);
        second = box.addButton(QMessageBox::Discard);
        box.setEscapeButton(box.addButton(QMessageBox::Cancel));
        break;
    }
    // cancelIsDefault only has an effect when the box has a second button.
    if (r.cancelIsDefault && second)
        box.setDefaultButton(static_cast<QPushButton*>(second));
    else
        box.setDefaultButton(static_cast<QPushButton*>(first));
    box.exec();
    // Any other click, or closing the box without a click, answers Cancel.
    if (r.buttons == MsgButtons::SaveDiscard || r.buttons == MsgButtons::SaveDiscardCancel) {
        if (box.clickedButton() == first)
            return MsgResult::Save;
        return box.clickedButton() == second ? MsgResult::Discard : MsgResult::Cancel;
    }
    // A box with one button answers OK whatever happened. A box with two buttons answers Cancel
    // when it is closed without the first.
    if (box.clickedButton() == first || (!second && box.clickedButton()))
        return r.buttons == MsgButtons::RetryCancel ? MsgResult::Retry : MsgResult::OK;
    return second ? MsgResult::Cancel : MsgResult::OK;
}

std::optional<QString> QtDialogs::chooseFile(const FileRequest& r)
{
    // A relative name is joined to the last folder, so "run.wav" after "/home/u/data" starts at
    // "/home/u/data/run.wav". An empty name starts in the last folder, and an absolute name is
    // used as given.
    QString start = r.startName;
    if (!start.isEmpty() && QFileInfo(start).isRelative() && !lastFolder_.isEmpty())
        start = lastFolder_ + '/' + start;
    else if (start.isEmpty())
        start = lastFolder_;
    const QString filter = QtFilterFromClassic(r.filter);
    LiteralFileDialog dialog(parent_, r.title, start, filter);
    if (r.save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // The confirmation is switched off unless the request asks for it.
        dialog.setOption(QFileDialog::DontConfirmOverwrite, !r.overwritePrompt);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    dialog.exec();
    const QString chosen = dialog.chosenPath();
    // An empty path counts as cancelled, and in that case neither the folder nor the filter is
    // remembered.
    if (chosen.isEmpty())
        return std::nullopt;
    // This is the index of the picked filter in the converted list; a filter not found (-1)
    // becomes 0.
    lastFilter_ = std::max(0, static_cast<int>(filter.split(QStringLiteral(";;")).indexOf(dialog.selectedNameFilter())));
    lastFolder_ = QFileInfo(chosen).absolutePath();
    // The caller gets native separators, while lastFolder_ keeps Qt's own form.
    return QDir::toNativeSeparators(chosen);
}

std::optional<VbColor> QtDialogs::chooseColour(VbColor initial)
{
    // Red is the lowest byte, so 0x0000FF becomes QColor(255, 0, 0), and the result packs back the
    // same way.
    const QColor start(initial & 0xFF, (initial >> 8) & 0xFF, (initial >> 16) & 0xFF);
    const QColor c = QColorDialog::getColor(start, parent_);
    if (!c.isValid())
        return std::nullopt;
    return static_cast<VbColor>(c.red() | (c.green() << 8) | (c.blue() << 16));
}

std::optional<QString> QtDialogs::askText(const TextRequest& r)
{
    bool ok = false;
    const QString text = QInputDialog::getText(parent_, r.title, r.label, QLineEdit::Normal, r.initial, &ok);
    if (!ok)
        return std::nullopt;
    return text;
}

std::optional<QStringList> QtDialogs::askFields(const FieldsRequest& r)
{
    QDialog dialog(parent_);
    dialog.setWindowTitle(r.title);
    // The layout and the widgets added to it belong to the dialog, so they go when the function
    // returns.
    auto* form = new QFormLayout(&dialog);
    if (!r.text.isEmpty()) {
        auto* text = new QLabel(r.text);
        text->setWordWrap(true);
        form->addRow(text);
    }
    // The edits are kept in the request's order, so the answer lists the texts field by field.
    std::vector<QLineEdit*> edits;
    for (const FieldRequest& f : r.fields) {
        auto* edit = new QLineEdit(f.initial);
        edit->setMinimumWidth(f.folder ? 320 : 160);
        edits.push_back(edit);
        if (!f.folder) {
            form->addRow(f.label, edit);
            continue;
        }
        auto* row = new QHBoxLayout;
        row->addWidget(edit, 1);
        auto* browse = new QPushButton(QStringLiteral("&Browse\u2026"));
        row->addWidget(browse);
        // The dialog is captured by reference, which only holds while exec() runs. The caption
        // loses '&' and ':', so "&Folder:" titles the picker "Folder". The picker starts at the
        // edit's current text.
        QObject::connect(browse, &QPushButton::clicked, &dialog, [&dialog, edit, title = f.label] {
            QString t = title;
            t.remove(QLatin1Char('&'));
            const QString chosen = QFileDialog::getExistingDirectory(&dialog, t.remove(QLatin1Char(':')), edit->text());
            if (!chosen.isEmpty())
                edit->setText(QDir::toNativeSeparators(chosen));
        });
        form->addRow(f.label, row);
        // The row is a layout, which cannot take focus, so the label's shortcut is pointed at the
        // edit.
        if (auto* label = qobject_cast<QLabel*>(form->labelForField(row)))
            label->setBuddy(edit);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    QStringList texts;
    for (QLineEdit* e : edits)
        texts << e->text();
    return texts;
}

std::optional<QString> QtDialogs::chooseDevice(const DeviceRequest& r)
{
    // Qt's own dialog (a desktop's may hide device files): devices and links are listed,
    // and whatever is typed in its name field is taken as it stands.
    QFileDialog dialog(parent_, r.title, r.startFolder);
    dialog.setObjectName(QStringLiteral("dlgDevice"));
    // Qt's own dialog is needed for the System filter to list device files. DontResolveSymlinks
    // keeps a link's own path instead of its target.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setOption(QFileDialog::DontResolveSymlinks, true);
    dialog.setFilter(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setLabelText(QFileDialog::FileName, QStringLiteral("&Device:"));
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("&Choose"));
    // Folders that do not exist on this system are left out of the sidebar.
    QList<QUrl> places{QUrl::fromLocalFile(r.startFolder)};
    for (const QString& folder : {QStringLiteral("/dev/serial/by-id"), QDir::homePath()})
        if (QFileInfo(folder).isDir())
            places << QUrl::fromLocalFile(folder);
    dialog.setSidebarUrls(places);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    // The path is returned exactly as the dialog gives it, without separator conversion.
    return dialog.selectedFiles().constFirst();
}

MsgResult ScriptedDialogs::message(const MessageRequest& request)
{
    messages.push_back(request);
    // With no answer queued, only a plain OK box answers OK; every other box answers Cancel.
    if (messageAnswers.empty())
        return request.buttons == MsgButtons::OK ? MsgResult::OK : MsgResult::Cancel;
    const MsgResult answer = messageAnswers.front();
    messageAnswers.pop_front();
    return answer;
}

std::optional<QString> ScriptedDialogs::chooseFile(const FileRequest& request)
{
    files.push_back(request);
    // This is reset on every call, so an empty filterAnswers queue reports filter 0.
    lastFilter_ = 0;
    if (!filterAnswers.empty()) {
        lastFilter_ = filterAnswers.front();
        filterAnswers.pop_front();
    }
    if (fileAnswers.empty())
        return std::nullopt;
    auto answer = fileAnswers.front();
    fileAnswers.pop_front();
    return answer;
}

std::optional<VbColor> ScriptedDialogs::chooseColour(VbColor)
{
    ++colourRequests;
    if (colourAnswers.empty())
        return std::nullopt;
    auto answer = colourAnswers.front();
    colourAnswers.pop_front();
    return answer;
}

}  // namespace kv

namespace kv {

// A queued nullopt and an empty queue both answer cancel; only a queued path is returned.
std::optional<QString> ScriptedDialogs::chooseDevice(const DeviceRequest& request)
{
    devices.push_back(request);
    if (deviceAnswers.empty())
        return std::nullopt;
    auto answer = deviceAnswers.front();
    deviceAnswers.pop_front();
    return answer;
}

std::optional<QString> ScriptedDialogs::askText(const TextRequest& request)
{
    texts.push_back(request);
    if (textAnswers.empty())
        return std::nullopt;
    auto answer = textAnswers.front();
    textAnswers.pop_front();
    return answer;
}

// Queued lists are returned as they are, even when their length differs from the request's fields.
std::optional<QStringList> ScriptedDialogs::askFields(const FieldsRequest& request)
{
    fieldsAsked.push_back(request);
    if (fieldsAnswers.empty())
        return std::nullopt;
    auto answer = fieldsAnswers.front();
    fieldsAnswers.pop_front();
    return answer;
}

}  // namespace kv
