#pragma once
// The hand-made session the export tests share, and its CSV line by line. The session is
// built from these very lines (record number, stamp, reading), so each line is both a
// record of the table and what the CSV export must make of it:
// - records 1-5: the meter's fresh start (history 0, 0) catches body motion: held;
// - 13: a jump of 200 counts: held until more than 0.5 s after the last detection (17);
// - 22: a fall of 1400 counts; held at first, so the checkpoint at 21 saw none and the
//   one at 31 (ten processed readings later, no hold) counts 1400/256 = 5 steps, 0.125
//   dial units, and BD COUNT shows 0.1 from there on;
// - 33: the link lost (reading 0), held with the five after it (second difference);
// - 41: a stamp 100 ms behind the one before: the feeder skips it, so the checkpoint
//   after 40 falls on 42; and no reading is stamped from the end of 40's period (6.020 s)
//   to 42 (6.3 s): a gap of 280 ms;
// - 44 -> 45: no reading for 900 ms, a gap from 6.620 s (the end of 44's period) to 7.5 s;
// - 48 ends the session at 7.980 + 0.020 = 8.000 s.
// Markers (SessionExtras) go to the reading that stood when each was set.

#include <QByteArray>
#include <QList>
#include <vector>

#include "overview/SessionDetails.h"
#include "overview_test_util.h"

namespace kvtest {

struct CsvLine {
    const char* numbers;  // the fields before the marker, in the default form
    const char* marker;   // the marker field (the same in both forms)
};

inline const std::vector<CsvLine>& HandMadeLines()
{
    static const std::vector<CsvLine> lines = {
        {"1,0.150,00:00.150,30000,3.42,1,0,0.000,0.0", "start"},
        {"2,0.300,00:00.300,30000,3.42,1,0,0.000,0.0", ""},
        {"3,0.450,00:00.450,30000,3.42,1,0,0.000,0.0", ""},
        {"4,0.600,00:00.600,30000,3.42,1,0,0.000,0.0", ""},
        {"5,0.750,00:00.750,30000,3.42,1,0,0.000,0.0", ""},
        {"6,0.900,00:00.900,30000,3.42,0,0,0.000,0.0", "\"Atem angehalten; \"\"tief\"\", \xc3\xbc | second\""},
        {"7,1.050,00:01.050,30000,3.42,0,0,0.000,0.0", ""},
        {"8,1.200,00:01.200,30000,3.42,0,0,0.000,0.0", ""},
        {"9,1.350,00:01.350,30000,3.42,0,0,0.000,0.0", ""},
        {"10,1.500,00:01.500,30000,3.42,0,0,0.000,0.0", ""},
        {"11,1.650,00:01.650,30000,3.42,0,0,0.000,0.0", ""},
        {"12,1.800,00:01.800,30000,3.42,0,0,0.000,0.0", ""},
        {"13,1.950,00:01.950,30200,3.44,1,0,0.000,0.0", ""},
        {"14,2.100,00:02.100,30200,3.44,1,0,0.000,0.0", ""},
        {"15,2.250,00:02.250,30200,3.44,1,0,0.000,0.0", ""},
        {"16,2.400,00:02.400,30200,3.44,1,0,0.000,0.0", ""},
        {"17,2.550,00:02.550,30200,3.44,1,0,0.000,0.0", ""},
        {"18,2.700,00:02.700,30200,3.44,0,0,0.000,0.0", ""},
        {"19,2.850,00:02.850,30200,3.44,0,0,0.000,0.0", ""},
        {"20,3.000,00:03.000,30200,3.44,0,0,0.000,0.0", "'=SUM(A1)"},
        {"21,3.150,00:03.150,30200,3.44,0,0,0.000,0.0", ""},
        {"22,3.300,00:03.300,28800,3.30,1,0,0.000,0.0", ""},
        {"23,3.450,00:03.450,28800,3.30,1,0,0.000,0.0", ""},
        {"24,3.600,00:03.600,28800,3.30,1,0,0.000,0.0", ""},
        {"25,3.750,00:03.750,28800,3.30,1,0,0.000,0.0", ""},
        {"26,3.900,00:03.900,28800,3.30,1,0,0.000,0.0", ""},
        {"27,4.050,00:04.050,28800,3.30,0,0,0.000,0.0", ""},
        {"28,4.200,00:04.200,28800,3.30,0,0,0.000,0.0", ""},
        {"29,4.350,00:04.350,28800,3.30,0,0,0.000,0.0", ""},
        {"30,4.500,00:04.500,28800,3.30,0,0,0.000,0.0", ""},
        {"31,4.650,00:04.650,28800,3.30,0,0,0.125,0.1", ""},
        {"32,4.800,00:04.800,28800,3.30,0,0,0.000,0.1", ""},
        {"33,4.950,00:04.950,0,0.49,1,1,0.000,0.1", ""},
        {"34,5.100,00:05.100,28800,3.30,1,0,0.000,0.1", ""},
        {"35,5.250,00:05.250,28800,3.30,1,0,0.000,0.1", ""},
        {"36,5.400,00:05.400,28800,3.30,1,0,0.000,0.1", ""},
        {"37,5.550,00:05.550,28800,3.30,1,0,0.000,0.1", ""},
        {"38,5.700,00:05.700,28800,3.30,1,0,0.000,0.1", ""},
        {"39,5.850,00:05.850,28800,3.30,0,0,0.000,0.1", ""},
        {"40,6.000,00:06.000,28800,3.30,0,0,0.000,0.1", ""},
        {"41,5.900,00:05.900,28800,3.30,0,0,0.000,0.1", ""},
        {"42,6.300,00:06.300,28800,3.30,0,0,0.000,0.1", ""},
        {"43,6.450,00:06.450,28800,3.30,0,0,0.000,0.1", ""},
        {"44,6.600,00:06.600,28800,3.30,0,0,0.000,0.1", ""},
        {"45,7.500,00:07.500,28800,3.30,0,0,0.000,0.1", ""},
        {"46,7.650,00:07.650,28800,3.30,0,0,0.000,0.1", ""},
        {"47,7.800,00:07.800,28800,3.30,0,0,0.000,0.1", ""},
        {"48,7.980,00:07.980,28800,3.30,0,0,0.000,0.1", "after the end"},
    };
    return lines;
}

// (reading, stamp in ms) of the table's first `count` records (all when negative).
inline std::vector<std::pair<int32_t, int32_t>> HandMadeRecords(int count = -1)
{
    std::vector<std::pair<int32_t, int32_t>> recs;
    for (const CsvLine& l : HandMadeLines()) {
        if (count >= 0 && int(recs.size()) == count)
            break;
        const QList<QByteArray> f = QByteArray(l.numbers).split(',');
        const QList<QByteArray> s = f[1].split('.');
        recs.emplace_back(f[3].toInt(), s[0].toInt() * 1000 + s[1].toInt());
    }
    return recs;
}

// The data file of the table, ending in 5 bytes of a cut-off record.
inline QByteArray HandMadeSession()
{
    return dataFileBytes(HandMadeRecords()) + QByteArray("\x01\x02\x03\x04\x05", 5);
}

// The markers of the session: before the first reading, two while record 6 stood (one
// with the separators and a quote in it), one a spreadsheet would take for a formula,
// one after the end.
inline kv::SessionExtras HandMadeExtras()
{
    kv::SessionExtras e;
    e.markers = {{99999, QStringLiteral("after the end")},
                 {1000, QStringLiteral("Atem angehalten; \"tief\", \u00fc")},
                 {10, QStringLiteral("start")},
                 {1020, QStringLiteral("second")},
                 {3000, QStringLiteral("=SUM(A1)")}};
    e.details.start = QDateTime(QDate(2024, 5, 1), QTime(10, 15, 3, 250));
    e.details.instrumentModel = QStringLiteral("KV3, rev. B");
    e.details.instrumentSerial = QStringLiteral("004711");
    e.details.bootVersion = QStringLiteral("1.2");
    e.details.firmwareVersion = QStringLiteral("3.07");
    e.details.gainAtStart = QStringLiteral("12");
    e.details.programVersion = QStringLiteral("2.0.3");
    return e;
}

}  // namespace kvtest
