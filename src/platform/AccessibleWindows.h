#pragma once
// Screen readers meet each of the program's own windows as a window under its title.
// Qt names a QMainWindow or a QDialog a window (a dialog) by itself, but a plain QWidget
// made a window of its own (the session overview, the markers list) only as an unnamed
// part of the screen ("filler"). Once installed, such a window is reported with the
// window role and its title as its name (its accessible name when one is set).

class QAccessibleInterface;
class QAbstractScrollArea;
class QObject;
class QString;

namespace kv {

// Installs the rule for the whole program; calling it again does nothing.
void Install_Accessible_Windows();

// The rule itself, as Qt asks it: an interface for `object` when it is a plain widget
// that is a window, else nothing (Qt's own interfaces serve everything else).
QAccessibleInterface* Accessible_Window_For(const QString& className, QObject* object);

// Names a list, table or text view and its two scroll bars for screen readers: `name`,
// and "`name`, scroll up and down" / "`name`, scroll sideways".
void Name_Scroll_Area(QAbstractScrollArea* area, const QString& name, const QString& description);

}  // namespace kv
