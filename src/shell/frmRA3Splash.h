#pragma once
// The splash window shown while the program starts and looks for the instrument.

#include <QWidget>

class QLabel;

namespace kv {

class frmRA3Splash : public QWidget {
    Q_OBJECT
public:
    explicit frmRA3Splash(QWidget* parent = nullptr);
    void Form_Load();

    QLabel* lblInfo = nullptr;         // status line
    QLabel* lblProductName = nullptr;  // application title
    QLabel* lblVersion = nullptr;      // Version_Text
    QLabel* lblNotice = nullptr;       // maker's notice
    QLabel* lblTitle = nullptr;        // "kelvane "
    QLabel* lblLogo = nullptr;
    QString Version_Text;
};

// "Version " + major + "." + minor + "." + revision.
QString Make_Version_Text();

}  // namespace kv
