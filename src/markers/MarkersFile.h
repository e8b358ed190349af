#pragma once
// The markers file beside a recording pair: "NAME.kvm" for "NAME.wav" and "NAME.kvd".
// UTF-8 JSON holding what is known of the recording beyond its data file and the
// markers set in it:
//
//   {
//     "kelvane3_markers": 1,
//     "details": { "start": "2026-05-01T10:15:03.250+02:00", "instrument_model": "3",
//                  "instrument_serial": "KV3A12", "boot_version": "1.2",
//                  "firmware_version": "3.4", "gain_at_start": "4",
//                  "program_version": "Kelvane 3 2.0.4" },
//     "markers": [ { "time_ms": 61340, "note": "door closed" },
//                  { "time_ms": 70000, "note": "answer", "duration_ms": 12500 }, ... ]
//   }
//
// A marker of a kind has "kind", 1 to 9; a plain marker has none, so files written
// before kinds existed read as plain markers and a file without kinds is written back
// byte for byte.
// A marker that lasts (a span marked) has "duration_ms", whole ms from its time; one
// without it is a point in time, as every marker of a file written before markers
// could last. The format's number stays 1: a file without durations reads as it did,
// and a program that does not know durations reads a file with them as points.
// "start" is the local date and time of sound position 0; "time_ms" is a sound position
// in ms, as the data file's stamps. Details that are not known are left out. The file is
// always replaced whole (QSaveFile): a write that fails leaves the old file as it was.
// The data file's format is not touched.

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include "overview/SessionDetails.h"

namespace kv {

// "NAME.kvm" beside the pair of the sound or data file `pairFile`.
QString MarkersFileFor(const QString& pairFile);

QByteArray MarkersFileBytes(const SessionExtras& extras);
// False with a one-line reason when `bytes` is not a markers file.
bool ParseMarkersFile(const QByteArray& bytes, SessionExtras& out, QString& why);

enum class MarkersRead { Read, Missing, Bad };
// Reads the markers file `path`; `why` says what is wrong with a bad one.
MarkersRead ReadMarkersFile(const QString& path, SessionExtras& out, QString& why);
// Replaces `path` whole; false with the reason (the old file is then untouched).
bool WriteMarkersFile(const QString& path, const SessionExtras& extras, QString& why);

// The details as JSON, and back (both used by the take's working file too).
QJsonObject DetailsJson(const SessionDetails& d);
SessionDetails DetailsFromJson(const QJsonObject& o);

}  // namespace kv
