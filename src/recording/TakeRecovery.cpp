#include "recording/TakeRecovery.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/WavFile.h"
#include "recording/DataFile.h"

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
    out.records = int32_t(qMax<qint64>(0, whole / kRecordLength - 1));
    out.lastStampMs = 0;
    if (out.records > 0 && data.open(QIODevice::ReadOnly) && data.seek(whole - kRecordLength)) {
        const QByteArray last = data.read(kRecordLength);
        if (last.size() == kRecordLength)
            out.lastStampMs = DecodeRecord(last.constData()).Rec_Time;
    }
    out.soundOnDiskMs = out.soundMs;

    // Sound the input had taken in but not yet handed over when the program died is
    // lost; silence stands in for it up to the last reading, as a recording that is
    // stopped is made as long as the time it ran, so every reading plays in step.
    if (out.lastStampMs > out.soundMs) {
        const qint64 missing = info.format.bytesForMs(out.lastStampMs - out.soundMs + 1);
        QFile sound(wav);
        if (sound.open(QIODevice::ReadWrite) && sound.seek(info.dataOffset + info.dataSize)) {
            const char fill = info.format.bitsPerSample == 8 ? char(0x80) : char(0);
            const QByteArray block(int(qMin<qint64>(missing, 1 << 16)), fill);
            qint64 left = missing;
            while (left > 0) {
                const qint64 n = qMin<qint64>(left, block.size());
                if (sound.write(block.constData(), n) != n)
                    break;
                left -= n;
            }
            sound.close();
            if (repairWavFile(wav, why) && readWavFile(wav, info, why))
                out.soundMs = info.lengthMs();
        }
    }
    return true;
}

}  // namespace kv
