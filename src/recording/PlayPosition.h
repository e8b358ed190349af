#pragma once
// The one place the program asks where the sound of a pair is and moves it: the
// position slider, the progress bar, the time label and the session overview all read
// it here and follow its moved() signal, and every move the user makes (the slider, a
// click or a key in the overview) goes through it, so sound, data, buttons and needle
// never disagree.
//
// The position is the sound control's: while a pair plays, where the sound is; while it
// is stopped, where it rests (its start, or where the user moved it); while recording,
// the length recorded so far.

#include <QObject>
#include <QPointer>

class QSlider;

namespace kv {

class RecordingSession;
class SessionPlayer;
class SoundControl;

class PlayPosition : public QObject {
    Q_OBJECT
public:
    PlayPosition(SoundControl* sound, SessionPlayer& player, RecordingSession& session, QSlider* slider,
                 QObject* parent = nullptr);

    // The position in ms; negative when no sound is open.
    qint64 ms() const;
    qint64 lengthMs() const;
    bool playing() const;
    bool recording() const;

    // The user moves the position: a pair that plays plays on from there; a stopped one
    // only moves there (sound and data together), nothing starts.
    void moveTo(qint64 ms);
    // The slider's seek: the sound plays from there, the controls knowing it.
    void playFrom(qint64 ms);

    // Puts the slider in step (its range the sound's length, its value the position,
    // unless the user holds it) and tells the listeners. Runs at every status update of
    // the sound control and at every change of the recording state.
    void announce();

signals:
    void moved(qint64 ms);

private:
    QPointer<SoundControl> sound_;
    SessionPlayer& player_;
    RecordingSession& session_;
    QPointer<QSlider> slider_;
};

}  // namespace kv
