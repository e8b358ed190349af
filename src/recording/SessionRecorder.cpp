#include "recording/SessionRecorder.h"

#include "recording/PairReplace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryFile>
#include <memory>
#include <vector>

#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/SoundControl.h"
#include "platform/WavFile.h"
#include "platform/WidgetColours.h"
#include "recording/RecordingMath.h"
#include "recording/TakeRecovery.h"
#include "state/SessionState.h"

namespace kv {

SessionRecorder::SessionRecorder(SessionState& state, Clock& clock, Dialogs& dialogs, RecordingView view)
    : s_(state), own_(state), clock_(clock), dialogs_(dialogs), v_(std::move(view)), session_(state, v_)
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
    recordStartError_.clear();
    if (SoundControl* mm = v_.sound) {
        mm->setCommand(QStringLiteral("Close"));
        Prepare_Open(*mm);
        mm->setFileName(s_.Record_Template);
        if (!s_.App_Dir.isEmpty())
            mm->setWorkingFile(TakeSoundPath(s_));
        mm->setCommand(QStringLiteral("Open"));
        if (mm->error() != SoundControl::NoError) {
            // Nothing can be recorded: the last take's files stay as they are, and the
            // recording-started notification tells the user which file is at fault.
            if (mm->error() == SoundControl::ErrFileNotFound)
                recordStartError_ = QStringLiteral("the template sound file \"%1\" is missing.")
                                        .arg(QDir::toNativeSeparators(s_.Record_Template));
            else
                recordStartError_ = QStringLiteral("the template sound file \"%1\" cannot be used: %2")
                                        .arg(QDir::toNativeSeparators(s_.Record_Template), mm->errorMessage());
            return;
        }
        mm->setPlayEnabled(false);
        mm->setStopEnabled(true);
    }
    own_.Recording_Made = true;
    // A fresh take: the working data file is emptied and written from record 2 on.
    // The new take counts its time from 0, even when Record is pressed during a recording.
    Reset_Time_Base();
    Data_File.close();
    own_.Data_File_Name = s_.Tmp_File;
    QFile::remove(s_.Tmp_File);
    Data_File.openReadWrite(s_.Tmp_File);
    own_.Record_Count = 1;
    lastSync_ = clock_.monotonic();
}

void SessionRecorder::Recording_Started(int errorCode)
{
    if (errorCode != 0) {
        // The device did not record: no data either, and the user is told why.
        const QString why = !recordStartError_.isEmpty() ? recordStartError_
                          : v_.sound                    ? v_.sound->errorMessage()
                                                        : QString();
        session_.recordingFailed();
        dialogs_.message(QStringLiteral("The recording could not be started: %1").arg(why), MsgButtons::OK,
                         MsgIcon::Exclamation, AppTitle());
        return;
    }
    Reset_Time_Base();
    if (v_.lblLoadedFile)
        v_.lblLoadedFile->setText(QStringLiteral("buffer"));
    if (v_.lblWAVTime)
        SetForeColour(v_.lblWAVTime, Palette::Red);
    if (v_.setModeLabel)
        v_.setModeLabel(QStringLiteral("record"), Palette::Red, true);
    // From here on every reading is written to the take.
    session_.recordingStarted();
}

void SessionRecorder::Reset_Time_Base()
{
    Last_Audio_Pos = 0;
    own_.Audio_Pos = 0;
    own_.Audio_Pos_Time = clock_.monotonic();
}

void SessionRecorder::Refresh_Time_Base()
{
    if (s_.Recording()) {
        const int32_t p = soundPosition();
        // Until the sound input has taken in its first sound the position stays at 0, and
        // so do the stamps: a reading cannot lie before the start of the sound.
        if (p > Last_Audio_Pos || (p == 0 && Last_Audio_Pos == 0)) {
            Last_Audio_Pos = p;
            own_.Audio_Pos_Time = clock_.monotonic();
            own_.Audio_Pos = p;
        }
    } else {
        Last_Audio_Pos = 0;
        own_.Audio_Pos = 0;
    }
}

void SessionRecorder::Write_Reading_Record(int32_t reading, double arrivedAt)
{
    const double now = clock_.monotonic();
    own_.Record_Count += 1;
    DataRecord r;
    r.Rec_Reading = reading;
    r.Rec_Time = RecordStamp(arrivedAt, s_.Audio_Pos_Time, s_.Audio_Pos);
    r.Rec_Type = kRecordType;
    if (!Data_File.writeRecord(s_.Record_Count, r) && writeFailed)
        writeFailed(Data_File.path(), Data_File.lastWriteError());
    // Every record is with the operating system already: a program that dies loses none.
    // Once a second they go on to the disk, so even a power cut loses at most about a
    // second of readings; another thread waits for the disk, never the window.
    if (now - lastSync_ >= kSyncEvery) {
        Data_File.syncInBackground();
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

// "NAME.kvm" beside the pair "NAME.wav" and "NAME.kvd".
QString MarkersFileOfPair(const FilePair& pair)
{
    const QFileInfo kvd(pair.kvd);
    return kvd.dir().filePath(kvd.completeBaseName() + QStringLiteral(".kvm"));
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

bool SessionRecorder::Save_Pair(const FilePair& pair, QString& failedFile, QString& why)
{
    const QString& wav = pair.wav;
    const QString& kvd = pair.kvd;
    const QString folder = QFileInfo(wav).absolutePath();
    failedFile = wav;
    if (!QFileInfo(folder).isDir()) {
        why = QStringLiteral("the folder does not exist");
        return false;
    }
    // The new pair is written beside the old one and put in its place in an order that a
    // kill at any moment cannot turn into half of each (the next start finishes it).
    // The markers file, when the take has one, is replaced with the pair.
    const QString kvm = MarkersFileOfPair(pair);
    std::vector<QString> finals{wav, kvd};
    if (takeMarkersFile)
        finals.push_back(kvm);
    // Its journal goes in the program's folder, where the next start looks; when that
    // folder's disk has no room, beside the pair (a kill then leaves the journal and
    // the hidden files there for the user to see, and the old pair whole until the new
    // one is complete).
    PairReplace replace(s_.App_Dir.isEmpty() ? folder : s_.App_Dir, finals);
    replace.afterStep = afterSaveStep;
    if (!replace.begin(why)) {
        if (s_.App_Dir.isEmpty())
            return false;
        replace = PairReplace(folder, finals);
        replace.afterStep = afterSaveStep;
        if (!replace.begin(why))
            return false;
    }
    const QString tmpWav = replace.temps()[0];
    const QString tmpKvd = replace.temps()[1];
    const QString tmpKvm = takeMarkersFile ? replace.temps()[2] : QString();
    // The new files get the access rights of the files they replace, or those of an
    // ordinary new file.
    for (size_t i = 0; i < finals.size(); ++i) {
        const auto m = std::make_pair(replace.temps()[i], finals[i]);
        const QFileDevice::Permissions rights = QFileInfo::exists(m.second)
            ? QFile::permissions(m.second)
            : QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser
                | QFileDevice::ReadGroup | QFileDevice::ReadOther;
        QFile::setPermissions(m.first, rights);
    }

    // The take's own sound, whatever the sound control holds now.
    failedFile = wav;
    if (!copyWavFile(TakeSoundPath(s_), tmpWav, why)) {
        replace.abandon();
        return false;
    }
    // The readings.
    failedFile = kvd;
    if (!Copy_File_Into(s_.Tmp_File, tmpKvd, why)) {
        replace.abandon();
        return false;
    }
    if (!tmpKvm.isEmpty()) {
        failedFile = kvm;
        QFile markers(tmpKvm);
        const QByteArray bytes = takeMarkersFile();
        if (!markers.open(QIODevice::WriteOnly | QIODevice::Truncate) || markers.write(bytes) != bytes.size()
                || !markers.flush()) {
            why = markers.errorString();
            replace.abandon();
            return false;
        }
        markers.close();
    }
    return replace.commit(failedFile, why);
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
    Save_Take_As(*chosen);
}

bool SessionRecorder::Save_Take_As(const QString& chosen)
{
    const FilePair pair = SaveAsPair(chosen);
    auto same = [](const QString& a, const QString& b) {
        return !a.isEmpty() && !b.isEmpty() && QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath();
    };
    // The program's own files are not for saving over: the next Record would write over
    // a pair saved under a working file's name, and the template is what takes are
    // recorded on.
    const FilePair take = session_.takePair();
    for (const QString& own : {take.wav, take.kvd, s_.Tmp_File, s_.Record_Template}) {
        if (same(pair.wav, own) || same(pair.kvd, own)) {
            dialogs_.message(QStringLiteral("\"%1\" is one of the program's own working files: the next recording "
                                            "would write over it. Choose another name.")
                                 .arg(QFileInfo(own).fileName()),
                             MsgButtons::OK, MsgIcon::Exclamation, AppTitle());
            return false;
        }
    }
    // A pair is replaced only when asked: the file dialog asked about the name as typed,
    // and this asks when the other file of the pair (or the name with ".wav" added) is
    // what already exists.
    // The markers file beside a pair belongs to it: one found alone is asked about too.
    const bool askedAlready = QFileInfo::exists(chosen) && (same(chosen, pair.wav) || same(chosen, pair.kvd));
    const bool markersThere = takeMarkersFile && QFileInfo::exists(MarkersFileOfPair(pair));
    if (!askedAlready && (QFileInfo::exists(pair.wav) || QFileInfo::exists(pair.kvd) || markersThere)) {
        const bool pairThere = QFileInfo::exists(pair.wav) || QFileInfo::exists(pair.kvd);
        const MsgResult answer = dialogs_.message(
            (pairThere ? QStringLiteral("A recording named \"%1\" already exists there (its sound file, its data "
                                        "file or both).\n\nReplace it?")
                       : QStringLiteral("A markers file \"%1.kvm\" already exists there.\n\nReplace it?"))
                .arg(pair.base),
            MsgButtons::OKCancel, MsgIcon::Exclamation, AppTitle(), true);
        if (answer != MsgResult::OK)
            return false;
    }
    // A recording still running is stopped first: the take saved is complete.
    session_.stopRecording();
    Data_File.sync();
    QString failedFile, why;
    if (!Save_Pair(pair, failedFile, why)) {
        dialogs_.message(QStringLiteral("The recording could not be saved: \"%1\" could not be written (%2). "
                                        "Nothing was changed.")
                             .arg(QDir::toNativeSeparators(failedFile), why),
                         MsgButtons::OK, MsgIcon::Exclamation, AppTitle());
        return false;
    }
    if (v_.lblLoadedFile)
        v_.lblLoadedFile->setText(pair.base);
    session_.takeSaved();
    if (v_.cmdSaveAs)
        v_.cmdSaveAs->setEnabled(false);
    if (pairSaved)
        pairSaved(pair.wav, pair.kvd);
    return true;
}

void SessionRecorder::Offer_Unsaved_Take()
{
    if (s_.App_Dir.isEmpty() || !TakeMarked(s_.App_Dir))
        return;
    const FilePair take = session_.takePair();
    RecoveredTake found;
    QString why;
    if (!RepairTake(take.wav, take.kvd, found, why)) {
        // Nothing usable is left: say so once and forget the mark.
        dialogs_.message(QStringLiteral("A recording that was not saved was found, but it cannot be recovered: %1")
                             .arg(why),
                         MsgButtons::OK, MsgIcon::Exclamation, AppTitle());
        ClearTakeMark(s_.App_Dir);
        return;
    }
    const int markers = takeMarkersRecovered ? takeMarkersRecovered() : 0;
    qInfo("Kelvane 3: an unsaved recording was found (%lld ms of sound, %d readings); offering to save it",
          static_cast<long long>(found.soundMs), found.records);
    own_.Recording_Made = true;
    session_.takeRecovered();
    if (v_.lblLoadedFile)
        v_.lblLoadedFile->setText(QStringLiteral("buffer"));
    const MsgResult answer = dialogs_.message(
        QStringLiteral("A recording was not saved when the program last ended (%1 of sound, %2 readings%3).\n\n"
                       "%4Save it now? \"Discard\" deletes it.")
            .arg(Format_Play_Time(found.soundMs))
            .arg(found.records)
            .arg(markers > 0 ? QStringLiteral(", %1 %2").arg(markers).arg(markers == 1 ? QStringLiteral("marker")
                                                                                        : QStringLiteral("markers"))
                             : QString())
            .arg((found.cutAtRecord > 0 ? Describe_Take_Cut(found) + QStringLiteral("\n\n") : QString())
                 + (found.fit.missingMs > 0 ? Describe_Take_Fit(found.fit) + QStringLiteral("\n\n") : QString())),
        MsgButtons::SaveDiscard, MsgIcon::Question, AppTitle());
    if (answer == MsgResult::Save)
        cmdSaveAs_Click();  // a cancelled dialog keeps the take, unsaved
    else if (answer == MsgResult::Discard)
        Discard_Take();
}

void SessionRecorder::Discard_Take()
{
    const FilePair take = session_.takePair();
    Data_File.close();
    QFile::remove(take.wav);
    QFile::remove(take.kvd);
    QFile::remove(TakeCutFile(take.kvd));
    if (takeMarkersDiscarded)
        takeMarkersDiscarded();
    own_.Recording_Made = false;
    session_.takeDiscarded();
    if (v_.lblLoadedFile)
        v_.lblLoadedFile->setText(QStringLiteral("No file loaded"));
    if (v_.cmdSaveAs)
        v_.cmdSaveAs->setEnabled(false);
}

bool SessionRecorder::Ask_Before_Record()
{
    if (!session_.takeUnsaved())
        return true;
    const MsgResult answer = dialogs_.message(
        QStringLiteral("The last recording has not been saved, and a new recording replaces it.\n\n"
                       "Save it first? \"Discard\" deletes it; \"Cancel\" records nothing."),
        MsgButtons::SaveDiscardCancel, MsgIcon::Question, AppTitle());
    if (answer == MsgResult::Discard)
        return true;  // the new recording writes over the working files
    if (answer != MsgResult::Save)
        return false;
    cmdSaveAs_Click();
    // A Save As cancelled (or refused) leaves the take unsaved: no new recording then.
    return !session_.takeUnsaved();
}

void SessionRecorder::Ask_Before_Close()
{
    // The recording ends with the window: what was recorded is the take.
    session_.stopRecording();
    if (!session_.takeUnsaved())
        return;
    const MsgResult answer = dialogs_.message(
        QStringLiteral("The last recording has not been saved.\n\n"
                       "Save it before the program ends? \"Discard\" deletes it."),
        MsgButtons::SaveDiscard, MsgIcon::Question, AppTitle());
    if (answer == MsgResult::Save)
        cmdSaveAs_Click();  // cancelled: the take is offered at the next start
    else if (answer == MsgResult::Discard)
        Discard_Take();
}

}  // namespace kv
