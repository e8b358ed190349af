#pragma once
// "Sessions": every pair of the files folder and of the folders the user adds, one row
// each with its date and time, length, readings, markers, instrument and first note,
// sorted by any column (a click on its heading). Text typed in the search field lists
// the markers whose notes hold it, across all the sessions, as session + time + note.
// Enter or a double click on a row opens its pair in the main window: a session at its
// start, a match at its marker's time with the sound cued there. "Add Folder..." adds a
// folder to the list, "Remove Folder" takes the chosen one off it (the files folder
// stays). The window only shows the index (SessionIndex), which follows the folders.

#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSortFilterProxyModel;
class QStandardItemModel;
class QTableView;
class QTableWidget;

namespace kv {

class SessionIndex;

struct SessionsHooks {
    std::function<void(const QString& kvd, int64_t ms)> open;  // load the pair, cue the sound at ms
    std::function<QString()> chooseFolder;                    // a folder to add; empty when none chosen
    std::function<void(const QStringList& added)> foldersChanged;  // keep the added folders
};

class SessionsWindow : public QWidget {
    Q_OBJECT
public:
    SessionsWindow(SessionIndex& index, const QString& filesFolder, QStringList added, SessionsHooks hooks,
                   QWidget* parent = nullptr);

    static constexpr QSize kWantedSize{900, 520};
    static inline const QString kPlaceKey = QStringLiteral("sessions/geometry");

    // Shows the index as it is now (the window also follows its changes).
    void Refresh();
    // Opens the row of the list shown (the sessions, or the matches while searching).
    void openRow(int row);
    QStringList addedFolders() const { return added_; }
    void addFolder(const QString& folder);
    void removeFolder(const QString& folder);

    QLineEdit* txtSearch = nullptr;
    QTableView* tblSessions = nullptr;
    QTableWidget* tblMatches = nullptr;  // shown instead of the sessions while searching
    QComboBox* cboFolders = nullptr;
    QPushButton* cmdAddFolder = nullptr;
    QPushButton* cmdRemoveFolder = nullptr;
    QLabel* lblCount = nullptr;

    // The data file of row `row` of the sessions as sorted now.
    QString sessionAt(int row) const;

signals:
    void hidden();

protected:
    void hideEvent(QHideEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void search();
    void applyFolders();

    SessionIndex& index_;
    QString filesFolder_;
    QStringList added_;
    SessionsHooks hooks_;
    QStandardItemModel* model_ = nullptr;
    QSortFilterProxyModel* sorted_ = nullptr;
};

}  // namespace kv
