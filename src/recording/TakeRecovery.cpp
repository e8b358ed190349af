#include "recording/TakeRecovery.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/WavFile.h"
#include "recording/DataFile.h"
#include "recording/StampCheck.h"

namespace kv {

QString TakeMarkPath(const QString& appDir)
{
    return QDir(appDir).filePath(QStringLiteral("tmp_take.unsaved"));
}

void MarkTakeUnsaved(const QString& appDir)
{
    QFile f(TakeMarkPath(appDir));
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        f.write("An unsaved take: tmp_record.wav and tmp.kvd\n");
        f.close();
    }
}

void ClearTakeMark(const QString& appDir)
{
    QFile::remove(TakeMarkPath(appDir));
}

bool TakeMarked(const QString& appDir)
{
    return QFileInfo::exists(TakeMarkPath(appDir));
}

namespace {

// The stamp of the data file's last whole record (0 when it has none).
int32_t LastStamp(const QString& kvd)
{
    QFile data(kvd);
    const qint64 whole = data.size() - data.size() % kRecordLength;
    if (whole < 2 * kRecordLength || !data.open(QIODevice::ReadOnly) || !data.seek(whole - kRecordLength))
        return 0;
    const QByteArray last = data.read(kRecordLength);
    return last.size() == kRecordLength ? DecodeRecord(last.constData()).Rec_Time : 0;
}

// The first record (1-based) of the `whole` bytes of data file `data` that cannot be a
// recording's, and why; 0 when every one can. Read a block at a time.
int64_t FirstBadRecord(QFile& data, qint64 whole, int64_t soundMs, QString& why)
{
    if (!data.seek(0))
        return 0;
    StampCheck stamps(soundMs);
    int64_t n = 1;
    while (n * kRecordLength <= whole) {
        const QByteArray block = data.read(qMin<qint64>(whole - (n - 1) * kRecordLength, 4096 * kRecordLength));
        if (block.size() < kRecordLength)
            return 0;  // unreadable: what was read is kept as it is
        for (qint64 off = 0; off + kRecordLength <= block.size(); off += kRecordLength, ++n) {
            const DataRecord r = DecodeRecord(block.constData() + off);
            if (n == 1) {
                if (!(r == DataRecord{})) {
                    why = QStringLiteral("the data file does not begin as a data file");
                    return n;
                }
                continue;
            }
            if (r.Rec_Type != kRecordType || r.Rec_Reading < 0 || r.Rec_Reading > 65535) {
                why = QStringLiteral("record %1 is not a reading").arg(n);
                return n;
            }
            if (!stamps.accept(r.Rec_Time)) {
                why = QStringLiteral("record %1 is %2").arg(n).arg(stamps.why(r.Rec_Time));
                return n;
            }
        }
    }
    return 0;
}

}  // namespace

QString Describe_Take_Cut(const RecoveredTake& take)
{
    if (take.cutAtRecord <= 0)
        return {};
    return QStringLiteral("The data file was cut before its record %1 (%2): the %3 record(s) from there on cannot "
                          "be a recording's and were put aside in %4.")
        .arg(take.cutAtRecord)
        .arg(take.cutReason)
        .arg(take.recordsCut)
        .arg(QFileInfo(take.cutFile).fileName());
}

QString TakeCutFile(const QString& kvd)
{
    return kvd + QStringLiteral(".cut");
}

bool FitTakeToSound(const QString& wav, const QString& kvd, TakeFit& out, QString& why)
{
    out = TakeFit{};
    WavInfo info;
    if (!readWavFile(wav, info, why))
        return false;
    out.soundMs = info.lengthMs();
    const int32_t last = LastStamp(kvd);
    if (last <= out.soundMs)
        return true;

    // Silence up to the last reading, as far as the disk takes it.
    const qint64 wanted = last - out.soundMs + 1;
    const qint64 missingBytes = info.format.bytesForMs(wanted);
    QFile sound(wav);
    if (!sound.open(QIODevice::ReadWrite | QIODevice::Unbuffered) || !sound.seek(info.dataOffset + info.dataSize)) {
        out.why = sound.errorString();
    } else {
        const char fill = info.format.bitsPerSample == 8 ? char(0x80) : char(0);
        const QByteArray block(int(qMin<qint64>(missingBytes, 1 << 16)), fill);
        qint64 left = missingBytes;
        while (left > 0) {
            // A short write is followed by one that says why it stopped.
            const qint64 put = sound.write(block.constData(), qMin<qint64>(left, block.size()));
            if (put <= 0) {
                out.why = sound.errorString();
                break;
            }
            left -= put;
        }
        sound.close();
    }
    QString headerWhy;
    if (!repairWavFile(wav, headerWhy) || !readWavFile(wav, info, headerWhy)) {
        why = headerWhy;
        return false;
    }
    out.paddedMs = info.lengthMs() - out.soundMs;
    out.soundMs = info.lengthMs();
    if (last <= out.soundMs)
        return true;
    out.missingMs = last - out.soundMs;
    if (out.why.isEmpty())
        out.why = QStringLiteral("the sound file could not be written");

    // No room for the rest: the readings past the end of the sound are cut, whole
    // records only (the stamps only rise, so they are the file's last ones).
    QFile data(kvd);
    if (!data.open(QIODevice::ReadWrite)) {
        why = data.errorString();
        return false;
    }
    qint64 whole = data.size() - data.size() % kRecordLength;
    qint64 keep = whole;
    while (keep >= 2 * kRecordLength) {
        if (!data.seek(keep - kRecordLength))
            break;
        const QByteArray rec = data.read(kRecordLength);
        if (rec.size() != kRecordLength || DecodeRecord(rec.constData()).Rec_Time <= out.soundMs)
            break;
        keep -= kRecordLength;
    }
    if (keep != data.size() && !data.resize(keep)) {
        why = data.errorString();
        return false;
    }
    out.droppedRecords = int32_t((whole - keep) / kRecordLength);
    return true;
}

QString Describe_Take_Fit(const TakeFit& fit)
{
    if (fit.missingMs <= 0)
        return {};
    return QStringLiteral("The sound could not be completed: %1 s of silence after its end could not be written "
                          "(%2), so the last %3 readings, which have no sound, were left out.")
        .arg(QString::number(fit.missingMs / 1000.0, 'f', 1), fit.why)
        .arg(fit.droppedRecords);
}

bool RepairTake(const QString& wav, const QString& kvd, RecoveredTake& out, QString& why)
{
    if (!repairWavFile(wav, why))
        return false;
    WavInfo info;
    if (!readWavFile(wav, info, why))
        return false;
    out.soundMs = info.lengthMs();

    // The data file: whole records only (a write cut short leaves a fragment).
    QFile data(kvd);
    if (!data.exists()) {
        // Sound without readings is still a take: an empty data file goes with it.
        if (!data.open(QIODevice::WriteOnly)) {
            why = data.errorString();
            return false;
        }
        data.close();
    }
    const qint64 size = QFileInfo(kvd).size();
    const qint64 whole = size - size % kRecordLength;
    if (whole != size && !data.resize(whole)) {
        why = data.errorString();
        return false;
    }

    // Records that cannot be a recording's end the data file; they are kept beside it.
    if (whole >= kRecordLength && data.open(QIODevice::ReadWrite)) {
        QString bad;
        const int64_t first = FirstBadRecord(data, whole, out.soundMs, bad);
        if (first > 0) {
            const qint64 keep = RecordOffset(first);
            QFile cut(TakeCutFile(kvd));
            if (!data.seek(keep) || !cut.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                why = QStringLiteral("%1 (the records that cannot be kept could not be put aside: %2)")
                          .arg(bad, cut.errorString());
                return false;
            }
            for (QByteArray block; !(block = data.read(1 << 16)).isEmpty();) {
                if (cut.write(block) != block.size()) {
                    why = QStringLiteral("%1 (the records that cannot be kept could not be put aside: %2)")
                              .arg(bad, cut.errorString());
                    return false;
                }
            }
            cut.close();
            if (!data.resize(keep)) {
                why = data.errorString();
                return false;
            }
            out.cutAtRecord = int32_t(first);
            out.recordsCut = (whole - keep) / kRecordLength;
            out.cutReason = bad;
            out.cutFile = cut.fileName();
        }
        data.close();
    }
    const qint64 kept = QFileInfo(kvd).size();
    out.records = int32_t(qMax<qint64>(0, kept / kRecordLength - 1));
    out.lastStampMs = 0;
    if (out.records > 0 && data.open(QIODevice::ReadOnly) && data.seek(kept - kRecordLength)) {
        const QByteArray last = data.read(kRecordLength);
        if (last.size() == kRecordLength)
            out.lastStampMs = DecodeRecord(last.constData()).Rec_Time;
    }
    data.close();
    out.soundOnDiskMs = out.soundMs;

    // Sound the input had taken in but not yet handed over when the program died is
    // lost; silence stands in for it up to the last reading, as a recording that is
    // stopped is made as long as the time it ran, so every reading plays in step.
    if (!FitTakeToSound(wav, kvd, out.fit, why))
        return false;
    out.soundMs = out.fit.soundMs;
    out.records -= out.fit.droppedRecords;
    if (out.fit.droppedRecords > 0)
        out.lastStampMs = LastStamp(kvd);
    return true;
}

}  // namespace kv
