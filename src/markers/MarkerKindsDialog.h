#pragma once
// Session > "Marker Kinds...": the name and colour of each of the nine kinds of marker
// (keys 1 to 9). OK keeps what was chosen, Cancel leaves the kinds as they were;
// "Defaults" puts back "Kind 1".."Kind 9" and their colours.

#include <QDialog>
#include <array>

#include "overview/MarkerKinds.h"

class QLineEdit;
class QPushButton;

namespace kv {

class MarkerKindsDialog : public QDialog {
    Q_OBJECT
public:
    explicit MarkerKindsDialog(const MarkerKinds& kinds, QWidget* parent = nullptr);
    // The kinds as the dialog shows them (blank names are the defaults).
    MarkerKinds kinds() const;

    std::array<QLineEdit*, kMarkerKindCount + 1> txtName{};      // [0] unused
    std::array<QPushButton*, kMarkerKindCount + 1> cmdColor{};  // [0] unused

private:
    void showKinds(const MarkerKinds& kinds);
    void setColor(int kind, const QColor& color);

    MarkerKinds kinds_;
};

}  // namespace kv
