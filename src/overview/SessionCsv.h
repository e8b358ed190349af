#pragma once
// A session as text for spreadsheets and scripts: the records in one file, the session's
// details and figures in a second one beside it (NAME.csv and NAME-details.csv), so the
// records are a plain table that every tool reads from its first line. UTF-8 (plain
// ASCII unless a marker's note or a detail holds more), lines ending in "\r\n" as the
// CSV convention has it. Numbers are written the same on every machine, whatever its
// locale, in one of two forms: ',' between fields and '.' as the decimal mark (the
// default), or ';' between fields and ',' as the decimal mark, as spreadsheets in German
// and many other locales read them.
//
// The records (one line per record of the data file, the first reading being record 1):
//
//   record,time_s,time_mm_ss,reading_counts,dial,held,link_loss,bd_fall_dial,bd_count,marker
//   1,0.150,00:00.150,30000,3.42,1,0,0.000,0.0,
//
// record: 1, 2, ... in file order; time_s: the stamp (sound position) in seconds;
// time_mm_ss: the same as minutes:seconds; reading_counts: the raw reading in counts;
// dial: the dial value (reading + 4995) / 10240 to two decimals; held: 1 when a
// body-motion hold froze the needle at it; link_loss: 1 when the reading is 0 (sensor
// link lost); bd_fall_dial: the fall BD COUNT counted at it, in dial units (40 steps of
// 256 counts make one), else 0; bd_count: BD COUNT as the meter shows it after this
// record; marker: the notes of the markers set while this reading stood, joined by " | ".
//
// The details: two columns, item and value, one line per item (see SessionDetailsCsv).

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <vector>

#include "overview/SessionDetails.h"
#include "overview/SessionScan.h"

class QIODevice;

namespace kv {

class SessionRecords;

struct CsvFormat {
    char separator = ',';
    char decimal = '.';
    static CsvFormat Semicolon() { return CsvFormat{';', ','}; }
};

QByteArray SessionCsvHeader(CsvFormat f = CsvFormat{});
// Writes the header and one line per record, reading the records from the start (a
// block at a time). `scan` is the scan of the same records. False with a one-line reason
// when the records cannot be read or the device refuses the bytes.
bool WriteSessionCsv(SessionRecords& records, const SessionScan& scan, const std::vector<SessionMarker>& markers,
                     CsvFormat f, QIODevice& out, QString& error);

// The details file: the session's name and start, its figures (SummaryItems) and what is
// known of the recording:
//   item,value
//   session,Session 1.kvd
//   start,2024-05-01 10:15:03
//   start_from,data file time        ("recording" when the recording told it)
//   duration_s,6.000 ... markers,0, left_over_bytes,0
//   instrument_model,... instrument_serial, boot_version, firmware_version, gain_at_start,
//   recorded_with,... exported_by,Kelvane 3 2.0.4
QByteArray SessionDetailsCsv(const QString& sessionName, const SessionSummary& summary, const SessionDetails& details,
                             const QDateTime& start, bool startFromRecording, CsvFormat f = CsvFormat{});

// "mm:ss.fff" of a stamp: minutes are not reduced modulo 60 and show at least two
// digits; a negative stamp has a leading '-'.
QByteArray CsvTimeText(int64_t ms, char decimal = '.');
// A stamp in seconds to three decimals ("1.950").
QByteArray CsvSecondsText(int64_t ms, char decimal = '.');
// The dial value of a reading to two decimals, rounded half away from zero ("3.69").
QByteArray CsvDialText(int32_t reading, char decimal = '.');
// A text as one field: quoted when it holds the separator, a quote or a line break; a
// text a spreadsheet would take for a formula (=, +, -, @ first) starts with a "'".
QByteArray CsvField(const QString& text, CsvFormat f = CsvFormat{});

}  // namespace kv
