/*
 * Builds the splash window on one grid: a logo painted in code spans the left column, with a large
 * title, product-name and version rows beside it, and a notice and a sunken info label across the
 * bottom. The constructor ends with Form_Load, which fills the product name, version and notice
 * labels.
 */
#include "shell/frmRA3Splash.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

#include "platform/Version.h"

namespace kv {

QString Make_Version_Text()
{
    // The text is "Version " followed by whatever Version_Number returns; Form_Load both keeps it
    // in Version_Text and shows it.
    return QStringLiteral("Version ") + Version_Number();
}

namespace {
// The logo: a small dial with a needle, drawn by the program itself.
QPixmap Make_Logo(int size)
{
    QPixmap pm(size, size);
    // A new QPixmap's contents are undefined, so it is cleared first; the corners outside the dial
    // then stay see-through.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(192, 192, 192));
    p.setPen(QPen(QColor(40, 40, 40), 2));
    // Inset by 3 so the 2-pixel outline is not clipped; at size 96 the dial spans 3 to 93.
    p.drawEllipse(QRectF(3, 3, size - 6, size - 6));
    p.setPen(QPen(QColor(200, 0, 200), 3));
    // At size 96 this hand runs from (48, 48) to about (74.9, 26.9).
    p.drawLine(QPointF(size / 2.0, size / 2.0), QPointF(size * 0.78, size * 0.28));
    p.setPen(QPen(QColor(230, 200, 0), 4));
    p.drawLine(QPointF(size / 2.0, size / 2.0), QPointF(size / 2.0, size * 0.12));
    p.setBrush(QColor(40, 40, 40));
    p.setPen(Qt::NoPen);
    // The hub is drawn last so it covers where both hands meet.
    p.drawEllipse(QPointF(size / 2.0, size / 2.0), size * 0.07, size * 0.07);
    return pm;
}
}  // namespace

frmRA3Splash::frmRA3Splash(QWidget* parent) : QWidget(parent, Qt::SplashScreen)
{
    setWindowTitle(QStringLiteral("Kelvane 3"));
    setObjectName(QStringLiteral("frmRA3Splash"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(24, 20, 24, 20);
    grid->setHorizontalSpacing(16);

    lblLogo = new QLabel(this);
    lblLogo->setPixmap(Make_Logo(96));
    grid->addWidget(lblLogo, 0, 0, 4, 1, Qt::AlignTop);

    lblTitle = new QLabel(QStringLiteral("kelvane "), this);
    QFont big = lblTitle->font();
    big.setPointSizeF(big.pointSizeF() * 2.2);
    big.setBold(true);
    lblTitle->setFont(big);
    grid->addWidget(lblTitle, 0, 1, 1, 2);

    grid->addWidget(new QLabel(QStringLiteral("Product Name:"), this), 1, 1);
    lblProductName = new QLabel(this);
    grid->addWidget(lblProductName, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Software Version:"), this), 2, 1);
    lblVersion = new QLabel(this);
    grid->addWidget(lblVersion, 2, 2);

    lblNotice = new QLabel(this);
    lblNotice->setWordWrap(true);
    grid->addWidget(lblNotice, 4, 0, 1, 3);

    lblInfo = new QLabel(this);
    lblInfo->setObjectName(QStringLiteral("lblInfo"));
    lblInfo->setFrameShape(QFrame::Panel);
    lblInfo->setFrameShadow(QFrame::Sunken);
    lblInfo->setMinimumWidth(360);
    grid->addWidget(lblInfo, 5, 0, 1, 3);

    // Called only after every label exists, since Form_Load writes to them.
    Form_Load();
}

void frmRA3Splash::Form_Load()
{
    lblNotice->setText(QStringLiteral("Copyright \u00A9 Kelvane Instruments. All rights reserved."));
    Version_Text = Make_Version_Text();
    lblVersion->setText(Version_Text);
    lblProductName->setText(QStringLiteral("Kelvane 3"));
}

}  // namespace kv
