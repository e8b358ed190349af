// Arbitrary received bytes, in arbitrary chunks, through the stream reader's Com_Input
// with a recording switched on and off between calls: every carriage return gives exactly
// one reading, in the call that received it, and each reading while recording writes
// exactly one whole record holding that reading to the data file.
//
// Input: chunks, each a header byte (length in the low 6 bits, recording in bit 6,
// remote sensor in bit 7) and that many received bytes.
#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstdint>
#include <vector>

#include "support/FakeClock.h"
#include "link/StreamReader.h"
#include "platform/Clock.h"
#include "platform/CommControl.h"
#include "recording/DataFile.h"
#include "state/SessionState.h"
#include "shell/PassReading.h"

using namespace kv;

namespace {
QTemporaryDir* Dir = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    new QCoreApplication(*argc, *argv);  // kept for the life of the process
    Dir = new QTemporaryDir;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SessionState s;
    s.Model_Number = static_cast<int16_t>(size % 5);
    FakeClock clock;
    clock.processQtEvents = false;
    MemoryCommControl comm;
    comm.open();
    StreamReader reader(s, comm, clock, {});

    DataFile file;
    const QString path = Dir->filePath(QStringLiteral("fuzz.kvd"));
    QFile::remove(path);
    if (!file.openReadWrite(path))
        __builtin_trap();
    std::vector<int32_t> written;  // reading of every record written, in order
    int hookCalls = 0;
    reader.writeRecord = [&](int32_t reading, double) {
        ++hookCalls;
        s.Record_Count += 1;  // as the recorder numbers its records
        DataRecord r;
        r.Rec_Reading = reading;
        r.Rec_Time = s.Audio_Pos;
        r.Rec_Type = kRecordType;
        if (!file.writeRecord(s.Record_Count, r))
            __builtin_trap();
        written.push_back(reading);
    };

    uint64_t returns = 0;
    size_t i = 0;
    while (i < size) {
        const uint8_t head = data[i++];
        const size_t len = std::min<size_t>(head & 0x3F, size - i);
        const QByteArray chunk(reinterpret_cast<const char*>(data + i), static_cast<int>(len));
        i += len;
        s.Phase = (head & 0x40) != 0 ? kv::RecordPhase::Recording : kv::RecordPhase::Idle;
        s.Sensor_Remote = (head & 0x80) != 0;
        const int hooksBefore = hookCalls;

        comm.received += chunk;
        kv::Take_Pass_Reading(s, reader.Com_Input());

        const int crs = chunk.count('\r');
        returns += crs;
        if (reader.Passes != crs || s.Data_Ready != (crs > 0) || reader.Frames_Decoded != returns)
            __builtin_trap();
        if (!comm.received.isEmpty())
            __builtin_trap();  // everything received was taken
        const int expectRecords = s.Recording() ? crs : 0;
        if (hookCalls - hooksBefore != expectRecords)
            __builtin_trap();
    }

    // The data file holds whole records, record n the n-th reading written.
    if (file.size() % kRecordLength != 0 || file.size() != qint64(written.size()) * kRecordLength)
        __builtin_trap();
    for (size_t n = 0; n < written.size(); ++n) {
        DataRecord r;
        if (!file.readRecord(static_cast<int32_t>(n + 1), r) || r.Rec_Reading != written[n] ||
            r.Rec_Type != kRecordType)
            __builtin_trap();
    }
    return 0;
}
