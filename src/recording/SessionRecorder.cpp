#include "recording/SessionRecorder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryFile>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/SoundControl.h"
#include "platform/WidgetColours.h"
#include "recording/RecordingMath.h"
#include "shell/SessionState.h"

namespace kv {

SessionRecorder::SessionRecorder(SessionState& state, Clock& clock, Dialogs& dialogs, RecordingView view)
    : s_(state), clock_(clock), dialogs_(dialogs), v_(std::move(view))
{
    soundPosition = [this] { return v_.sound ? static_cast<int32_t>(v_.sound->position()) : 0; };
}

// Sets the device up the way every "Open" expects it.
static void Prepare_Open(SoundControl& mm)
{
    mm.setNotify(false);
    mm.setWait(true);
    mm.setShareable(false);
    mm.setDeviceType(QStringLiteral("WaveAudio"));
    mm.setRecordMode(SoundControl::RecordOverwrite);
    mm.setTimeFormat(0);
}

void SessionRecorder::Record_Start()
{
    // Each step is attempted whatever became of the one before.
    if (SoundControl* mm = v_.sound) {
        mm->setCommand(QStringLiteral("Close"));
        Prepare_Open(*mm);
        mm->setFileName(s_.Record_Template);
        if (!s_.App_Dir.isEmpty())
            mm->setWorkingFile(QDir(s_.App_Dir).filePath(QStringLiteral("tmp_record.wav")));
        mm->setCommand(QStringLiteral("Open"));
        mm->setPlayEnabled(false);
        mm->setStopEnabled(true);
    }
    s_.Recording_Made = true;
    Data_File.close();
    s_.Data_File_Name = s_.Tmp_File;
    QFile::remove(s_.Data_File_Name);
    Data_File.openReadWrite(s_.Data_File_Name);
    s_.Record_Count = 1;
    lastSync_ = clock_.monotonic();
}

void SessionRecorder::Recording_Started(int errorCode)
{
    if (errorCode != 0) {
        // The device did not record: no data either, and the user is told why.
        const QString why = v_.sound ? v_.sound->errorMessage() : QString();
        dialogs_.message(QStringLiteral("The recording could not be started: %1").arg(why), MsgButtons::OK,
                         MsgIcon::Exclamation, AppTitle());
        return;
    }
    s_.Audio_Pos_Time = clock_.monotonic();
    if (v_.lblLoadedFile)
        v_.lblLoadedFile->setText(QStringLiteral("buffer"));
    s_.Recording = true;
    if (v_.lblWAVTime)
        SetForeColour(v_.lblWAVTime, Palette::Red);
    if (v_.setModeLabel)
        v_.setModeLabel(QStringLiteral("record"), Palette::Red, true);
}

void SessionRecorder::Refresh_Time_Base(int32_t& Last_Audio_Pos)
{
    if (s_.Recording) {
        const int32_t p = soundPosition();
        if (p > Last_Audio_Pos) {
            Last_Audio_Pos = p;
            s_.Audio_Pos_Time = clock_.monotonic();
            s_.Audio_Pos = soundPosition();
        }
    } else {
        Last_Audio_Pos = 0;
        s_.Audio_Pos = 0;
    }
}

void SessionRecorder::Write_Reading_Record()
{
    const double now = clock_.monotonic();
    DataRecord r;
    r.Rec_Reading = s_.Reading;
    r.Rec_Time = RecordStamp(now, s_.Audio_Pos_Time, s_.Audio_Pos);
    r.Rec_Type = kRecordType;
    Data_File.writeRecord(s_.Record_Count, r);
    // Every record is with the operating system already; once a second it goes on to
    // the disk, so even a power cut loses at most about a second of readings.
    if (now - lastSync_ >= kSyncEvery) {
        Data_File.sync();
        lastSync_ = now;
    }
}

void SessionRecorder::Close_Files()
{
    if (v_.sound)
        v_.sound->setCommand(QStringLiteral("Close"));
    Data_File.close();
}

namespace {

namespace fs = std::filesystem;

fs::path Native(const QString& p)
{
    return fs::path(QDir::toNativeSeparators(p).toStdWString());
}

// A fresh unused name in `folder` (the file is created empty and kept).
QString Reserve_Temp_Name(const QString& folder, const QString& suffix, QString& why)
{
    QTemporaryFile t(QDir(folder).filePath(QStringLiteral(".kvsave-XXXXXX") + suffix));
    t.setAutoRemove(false);
    if (!t.open()) {
        why = t.errorString();
        return {};
    }
    return t.fileName();
}

// Moves each temporary file onto its final name. Existing finals are moved aside
// first and put back if any move fails, so either all finals are new or all are old.
bool Replace_Files(const std::vector<std::pair<QString, QString>>& moves, QString& failedFile, QString& why)
{
    std::vector<std::pair<QString, QString>> asides;  // final -> its backup
    std::vector<QString> placed;
    std::error_code ec;
    // The new files get the access rights of the files they replace, or those of an
    // ordinary new file (temporary files are created readable by their owner only).
    for (const auto& m : moves) {
        const QFileDevice::Permissions rights = QFileInfo::exists(m.second)
            ? QFile::permissions(m.second)
            : QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser
                | QFileDevice::ReadGroup | QFileDevice::ReadOther;
        QFile::setPermissions(m.first, rights);
    }
    auto undo = [&] {
        std::error_code ignore;
        for (const QString& f : placed)
            fs::remove(Native(f), ignore);
        for (const auto& a : asides)
            fs::rename(Native(a.second), Native(a.first), ignore);
    };
    for (const auto& m : moves) {
        if (!QFileInfo::exists(m.second))
            continue;
        const QString backup = m.first + QStringLiteral(".old");
        fs::rename(Native(m.second), Native(backup), ec);
        if (ec) {
            failedFile = m.second;
            why = QString::fromStdString(ec.message());
            undo();
            return false;
        }
        asides.emplace_back(m.second, backup);
    }
    for (const auto& m : moves) {
        fs::rename(Native(m.first), Native(m.second), ec);
        if (ec) {
            failedFile = m.second;
            why = QString::fromStdString(ec.message());
            undo();
            return false;
        }
        placed.push_back(m.second);
    }
    std::error_code ignore;
    for (const auto& a : asides)
        fs::remove(Native(a.second), ignore);
    return true;
}

bool Copy_File_Into(const QString& from, const QString& to, QString& why)
{
    QFile in(from);
    QFile out(to);
    if (!in.open(QIODevice::ReadOnly)) {
        why = in.errorString();
        return false;
    }
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        why = out.errorString();
        return false;
    }
    while (!in.atEnd()) {
        const QByteArray block = in.read(1 << 16);
        if (block.isEmpty() && in.error() != QFile::NoError) {
            why = in.errorString();
            return false;
        }
        if (out.write(block) != block.size()) {
            why = out.errorString();
            return false;
        }
    }
    if (!out.flush()) {
        why = out.errorString();
        return false;
    }
    out.close();
    if (out.error() != QFile::NoError) {
        why = out.errorString();
        return false;
    }
    return true;
}

}  // namespace

bool SessionRecorder::Save_Pair(const QString& wav, const QString& kvd, QString& failedFile, QString& why)
{
    const QString folder = QFileInfo(wav).absolutePath();
    failedFile = wav;
    const QString tmpWav = Reserve_Temp_Name(folder, QStringLiteral(".wav"), why);
    if (tmpWav.isEmpty())
        return false;
    failedFile = kvd;
    const QString tmpKvd = Reserve_Temp_Name(folder, QStringLiteral(".kvd"), why);
    if (tmpKvd.isEmpty()) {
        QFile::remove(tmpWav);
        return false;
    }
    auto dropTemps = [&] {
        QFile::remove(tmpWav);
        QFile::remove(tmpKvd);
    };

    // The sound.
    failedFile = wav;
    if (!v_.sound) {
        why = QStringLiteral("there is no sound device");
        dropTemps();
        return false;
    }
    v_.sound->setFileName(tmpWav);
    v_.sound->setCommand(QStringLiteral("Save"));
    if (v_.sound->error() != SoundControl::NoError) {
        why = v_.sound->errorMessage();
        dropTemps();
        return false;
    }
    // The readings.
    failedFile = kvd;
    if (!Copy_File_Into(s_.Tmp_File, tmpKvd, why)) {
        dropTemps();
        return false;
    }
    if (!Replace_Files({{tmpWav, wav}, {tmpKvd, kvd}}, failedFile, why)) {
        dropTemps();
        return false;
    }
    return true;
}

void SessionRecorder::cmdSaveAs_Click()
{
    FileRequest req;
    req.save = true;
    req.filter = QStringLiteral("WAV file (*.wav*)|*.wav");
    req.overwritePrompt = true;
    const std::optional<QString> chosen = dialogs_.chooseFile(req);
    if (!chosen || chosen->isEmpty())
        return;
    const FilePair pair = SaveAsPair(*chosen);

    // The data file is closed so its copy is complete, and opened again afterwards.
    Data_File.close();
    QString failedFile, why;
    const bool ok = Save_Pair(pair.wav, pair.kvd, failedFile, why);
    if (!s_.Data_File_Name.isEmpty())
        Data_File.openReadWrite(s_.Data_File_Name);
    if (!ok) {
        dialogs_.message(QStringLiteral("The recording could not be saved: \"%1\" could not be written (%2). "
                                        "Nothing was changed.")
                             .arg(QDir::toNativeSeparators(failedFile), why),
                         MsgButtons::OK, MsgIcon::Exclamation, AppTitle());
        return;
    }
    if (v_.cmdSaveAs)
        v_.cmdSaveAs->setEnabled(false);
    if (v_.lblLoadedFile)
        v_.lblLoadedFile->setText(pair.base);
    if (pairSaved)
        pairSaved(pair.wav, pair.kvd);
}

}  // namespace kv
