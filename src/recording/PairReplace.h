#pragma once
// Putting a newly written pair of files (a saved recording's sound and data) in the place
// of the files of the same names, so that a program killed at any moment leaves the old
// files or the new files whole, never one of each, and no hidden file behind.
//
// The new files are written under hidden names beside their final names. A small journal
// in the program's own folder names every file involved and says how far the replace
// got: "writing" (the new files are being written: the old ones stand), "replacing" (the
// new files are whole: they go in place) or "undoing" (a move failed: the old files go
// back). The next start reads a journal that is still there and finishes the replace
// (FinishInterruptedReplace), forwards or back as the journal says.

#include <QString>
#include <functional>
#include <vector>

namespace kv {

class PairReplace {
public:
    // `journalFolder`: the program's own folder (the same one every start looks in);
    // `finals`: the files to be written, each in any folder.
    PairReplace(QString journalFolder, std::vector<QString> finals);

    // Writes the journal and creates the hidden files the new contents go into, which
    // `temps()` names in the order of the finals. False (with the reason) when the
    // journal or a file could not be made; nothing is left behind then.
    bool begin(QString& why);
    const std::vector<QString>& temps() const { return temps_; }

    // The new files are written: they go to the disk and onto their final names. When
    // a move fails, the old files are put back and `failedFile` names the file.
    bool commit(QString& failedFile, QString& why);

    // Gives up before commit: the hidden files and the journal go; the old files stand.
    void abandon();

    // Called after each step that changed something on the disk (with the step's
    // number, from 1); a test stops the program there to see what a kill leaves.
    std::function<void(int step)> afterStep;

private:
    bool writeJournal(const QString& phase, QString& why);
    void step();

    QString journal_;
    std::vector<QString> finals_;
    std::vector<QString> temps_;
    std::vector<QString> backups_;
    int step_ = 0;
};

// The journal's path in the program's folder.
QString ReplaceJournalPath(const QString& journalFolder);

// Finishes a replace that a journal in `journalFolder` says was cut off: forwards when
// the new files were whole, back otherwise; removes every hidden file it names and the
// journal. Returns a sentence for the user ("" when there was no journal).
QString FinishInterruptedReplace(const QString& journalFolder);

}  // namespace kv
