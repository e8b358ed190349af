#pragma once
// A session written into a BIDS dataset folder, created or extended:
//
//   dataset_description.json  Name, BIDSVersion, DatasetType, GeneratedBy (when absent)
//   README                    what the dataset holds (when absent)
//   participants.tsv          one line per subject: a new subject's line is added
//   participants.json         its columns described (when absent)
//   sub-S/ses-E/beh/sub-S_ses-E_task-T_recording-meter_physio.tsv.gz   the dial (BidsPhysio)
//   sub-S/ses-E/beh/sub-S_ses-E_task-T_recording-meter_physio.json
//   sub-S/ses-E/beh/sub-S_ses-E_task-T_events.tsv                      (BidsEvents)
//   sub-S/ses-E/beh/sub-S_ses-E_task-T_events.json
//   sourcedata/sub-S/ses-E/beh/sub-S_ses-E_task-T.kvd, .wav, .kvm      the session's own files
//
// The dataset's own files are never replaced: what a lab wrote in them stays. The
// session's files are; a session whose files are there already is written only when
// the caller says so (`replace`), so a second session of a subject goes beside the first
// and never over it. Each file is written whole through a temporary file beside it.

#include <QString>
#include <QStringList>
#include <functional>

#include "exports/BidsNames.h"

class QIODevice;

namespace kv {

constexpr const char* kBidsVersion = "1.9.0";

struct BidsPlan {
    QString root;        // the dataset's folder
    BidsTarget target;
    QString beh;         // the session's folder, relative to root
    QString sourceDir;   // where the session's own files go, relative to root
    QString stem;        // sub-S_ses-E_task-T
    QStringList sessionFiles;  // every file of the session, relative to root
    QStringList sources;       // the session's own files to copy (absolute), in step with
    QStringList sourceCopies;  // their places in the dataset (relative to root)
    QStringList existing;      // of sessionFiles, those there already

    QString physio() const { return beh + QLatin1Char('/') + stem + QStringLiteral("_recording-meter_physio.tsv.gz"); }
    QString physioJson() const { return beh + QLatin1Char('/') + stem + QStringLiteral("_recording-meter_physio.json"); }
    QString events() const { return beh + QLatin1Char('/') + stem + QStringLiteral("_events.tsv"); }
    QString eventsJson() const { return beh + QLatin1Char('/') + stem + QStringLiteral("_events.json"); }
    QString path(const QString& relative) const;
};

// Where the session of data file `kvd` goes in the dataset at `root`, and which of its
// files are there already.
BidsPlan PlanBidsSession(const QString& root, const QString& kvd, const BidsTarget& target);

// Why `root` cannot hold a dataset; empty when it can (it may not exist yet).
QString BidsRootFault(const QString& root);

// Writes `path` whole from what `fill` writes to the device; false with the reason.
bool WriteWholeFile(const QString& path, const std::function<bool(QIODevice&)>& fill, QString& why);

// Creates what the dataset lacks (folder, description, README, participants files) and
// adds the subject to participants.tsv. False with a one-line reason.
bool ExtendBidsDataset(const BidsPlan& plan, QString& error);

// Copies the session's own files into sourcedata/. A file that already is its own copy
// (an export from the dataset's sourcedata) is left as it is.
bool CopyBidsSources(const BidsPlan& plan, QString& error);

}  // namespace kv
