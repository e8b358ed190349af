/*
 * Reports the sound's position to a slider and to receivers of moved(), and turns requested
 * positions into player calls. announce() runs on each StatusUpdate of the sound, each change of
 * the session, and after moveTo and playFrom. The position comes from SoundControl, -1 when no
 * sound is open; while a recording runs, moves are refused and the slider is left alone.
 */
#include "recording/PlayPosition.h"

#include <QSlider>
#include <algorithm>

#include "platform/SoundControl.h"
#include "recording/RecordingSession.h"
#include "recording/SessionPlayer.h"

namespace kv {

PlayPosition::PlayPosition(SoundControl* sound, SessionPlayer& player, RecordingSession& session, QSlider* slider,
                           QObject* parent)
    : QObject(parent), sound_(sound), player_(player), session_(session), slider_(slider)
{
    // Connected after the player's own handlers, so the position is the one they left.
    if (sound)
        connect(sound, &SoundControl::StatusUpdate, this, &PlayPosition::announce);
    connect(&session, &RecordingSession::changed, this, &PlayPosition::announce);
}

qint64 PlayPosition::ms() const
{
    // -1 marks no open sound; announce then sets the slider's range to 0..0.
    if (!sound_ || sound_->mode() == SoundControl::ModeNotOpen)
        return -1;
    return sound_->position();
}

qint64 PlayPosition::lengthMs() const
{
    return sound_ ? sound_->length() : 0;
}

bool PlayPosition::playing() const
{
    return sound_ && sound_->mode() == SoundControl::ModePlaying;
}

bool PlayPosition::recording() const
{
    return session_.recording() || (sound_ && sound_->mode() == SoundControl::ModeRecording);
}

void PlayPosition::moveTo(qint64 ms)
{
    // Recording or a negative position ignores the move; a position past the end is clamped: 7000
    // ms asked with a 5000 ms length gives 5000.
    if (recording() || ms < 0)
        return;
    player_.Cue_At(static_cast<int>(std::clamp<qint64>(ms, 0, std::max<qint64>(0, lengthMs()))));
    announce();
}

void PlayPosition::playFrom(qint64 ms)
{
    if (recording() || ms < 0)
        return;
    player_.Slider1_Change(static_cast<int>(std::clamp<qint64>(ms, 0, std::max<qint64>(0, lengthMs()))));
    announce();
}

void PlayPosition::announce()
{
    const qint64 at = ms();
    if (slider_ && !recording()) {
        // The program's own settings of the slider: they never seek.
        const int length = static_cast<int>(std::max<qint64>(0, at < 0 ? 0 : lengthMs()));
        if (slider_->maximum() != length || slider_->minimum() != 0)
            slider_->setRange(0, length);
        // The value is not set while the user holds the slider, so a drag is not pulled back to
        // the playing position.
        if (!slider_->isSliderDown())
            slider_->setValue(static_cast<int>(std::clamp<qint64>(at, 0, length)));
    }
    emit moved(at);
}

}  // namespace kv
