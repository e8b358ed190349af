#pragma once
// The take's markers while it is recorded and not yet saved: a working file beside the
// take's sound and data files ("tmp_markers.log" in the program's folder). Every change
// goes to it at once as one whole line, written straight to the operating system, so a
// program that is killed loses none. One JSON object per line:
//
//   {"details":{...}}                           what is known of the recording (as in
//                                               the markers file); the last one counts
//   {"add":{"time_ms":1234,"note":""}}          a marker added
//   {"all":[{"time_ms":1234,"note":"..."},...]} the whole list after any other change
//
// Reading it back applies the lines in order; a last line cut short is left out.
//
// The file always ends on a whole line: a line that cannot be written whole (a full
// disk) is taken back off the file, and a line left cut short by a program that died is
// taken off when the file is opened again. A failure's reason is the system's own ("No
// space left on device").

#include <QFile>
#include <QString>

#include "overview/SessionDetails.h"

namespace kv {

// "tmp_markers.log" in `appDir`.
QString TakeMarkersPath(const QString& appDir);

class MarkerJournal {
public:
    // Starts the file afresh for a new take with its details. False with the reason.
    bool start(const QString& path, const SessionDetails& details, QString& why);
    // Appends to the file of an existing take (after a recovery, or once a failed
    // start or write is to be made good).
    bool reopen(const QString& path, QString& why);
    bool appendDetails(const SessionDetails& details, QString& why);
    bool appendAdd(const SessionMarker& m, QString& why);
    bool appendAll(const std::vector<SessionMarker>& markers, QString& why);
    void close() { file_.close(); }
    bool isOpen() const { return file_.isOpen(); }
    QString path() const { return file_.fileName(); }

private:
    bool appendLine(const QByteArray& json, QString& why);
    // Cuts the file back to `cutFrom_`, the end of its last whole line.
    bool takeBackCutLine(QString& why);
    QFile file_;
    qint64 cutFrom_ = -1;  // a line cut short starts here and is still to be taken off
};

// The take's details and markers from the working file; false when there is none.
// `lines` counts the lines applied.
bool ReadMarkerJournal(const QString& path, SessionExtras& out, int* lines = nullptr);

}  // namespace kv
