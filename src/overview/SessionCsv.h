#pragma once
// A session as comma-separated text for spreadsheets: a header line, then one line per
// record. Plain ASCII (so also UTF-8), '.' as the decimal mark whatever the locale,
// lines ending in "\r\n" as the CSV convention has it.
//
//   record,time_ms,time,reading,dial,held,link_loss,bd_steps
//   2,20,00:00.020,32768,3.69,1,0,0
//
// record: the record's number in the data file; time_ms: its stamp (sound position in
// ms); time: the same as minutes:seconds.milliseconds; reading: the raw reading; dial:
// the dial value (reading + 4995) / 10240 to two decimals; held: 1 when a body-motion
// hold froze the needle at it; link_loss: 1 when the reading is 0 (sensor link lost);
// bd_steps: the steps of a BD COUNT fall counted at it, else 0.

#include <QByteArray>
#include <cstdint>

#include "overview/SessionSeries.h"

class QIODevice;

namespace kv {

QByteArray SessionCsvHeader();
// Writes the header and every record; false when the device refuses the bytes.
bool WriteSessionCsv(const SessionSeries& s, QIODevice& out);

// "mm:ss.fff" of a stamp: minutes are not reduced modulo 60 and show at least two
// digits; a negative stamp has a leading '-'.
QByteArray CsvTimeText(int64_t ms);
// The dial value of a reading to two decimals, rounded half away from zero ("3.69").
QByteArray CsvDialText(int32_t reading);

}  // namespace kv
