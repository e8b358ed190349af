// Screen readers meet each of the program's windows as a window under its title (the
// main window, the session overview, the Markers window), and every table, list and
// scroll bar in them by a name.

#include <QAbstractItemView>
#include <QAccessible>
#include <QAction>
#include <QScrollBar>
#include <QtTest>

#include "support/WindowFixture.h"
#include "support/WindowParts.h"

class AccessibleWindowsTest : public QObject {
    Q_OBJECT
private slots:
    void windowsAndTheirPartsAreNamed_data();
    void windowsAndTheirPartsAreNamed();
};

void AccessibleWindowsTest::windowsAndTheirPartsAreNamed_data()
{
    QTest::addColumn<QString>("menuItem");  // what opens it; empty for the main window
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("title");
    QTest::newRow("main window") << QString() << QStringLiteral("frmMain") << QStringLiteral("Kelvane 3");
    QTest::newRow("overview") << QStringLiteral("mnuViewOverview") << QStringLiteral("frmOverview")
                              << QStringLiteral("Session Overview");
    QTest::newRow("markers") << QStringLiteral("mnuSessionMarkers") << QStringLiteral("frmMarkers")
                             << QStringLiteral("Markers");
}

void AccessibleWindowsTest::windowsAndTheirPartsAreNamed()
{
    QFETCH(QString, menuItem);
    QFETCH(QString, window);
    QFETCH(QString, title);
    kvtest::WindowFixture f;
    f.w->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.w.get()));
    if (!menuItem.isEmpty())
        kvtest::Child<QAction>(*f.w, menuItem)->trigger();
    // The main window is recognised by comparing object names; any other window is looked up among
    // the fixture's descendants only after its menu item has fired, so the trigger above must come
    // first.
    QWidget* w = window == f.w->objectName() ? f.w.get() : f.w->findChild<QWidget*>(window);
    QVERIFY(w);
    QVERIFY(QTest::qWaitForWindowExposed(w));

    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    QVERIFY(a);
    QCOMPARE(a->role(), QAccessible::Window);
    QCOMPARE(a->text(QAccessible::Name), title);
    // The application lists it among its windows.
    QAccessibleInterface* app = QAccessible::queryAccessibleInterface(qApp);
    QVERIFY(app);
    bool listed = false;
    // Interface pointers are compared, so the window counts as listed only when the application's
    // accessible children hand back the very interface queried for the widget.
    for (int i = 0; i < app->childCount(); ++i)
        listed = listed || app->child(i) == a;
    QVERIFY2(listed, "the application's accessible children include the window");

    int checked = 0;
    const auto parts = w->findChildren<QWidget*>();
    for (QWidget* part : parts) {
        // Only item views and scroll bars whose own top-level window is this one are checked.
        // Descendants that sit in another top-level window are left to that window's row.
        if (part->window() != w || (!qobject_cast<QAbstractItemView*>(part) && !qobject_cast<QScrollBar*>(part)))
            continue;
        QAccessibleInterface* pa = QAccessible::queryAccessibleInterface(part);
        QVERIFY(pa);
        const QString what = QStringLiteral("%1 (%2)").arg(part->objectName(), QLatin1String(part->metaObject()->className()));
        QVERIFY2(!pa->text(QAccessible::Name).trimmed().isEmpty(), qPrintable(what + QStringLiteral(" has no name")));
        ++checked;
    }
    // Minimum counts keep the loop from passing when no parts were found at all. The main window's
    // row sets no lower bound.
    if (window == QLatin1String("frmMarkers"))
        QVERIFY2(checked >= 3, "the markers table and its two scroll bars");
    if (window == QLatin1String("frmOverview"))
        QVERIFY2(checked >= 1, "the overview's scroll bar");
}

QTEST_MAIN(AccessibleWindowsTest)
#include "accessible_windows_test.moc"
