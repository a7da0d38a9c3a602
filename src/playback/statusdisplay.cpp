/*
 * Mirrors the player's position and length into the window's fields and slider, and turns a slider
 * release into a seek. Signals connected in the constructor drive it: positionChanged runs
 * update(), the countdown signals borrow the same two text fields, and press and release switch
 * m_sliderFollows off and on. The m_shown members remember what update() last wrote, so unchanged
 * values are not set again; code that writes the length field by another way must reset its copy.
 */
#include "playback/statusdisplay.h"

#include "media/mediaplayer.h"
#include "playback/playbackcontroller.h"
#include "platform/numbertext.h"
#include "playlist/playlistmodel.h"

#include <QLabel>
#include <QLineEdit>
#include <QSlider>

namespace {
// The slider's scale: 0 at the start of a song, 50 at its end.
constexpr int kSliderSteps = 50;
} // namespace

StatusDisplay::StatusDisplay(MediaPlayer &player, PlaybackController &controller,
                             PlaylistModel &model, const Widgets &widgets, QObject *parent)
    : QObject(parent), m_player(player), m_controller(controller), m_model(model),
      m_widgets(widgets)
{
    connect(&m_player, &MediaPlayer::positionChanged, this, &StatusDisplay::update);
    connect(&m_controller, &PlaybackController::countdownChanged, this,
            &StatusDisplay::showCountdown);
    connect(&m_controller, &PlaybackController::countdownFinished, this,
            &StatusDisplay::endCountdown);
    connect(m_widgets.slider, &QSlider::sliderPressed, this, &StatusDisplay::sliderPressed);
    connect(m_widgets.slider, &QSlider::sliderReleased, this, &StatusDisplay::sliderReleased);
}

int StatusDisplay::sliderValue(qint64 position, qint64 length)
{
    // Without this, a zero length would divide to infinity or NaN, which has no defined conversion
    // to int.
    if (length <= 0)
        return 0;
    // Truncates: 90000 of 240000 ms gives 18.75, so 18.
    return static_cast<int>(static_cast<double>(position) / static_cast<double>(length)
                            * kSliderSteps);
}

void StatusDisplay::update()
{
    const qint64 position = m_player.position();
    const qint64 length = m_player.length();

    m_widgets.position->setText(RightAligned(position));
    const QString len = RightAligned(length);
    if (len != m_shownLength) {
        m_widgets.length->setText(len);
        m_shownLength = len;
    }

    const int v = sliderValue(position, length);
    if (v != m_shownSlider && m_sliderFollows) {
        m_widgets.slider->setValue(v);
        m_shownSlider = v;
    }

    const int total = m_model.count();
    if (total != m_shownTotal) {
        m_widgets.total->setText(QStringLiteral("Total: ") + QString::number(total));
        m_shownTotal = total;
    }
}

void StatusDisplay::sliderPressed() { m_sliderFollows = false; }

void StatusDisplay::sliderReleased()
{
    // The reverse of sliderValue(), in steps of a fiftieth: 18 in a song of 240000 ms seeks to
    // 86400.
    const qint64 to = static_cast<qint64>(
        m_widgets.slider->value() * (static_cast<double>(m_player.length()) / kSliderSteps));
    m_controller.seekAndPlay(to);
    // Only after the seek, so an update during it cannot move the slider.
    m_sliderFollows = true;
}

void StatusDisplay::clear()
{
    m_widgets.position->clear();
    m_widgets.length->clear();
    m_widgets.slider->setValue(0);
    // The length field is blank now: the next status tick must write it even when it is the
    // same as before; the same for the slider.
    m_shownLength.clear();
    m_shownSlider = 0;
}

void StatusDisplay::showCountdown(int secondsLeft)
{
    m_widgets.position->setText(QStringLiteral("Delay"));
    m_widgets.length->setText(QStringLiteral(" ") + QString::number(secondsLeft));
}

void StatusDisplay::endCountdown()
{
    m_widgets.position->clear();
    m_widgets.length->clear();
    // The countdown wrote over the length, so a next song equally long must still be written.
    m_shownLength.clear();
}
