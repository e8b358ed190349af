/*
 * Edits the names and colours of the marker kinds in a grid with one row per kind, under a row of
 * headings. A chosen colour goes at once into the dialog's own copy, kinds_. Names stay in the
 * line edits until kinds() reads them and merges them with kinds_. Defaults only refills the
 * widgets and kinds_; nothing leaves the dialog except through kinds().
 */
#include "markers/MarkerKindsDialog.h"

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace kv {

MarkerKindsDialog::MarkerKindsDialog(const MarkerKinds& kinds, QWidget* parent) : QDialog(parent), kinds_(kinds)
{
    setObjectName(QStringLiteral("frmMarkerKinds"));
    setWindowTitle(QStringLiteral("Marker Kinds"));
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Key"), this), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Name"), this), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Colour"), this), 0, 2);
    for (int k = 1; k <= kMarkerKindCount; ++k) {
        auto* key = new QLabel(QString::number(k), this);
        auto* name = new QLineEdit(this);
        name->setObjectName(QStringLiteral("txtKindName%1").arg(k));
        name->setAccessibleName(QStringLiteral("Name of kind %1").arg(k));
        name->setPlaceholderText(DefaultMarkerKindName(k));
        name->setMaxLength(40);
        key->setBuddy(name);
        auto* color = new QPushButton(this);
        color->setObjectName(QStringLiteral("cmdKindColor%1").arg(k));
        color->setAccessibleName(QStringLiteral("Colour of kind %1").arg(k));
        // The picker opens on the current colour and is titled with the name as typed so far, read
        // through kinds(). A cancelled picker returns an invalid colour, which changes nothing.
        connect(color, &QPushButton::clicked, this, [this, k] {
            const QColor chosen = QColorDialog::getColor(kinds_.color(k), this,
                                                         QStringLiteral("Colour of %1").arg(this->kinds().name(k)));
            if (chosen.isValid())
                setColor(k, chosen);
        });
        txtName[size_t(k)] = name;
        cmdColor[size_t(k)] = color;
        grid->addWidget(key, k, 0);
        grid->addWidget(name, k, 1);
        grid->addWidget(color, k, 2);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    QPushButton* defaults = buttons->addButton(QStringLiteral("&Defaults"), QDialogButtonBox::ResetRole);
    // Default-constructed kinds refill every row and overwrite the colours in kinds_; Cancel still
    // discards them with the dialog.
    connect(defaults, &QPushButton::clicked, this, [this] { showKinds(MarkerKinds()); });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(buttons);
    // Filled last, because showKinds and setColor use every txtName and cmdColor entry the loop
    // created.
    showKinds(kinds);
}

void MarkerKindsDialog::showKinds(const MarkerKinds& kinds)
{
    for (int k = 1; k <= kMarkerKindCount; ++k) {
        txtName[size_t(k)]->setText(kinds.name(k));
        setColor(k, kinds.color(k));
    }
}

void MarkerKindsDialog::setColor(int kind, const QColor& color)
{
    kinds_.colors[size_t(kind)] = color;
    QPixmap swatch(24, 14);
    swatch.fill(color);
    cmdColor[size_t(kind)]->setIcon(QIcon(swatch));
    cmdColor[size_t(kind)]->setText(color.name());
}

MarkerKinds MarkerKindsDialog::kinds() const
{
    MarkerKinds out = kinds_;
    for (int k = 1; k <= kMarkerKindCount; ++k) {
        // Brackets would end the "[Name]" the exports write.
        const QString name = txtName[size_t(k)]->text().simplified().remove(QLatin1Char('[')).remove(QLatin1Char(']'));
        out.names[size_t(k)] = name.isEmpty() ? DefaultMarkerKindName(k) : name;
    }
    return out;
}

}  // namespace kv
