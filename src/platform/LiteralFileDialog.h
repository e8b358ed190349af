#pragma once
// The file dialog, taking a typed file name as it stands. Qt's own file dialog reads a
// name with double quotes in it as a list of quoted names ("a" "b") and keeps only what
// stands inside the quotes: `Take "A"` would save as "A". Here a typed name with quotes
// is the file's name; the rest is the ordinary dialog (a dialog of the desktop, where
// one is used, reads names itself).

#include <QFileDialog>
#include <QString>

namespace kv {

class LiteralFileDialog : public QFileDialog {
public:
    LiteralFileDialog(QWidget* parent, const QString& caption, const QString& start, const QString& filter);

    // The path chosen, or empty when the dialog was cancelled.
    QString chosenPath() const;

protected:
    void accept() override;

private:
    QString literal_;  // the typed name with quotes, made absolute
};

}  // namespace kv
