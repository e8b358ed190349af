#pragma once
// The dial as a BIDS physiological recording: `*_recording-meter_physio.tsv.gz` (no
// header line, one line per sample, gzip-compressed) and its `*_physio.json`.
//
// 50 samples a second (one per reading period); sample k stands for sound position 20k
// ms and holds the last reading stamped at or before it, as the EDF+ export samples it.
// Two columns: "dial", the dial value (reading + 4995) / 10240 to four decimals, and
// "reading", the reading in counts. Where there is no reading (before the first one, in
// a stretch of kGapMs or more without one) both are "n/a"; a reading of 0 (the sensor
// link lost) has no dial value ("n/a") and reading 0. The samples end with the
// session's last reading period.

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include "overview/SessionDetails.h"
#include "overview/SessionScan.h"

class QIODevice;

namespace kv {

class SessionRecords;

constexpr int kBidsRate = 50;

// Samples of a session that lasts `durationMs`.
int64_t BidsSamplesFor(int64_t durationMs);

// Writes the compressed samples of the records (read from the start) to `out`. False with
// a one-line reason when the records cannot be read or the device refuses the bytes.
bool WriteBidsPhysio(SessionRecords& records, const SessionScan& scan, QIODevice& out, QString& error,
                     int64_t* samples = nullptr);

// The sidecar: SamplingFrequency, StartTime, Columns and each column's description and
// units, and what is known of the recording (the instrument's model, serial number and
// versions, the gain at the start, the program that recorded it and the one that wrote
// the export; the start's date and time).
QByteArray BidsPhysioJson(const SessionDetails& details, const QDateTime& start);

}  // namespace kv
