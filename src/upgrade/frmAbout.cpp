/*
 * Builds the About dialog in code. It shows a drawn dial icon and a title, then a grid with the
 * program's version beside the serial number, boot loader and firmware versions from the session
 * state. Below are a wrapped disclaimer, the maker lines and two buttons. The System Info button
 * passes the stored launcher and dialogs to StartSysInfo, so tests can supply their own. showEvent
 * makes the window taller after it appears, so the wrapped text is never cut off.
 */
#include "upgrade/frmAbout.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtMath>

#include "state/SessionState.h"
#include "platform/Version.h"

namespace kv {

QPixmap DrawAboutIcon(int size)
{
    QPixmap pix(size, size);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    // The face is inset by 6% on each side to leave room for the outline pen, which is size/24
    // wide. At size 48 the face spans 2.88 to 45.12 pixels, with a 2-pixel outline.
    const QRectF face(size * 0.06, size * 0.06, size * 0.88, size * 0.88);
    p.setPen(QPen(Qt::black, size / 24.0));
    p.setBrush(QColor(0xC0, 0xC0, 0xC0));
    p.drawEllipse(face);
    // Scale ticks over the upper arc, then a yellow needle and the hub.
    const QPointF c = face.center();
    const double r = face.width() / 2;
    p.setPen(QPen(Qt::black, size / 40.0));
    // Seven ticks, i from 0 to 6, run from -60° to +60° in 20° steps measured from straight up.
    // Sine gives x, and minus cosine gives y because screen y grows downward. Each tick runs from
    // 72% to 90% of the radius.
    for (int i = 0; i <= 6; ++i) {
        const double a = qDegreesToRadians(-60.0 + i * 20.0);
        p.drawLine(QPointF(c.x() + std::sin(a) * r * 0.72, c.y() - std::cos(a) * r * 0.72),
                   QPointF(c.x() + std::sin(a) * r * 0.9, c.y() - std::cos(a) * r * 0.9));
    }
    // The needle points 25° right of vertical and reaches 80% of the radius, with a round cap and
    // a width of size/14.
    const double n = qDegreesToRadians(25.0);
    p.setPen(QPen(QColor(0xFF, 0xD0, 0x00), size / 14.0, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(c, QPointF(c.x() + std::sin(n) * r * 0.8, c.y() - std::cos(n) * r * 0.8));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawEllipse(c, size / 12.0, size / 12.0);
    return pix;
}

// Tests find widgets by their object names. Returning the label lets creating and naming happen in
// one expression.
static QLabel* Named(QLabel* label, const char* name)
{
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

static QFrame* Separator(QWidget* parent, const char* name)
{
    auto* line = new QFrame(parent);
    line->setObjectName(QString::fromLatin1(name));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

frmAbout::frmAbout(const SessionState& state, Dialogs& dialogs, SysInfoLauncher launcher, QWidget* parent)
    : QDialog(parent), dialogs_(dialogs), launcher_(std::move(launcher))
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About ") + App_Title());

    picIcon = Named(new QLabel(this), "picIcon");
    picIcon->setPixmap(DrawAboutIcon(48));
    setWindowIcon(QIcon(DrawAboutIcon(64)));
    lblTitle = Named(new QLabel(QStringLiteral("Kelvane"), this), "lblTitle");
    QFont titleFont = lblTitle->font();
    // Scaling the label's own font by 1.8 keeps the title in proportion to whatever base font the
    // platform gives.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.8);
    titleFont.setBold(true);
    lblTitle->setFont(titleFont);

    Label5 = Named(new QLabel(QStringLiteral("Software Version:"), this), "Label5");
    lblSoft = Named(new QLabel(Version_Number(), this), "lblSoft");
    Label4 = Named(new QLabel(QStringLiteral("Hardware Serial Number:"), this), "Label4");
    // The instrument values are read from state once, when the dialog is built, so a dialog left
    // open does not follow later changes.
    lblhard = Named(new QLabel(state.Serial_Number, this), "lblhard");
    Label3 = Named(new QLabel(QStringLiteral("Boot Loader Version:"), this), "Label3");
    lblBoot = Named(new QLabel(state.Boot_Version, this), "lblBoot");
    Label2 = Named(new QLabel(QStringLiteral("Firmware Version:"), this), "Label2");
    lblFirm = Named(new QLabel(state.Firmware_Version, this), "lblFirm");
    // The value labels are selectable, so the user can copy a version or serial number.
    for (QLabel* value : {lblSoft, lblhard, lblBoot, lblFirm})
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);

    lblDisclaimer = Named(
        new QLabel(QStringLiteral("Warning: this program and the instrument it drives are aids to observation only. "
                                  "They are not medical devices and must not be used to diagnose, treat or "
                                  "monitor any condition. The software is provided as it is, without warranty "
                                  "of any kind; the maker accepts no liability for any loss arising from its use."),
                   this),
        "lblDisclaimer");
    lblDisclaimer->setWordWrap(true);
    lblMaker = Named(new QLabel(QStringLiteral("Kelvane Instruments"), this), "lblMaker");
    lblWeb = Named(new QLabel(QStringLiteral("www.kelvane.example"), this), "lblWeb");
    Line1 = Separator(this, "Line1");
    Line2 = Separator(this, "Line2");

    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    cmdSysInfo = new QPushButton(QStringLiteral("&System Info..."), this);
    cmdSysInfo->setObjectName(QStringLiteral("cmdSysInfo"));
    connect(cmdOK, &QPushButton::clicked, this, &frmAbout::cmdOK_Click);
    connect(cmdSysInfo, &QPushButton::clicked, this, &frmAbout::cmdSysInfo_Click);

    auto* head = new QHBoxLayout;
    head->addWidget(picIcon);
    head->addWidget(lblTitle, 1);
    auto* versions = new QGridLayout;
    // The caption and value pairs fill rows 0 to 3, and column 1 stretches so long values take the
    // extra width.
    const std::pair<QLabel*, QLabel*> rows[] = {{Label5, lblSoft}, {Label4, lblhard}, {Label3, lblBoot}, {Label2, lblFirm}};
    int row = 0;
    for (const auto& [caption, value] : rows) {
        versions->addWidget(caption, row, 0);
        versions->addWidget(value, row, 1);
        ++row;
    }
    versions->setColumnStretch(1, 1);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdSysInfo);
    buttons->addStretch(1);
    auto* foot = new QHBoxLayout;
    auto* makerLines = new QVBoxLayout;
    makerLines->addWidget(lblMaker);
    makerLines->addWidget(lblWeb);
    foot->addLayout(makerLines, 1);
    foot->addLayout(buttons);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(head);
    layout->addWidget(Line1);
    layout->addLayout(versions);
    layout->addWidget(Line2);
    layout->addWidget(lblDisclaimer);
    layout->addLayout(foot);
    setMinimumWidth(420);
    // Never smaller than its texts need, whatever the font: the wrapped disclaimer
    // included (its height follows the width).
    layout->setSizeConstraint(QLayout::SetMinimumSize);
}

void frmAbout::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The disclaimer's wrapped height depends on the width the window ended up with. The layout is
    // asked for its height at that width after showing, and the window is only ever made taller,
    // never shorter.
    if (QLayout* l = layout(); l && l->hasHeightForWidth()) {
        const int h = l->totalHeightForWidth(width());
        if (h > height())
            resize(width(), h);
    }
}

void frmAbout::cmdOK_Click()
{
    accept();
}

void frmAbout::cmdSysInfo_Click()
{
    // The application title is used as the caption of the failure message, as the window captions
    // use it.
    StartSysInfo(launcher_, dialogs_, App_Title());
}

}  // namespace kv
