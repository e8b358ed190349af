#pragma once
// Where the program keeps its files. A program in a folder of its own (the build
// folder, an unpacked copy) keeps "RA3.CFG", "ra3.ini", "ports.map", "tmp.kvd" and the
// working sound file beside itself, as it always has. An installed program (its folder
// cannot be written, or it was installed with its data in "../share/kelvane3") keeps
// them in a per-user folder instead, unless its own folder holds a writable "RA3.CFG".
// The template sound file is read beside the program or from the installed data folder.
//
// Settings an administrator put beside the program (a read-only "RA3.CFG" and "ra3.ini"
// in a folder the user cannot write) are the user's starting values: when the per-user
// folder is chosen, each of the two files it does not have yet starts as a copy of the
// one beside the program, writable for the user. A session file that names the settings
// file beside the program names the per-user copy instead.

#include <QString>
#include <QStringList>

namespace kv {

struct ProgramFiles {
    QString folder;        // the session, settings, port map and working files
    QString templateFile;  // "22KHz_sample.wav"
    bool perUser = false;  // `folder` is the per-user folder
    QStringList provisioned;  // per-user files made now from the ones beside the program
};

// The installed data folder of a program in `programDir`: "<programDir>/../share/kelvane3".
QString Installed_Data_Dir(const QString& programDir);

// Decides the folders for a program in `programDir`; `perUserDir` is the per-user data
// folder (made when it is chosen, with the copies of the provisioned files). Nothing is
// written into the program's folder.
ProgramFiles Locate_Program_Files(const QString& programDir, const QString& perUserDir);

}  // namespace kv
