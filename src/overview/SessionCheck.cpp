/*
 * Checks that a file given to an export is a readable session and finds the sound file that pairs
 * with it. CheckSession rewinds the records and refuses a file with no readings, then reads on as
 * far as asked so that a read error comes out. It then checks the header of the sound file that
 * SoundFileBeside finds and reports the sound's length.
 */
#include "overview/SessionCheck.h"

#include <QFileInfo>

#include "overview/SessionRecords.h"
#include "platform/WavFile.h"
#include "recording/RecordingMath.h"

namespace kv {

QString SoundFileBeside(const QString& kvd)
{
    const QFileInfo in(kvd);
    QString folder = in.path();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    const QString wav = FindPartner(folder, in.completeBaseName(), QStringLiteral("wav"));
    // A partner that resolves to the data file itself counts as none, as does one that does not
    // exist.
    return QFileInfo(wav).absoluteFilePath() != in.absoluteFilePath() && QFileInfo::exists(wav) ? wav : QString();
}

bool CheckSession(const QString& kvd, int64_t& soundMs, QString& error, bool everyRecord)
{
    // Set first, so that soundMs is negative on every false return and when there is no sound
    // file.
    soundMs = -1;
    FileRecords records(kvd);
    if (!records.rewind(error))
        return false;
    if (records.count() == 0) {
        error = records.size() == 0 ? QStringLiteral("%1: an empty file, not a session's data file").arg(kvd)
                                    : QStringLiteral("%1: holds no readings; there is nothing to export").arg(kvd);
        return false;
    }
    DataRecord r;
    // next runs before everyRecord is tested, so the first record is read even when everyRecord is
    // false; when it is true, the loop reads every record until next fails.
    while (records.next(r) && everyRecord) {
    }
    if (!records.error().isEmpty()) {
        error = records.error();
        return false;
    }
    const QString wav = SoundFileBeside(kvd);
    if (!wav.isEmpty()) {
        WavInfo info;
        QString why;
        if (!QFileInfo(wav).isFile() || !readWavFile(wav, info, why)) {
            error = QStringLiteral("%1: the session's sound file is not a sound file%2")
                        .arg(wav, why.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(why));
            return false;
        }
        soundMs = info.lengthMs();
    }
    return true;
}

}  // namespace kv
