/*
 * A file dialog whose accept() catches a typed name containing double quotes, resolves it against
 * the current directory and stores it in literal_, then closes through QDialog::accept so
 * QFileDialog never splits it into quoted names. Names without quotes take the ordinary
 * QFileDialog path. chosenPath() prefers literal_ and otherwise returns the first selected file.
 */
#include "platform/LiteralFileDialog.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>

namespace kv {

LiteralFileDialog::LiteralFileDialog(QWidget* parent, const QString& caption, const QString& start,
                                     const QString& filter)
    : QFileDialog(parent, caption, start, filter)
{
}

QString LiteralFileDialog::chosenPath() const
{
    if (result() != QDialog::Accepted)
        return {};
    if (!literal_.isEmpty())
        return literal_;
    const QStringList files = selectedFiles();
    return files.isEmpty() ? QString() : files.first();
}

void LiteralFileDialog::accept()
{
    // Cleared first so a path from an earlier acceptance never outlives this one.
    literal_.clear();
    const auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    // A missing or hidden name edit gives an empty text, which has no quote and so takes the
    // ordinary path.
    const QString typed = edit && edit->isVisible() ? edit->text().trimmed() : QString();
    if (!typed.contains(QLatin1Char('"'))) {
        QFileDialog::accept();
        return;
    }
    // cleanPath collapses "." and ".." left after joining the typed name to the shown directory.
    const QString path = QDir::cleanPath(directory().absoluteFilePath(typed));
    const QFileInfo info(path);
    if (acceptMode() == QFileDialog::AcceptOpen) {
        // Opening: the file must be there; otherwise the dialog says so as usual.
        if (!info.isFile()) {
            QFileDialog::accept();
            return;
        }
    } else if (info.exists() && !testOption(QFileDialog::DontConfirmOverwrite)) {
        const auto answer = QMessageBox::warning(
            this, windowTitle(), tr("%1 already exists.\nDo you want to replace it?").arg(info.fileName()),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes)
            return;
    }
    literal_ = path;
    // QDialog::accept is called, not QFileDialog::accept, which would reparse the quotes.
    QDialog::accept();
}

}  // namespace kv
