// Text that fits: at a 14-point application font (a large system font) and at the usual
// one, no label or button of the main window, its status line, its dialogs or the
// overview cuts its text. Every visible QLabel and QAbstractButton is measured with its
// own font against the room its style gives the text; the offenders are named.

#include <QtTest>
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QStyleOptionButton>

#include "overview/OverviewWindow.h"
#include "platform/SoundControl.h"
#include "recording/recording_test_util.h"
#include "shell/StatusLine.h"
#include "support/LoopDriver.h"
#include "support/WindowFixture.h"
#include "upgrade/frmAbout.h"

using namespace kv;
using Fixture = kvtest::WindowFixture;

namespace {

// The room a widget gives its text, and the size its text needs.
struct Fit {
    // Width and height left for the text once the label's or style's margins, frame and indent are
    // taken off.
    QSize room;
    // The text's size in the widget's own font; for a word-wrapped label only the height is filled
    // in and the width stays 0, since wrapping always fits the width.
    QSize needed;
};

// Expects a QLabel or QAbstractButton, which Offenders ensures; anything else would leave the
// button pointer null.
Fit Measure(QWidget* w)
{
    const QFontMetrics fm(w->font());
    if (auto* label = qobject_cast<QLabel*>(w)) {
        QRect r = label->contentsRect();
        // A negative indent means the default: half the width of an 'x' when the label has a
        // frame, else none; with an 8-pixel 'x' and a frame that is 4.
        const int indent = label->indent() < 0 ? (label->frameWidth() > 0 ? fm.horizontalAdvance('x') / 2 : 0)
                                               : label->indent();
        r.adjust(label->margin(), label->margin(), -label->margin(), -label->margin());
        // The indent is only taken off when the text is left-aligned.
        if (label->alignment() & Qt::AlignLeft)
            r.setLeft(r.left() + indent);
        const QString text = label->text();
        if (label->wordWrap()) {
            // The box is 100000 pixels tall so only the width limits the wrapping; the resulting
            // height is then compared with the room.
            const QRect b = fm.boundingRect(QRect(0, 0, r.width(), 100000), Qt::TextWordWrap, text);
            return {r.size(), QSize(0, b.height())};
        }
        // With TextShowMnemonic an ampersand marks a shortcut and is not measured as a character.
        return {r.size(), fm.size(Qt::TextShowMnemonic, text)};
    }
    auto* button = qobject_cast<QAbstractButton*>(w);
    QStyleOptionButton opt;
    opt.initFrom(button);
    opt.text = button->text();
    QStyle::SubElement contents = QStyle::SE_PushButtonContents;
    int extra = 0;
    // Check boxes take their text room from their own contents element; any other button is
    // treated as a push button.
    if (qobject_cast<QCheckBox*>(button)) {
        contents = QStyle::SE_CheckBoxContents;
    } else {
        // The bevel's own margin inside the contents rectangle.
        extra = 2 * button->style()->pixelMetric(QStyle::PM_ButtonMargin, &opt, button) / 2;
    }
    const QRect r = button->style()->subElementRect(contents, &opt, button);
    return {r.size() - QSize(extra, 0), fm.size(Qt::TextShowMnemonic, button->text())};
}

// Every visible label and button under `top` whose text does not fit, named.
QStringList Offenders(QWidget* top)
{
    QStringList out;
    // Searches recursively, so widgets inside group boxes and other containers are included.
    QList<QWidget*> widgets = top->findChildren<QWidget*>();
    for (QWidget* w : widgets) {
        // Visibility is judged relative to top, so a widget hidden by one of its parents is
        // skipped.
        if (!w->isVisibleTo(top) || !(qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w)))
            continue;
        // Empty labels and picture labels have no text that could be cut.
        if (auto* l = qobject_cast<QLabel*>(w); l && (l->text().isEmpty() || !l->pixmap().isNull()))
            continue;
        if (auto* b = qobject_cast<QAbstractButton*>(w); b && b->text().isEmpty())
            continue;
        const Fit f = Measure(w);
        // A widget is listed if either its width or its height is too small.
        if (f.needed.width() > f.room.width() || f.needed.height() > f.room.height())
            out << QStringLiteral("%1 \"%2\": needs %3x%4, has %5x%6")
                       .arg(w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                                      : w->objectName(),
                            qobject_cast<QLabel*>(w) ? qobject_cast<QLabel*>(w)->text()
                                                     : qobject_cast<QAbstractButton*>(w)->text())
                       .arg(f.needed.width())
                       .arg(f.needed.height())
                       .arg(f.room.width())
                       .arg(f.room.height());
    }
    return out;
}

}  // namespace

class TextFitTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        qputenv("KV_NO_AUDIO", "1");
        // Qt's test mode points the standard writable locations at test directories, so the user's
        // own settings and files are left alone.
        QStandardPaths::setTestModeEnabled(true);
    }

    void noClippedText_data()
    {
        QTest::addColumn<int>("points");  // the application font; 0: as the system has it
        QTest::addColumn<QString>("what");
        // Two font sizes across four views give eight rows.
        for (int points : {0, 14}) {
            const QString size = points ? QStringLiteral("%1 pt").arg(points) : QStringLiteral("system font");
            for (const char* what : {"main window", "main window recording", "overview", "About"})
                QTest::newRow(qPrintable(size + ", " + what)) << points << QString::fromLatin1(what);
        }
    }

    void noClippedText()
    {
        QFETCH(int, points);
        QFETCH(QString, what);
        // The font is set for the whole application, so it is saved here and put back only after
        // the windows are gone.
        const QFont original = QApplication::font();
        QFont f = original;
        if (points)
            f.setPointSize(points);
        QApplication::setFont(f);

        QStringList offenders;
        {
            Fixture fx;
            QVERIFY(kvtest::Load(*fx.w));
            fx.w->show();
            QVERIFY(QTest::qWaitForWindowExposed(fx.w.get()));
            fx.w->Prepare_Loop();
            fx.w->Form_Activate();
            // The notes the status line is known to carry.
            kvtest::Child<kv::StatusLine>(*fx.w, "statusLine")->setPersistentNote(QStringLiteral("no sound device: recordings will have silent sound"));
            QVERIFY(kvtest::writeSilence(fx.path("a session.wav"), 3000));
            QVERIFY(kvtest::writeDataFile(fx.path("a session.kvd"), kvtest::evenRecords(3000)));
            // The scripted dialog answers the load button's file prompt with the sound file
            // written just above, which sits next to a data file of the same name.
            fx.dialogs.fileAnswers.push_back(fx.path("a session.wav"));
            kvtest::Child<QPushButton>(*fx.w, "cmdLoadKVFile")->click();
            QWidget* top = fx.w.get();
            if (what == QLatin1String("main window recording")) {
                // Only the labels change: the phase is put back at once, so closing the files
                // later runs in the real phase.
                const RecordPhase phaseBefore = fx.w->State().Phase;
                kvtest::WindowPeer::state(*fx.w).Phase = RecordPhase::Recording;  // the texts a recording shows
                fx.w->Set_Mode_Label(QStringLiteral("record"), 255, true);
                fx.w->Refresh_Status();
                kvtest::WindowPeer::state(*fx.w).Phase = phaseBefore;
            } else if (what == QLatin1String("overview")) {
                kvtest::Child<QAction>(*fx.w, "mnuViewOverview")->trigger();
                top = kvtest::Find<kv::OverviewWindow>(*fx.w, "frmOverview");
                QVERIFY(top && QTest::qWaitForWindowExposed(top));
            }
            // Several passes of pending events let the layouts settle before anything is measured.
            for (int i = 0; i < 5; ++i)
                kvtest::RunEventsOnce(5);
            if (what == QLatin1String("About")) {
                // The About dialog is built on its own here, with the main window as its parent.
                frmAbout about(fx.w->State(), fx.dialogs, SysInfoLauncher::System(), fx.w.get());
                about.show();
                QVERIFY(QTest::qWaitForWindowExposed(&about));
                offenders = Offenders(&about);
            } else {
                offenders = Offenders(top);
            }
            fx.w->Close_Files();
        }
        QApplication::setFont(original);
        // Each offender gets its own line in the failure message.
        QVERIFY2(offenders.isEmpty(), qPrintable(offenders.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(TextFitTest)
#include "text_fit_test.moc"
#include "support/WindowParts.h"
