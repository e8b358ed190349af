// The User Guide and the manual page name everything a user can reach: every item of
// the main window's menus (walked as the window builds them, so an item added later is
// checked too) and every option `Kelvane3 --help` lists.

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QRegularExpression>
#include <QTextDocumentFragment>
#include <QtTest>

#include "support/WindowFixture.h"

namespace {

QString SourceFile(const char* relative)
{
    return QDir(qEnvironmentVariable("KV_SOURCE_DIR")).filePath(QLatin1String(relative));
}

QString ReadText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The guide as a reader sees it: text without tags, entities decoded.
QString GuideText()
{
    return QTextDocumentFragment::fromHtml(ReadText(SourceFile("docs/user-guide.html"))).toPlainText();
}

// The manual page as it reads: roff's escapes decoded, the font macros' names dropped.
QString ManualText()
{
    QString t = ReadText(SourceFile("packaging/Kelvane3.1"));
    t.replace(QStringLiteral("\\-"), QStringLiteral("-"));
    t.replace(QStringLiteral("\\(lq"), QStringLiteral("\""));
    t.replace(QStringLiteral("\\(rq"), QStringLiteral("\""));
    t.replace(QStringLiteral("\\(aq"), QStringLiteral("'"));
    t.replace(QStringLiteral("\\(em"), QStringLiteral("-"));
    t.replace(QStringLiteral("\\&"), QString());
    t.replace(QStringLiteral("\\ "), QStringLiteral(" "));
    t.replace(QRegularExpression(QStringLiteral("\\\\f[BIRP]")), QString());
    t.replace(QRegularExpression(QStringLiteral("^\\.(B|I|BR|RB|BI|IB|IR|RI|SH|SS|TP|IP|PP) ?"),
                                 QRegularExpression::MultilineOption),
              QString());
    return t;
}

// A menu item's caption as the guide writes it: no access-key '&', no "…".
QString Caption(const QAction* a)
{
    QString c = a->text();
    c.remove(QLatin1Char('&'));
    c = c.section(QLatin1Char('\t'), 0, 0);
    if (c.endsWith(QChar(0x2026)))
        c.chop(1);
    if (c.endsWith(QLatin1String("...")))
        c.chop(3);
    return c.trimmed();
}

// Every item the user can reach in `menu`: "Menu > Submenu > Item" and the caption.
void Walk(const QMenu* menu, const QString& path, QList<std::pair<QString, QString>>& out)
{
    for (const QAction* a : menu->actions()) {
        if (a->isSeparator() || !a->isVisible())
            continue;
        const QString here = path + QStringLiteral(" > ") + Caption(a);
        out.append({here, Caption(a)});
        if (a->menu())
            Walk(a->menu(), here, out);
    }
}

// The caption as a whole phrase in `text` (not inside a longer word).
bool Names(const QString& text, const QString& caption)
{
    const QRegularExpression re(QStringLiteral("(^|[^\\w])%1($|[^\\w])").arg(QRegularExpression::escape(caption)));
    return re.match(text).hasMatch();
}

}  // namespace

class GuideCoverageTest : public QObject {
    Q_OBJECT
private slots:
    void everyMenuItemIsNamed_data();
    void everyMenuItemIsNamed();
    void everyOptionIsNamed_data();
    void everyOptionIsNamed();
};

void GuideCoverageTest::everyMenuItemIsNamed_data()
{
    QTest::addColumn<QString>("caption");
    kvtest::WindowFixture f;
    QList<std::pair<QString, QString>> items;
    for (const QAction* top : f.w->menuBar()->actions()) {
        if (!top->menu() || !top->isVisible())
            continue;
        items.append({Caption(top), Caption(top)});
        Walk(top->menu(), Caption(top), items);
    }
    QVERIFY2(items.size() > 40, "the menus were found");
    for (const auto& [path, caption] : items)
        QTest::newRow(qPrintable(path)) << caption;
}

void GuideCoverageTest::everyMenuItemIsNamed()
{
    QFETCH(QString, caption);
    static const QString guide = GuideText();
    static const QString manual = ManualText();
    QVERIFY2(!guide.isEmpty() && !manual.isEmpty(), "the guide and the manual page are read");
    QVERIFY2(Names(guide, caption), qPrintable(QStringLiteral("the guide does not name \"%1\"").arg(caption)));
    QVERIFY2(Names(manual, caption), qPrintable(QStringLiteral("the manual page does not name \"%1\"").arg(caption)));
}

void GuideCoverageTest::everyOptionIsNamed_data()
{
    QTest::addColumn<QString>("option");
    QProcess p;
    p.start(QDir(qEnvironmentVariable("KV_BIN_DIR")).filePath(QStringLiteral("Kelvane3")), {QStringLiteral("--help")});
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), 0);
    const QString help = QString::fromLocal8Bit(p.readAllStandardOutput());
    QRegularExpressionMatchIterator it =
        QRegularExpression(QStringLiteral("^  (-\\w, )?(--[a-z][a-z-]*)"), QRegularExpression::MultilineOption)
            .globalMatch(help);
    int count = 0;
    while (it.hasNext()) {
        const QString option = it.next().captured(2);
        QTest::newRow(qPrintable(option)) << option;
        ++count;
    }
    QVERIFY2(count >= 10, qPrintable(help));
}

void GuideCoverageTest::everyOptionIsNamed()
{
    QFETCH(QString, option);
    static const QString guide = GuideText();
    static const QString manual = ManualText();
    QVERIFY2(Names(guide, option), qPrintable(QStringLiteral("the guide does not name %1").arg(option)));
    QVERIFY2(Names(manual, option), qPrintable(QStringLiteral("the manual page does not name %1").arg(option)));
}

QTEST_MAIN(GuideCoverageTest)
#include "guide_coverage_test.moc"
