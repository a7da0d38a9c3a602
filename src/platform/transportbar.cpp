/*
 * Builds a framed row of three buttons and maps the player's state to which of them are enabled.
 * Clicks are only passed on as signals, so the enabled buttons change when setState is next
 * called, not on the click itself.
 */
#include "platform/transportbar.h"

#include <QHBoxLayout>
#include <QStyle>
#include <QToolButton>

TransportBar::TransportBar(QWidget *parent) : QFrame(parent)
{
    setFrameShape(QFrame::Box);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(1, 1, 1, 1);
    row->setSpacing(0);
    const auto button = [&](const char *name, QStyle::StandardPixmap icon, const char *glyph,
                            const char *caption) {
        auto *b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(name));
        // A style without this media icon gives a null one, and the glyph then stands in as text.
        const QIcon shown = style()->standardIcon(icon);
        if (shown.isNull())
            b->setText(QString::fromUtf8(glyph));
        else
            b->setIcon(shown);
        b->setToolTip(QString::fromLatin1(caption));
        // Screen readers name a button by its text; these show only a symbol.
        b->setAccessibleName(QString::fromLatin1(caption));
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        // Tab reaches the button, but a mouse click leaves the focus where it was.
        b->setFocusPolicy(Qt::TabFocus);
        row->addWidget(b);
        return b;
    };
    m_play = button("play", QStyle::SP_MediaPlay, "\u25b6", "Play");
    m_pause = button("pause", QStyle::SP_MediaPause, "\u2759\u2759", "Pause");
    m_stop = button("stop", QStyle::SP_MediaStop, "\u25a0", "Stop");
    connect(m_play, &QToolButton::clicked, this, &TransportBar::playClicked);
    connect(m_pause, &QToolButton::clicked, this, &TransportBar::pauseClicked);
    connect(m_stop, &QToolButton::clicked, this, &TransportBar::stopClicked);
    // Comes last because setState uses all three buttons; Closed meets none of its conditions, so
    // the bar starts with everything disabled.
    setState(MediaPlayer::State::Closed);
}

void TransportBar::setState(MediaPlayer::State state)
{
    using State = MediaPlayer::State;
    m_play->setEnabled(state == State::Stopped || state == State::Paused || state == State::Loading);
    m_pause->setEnabled(state == State::Playing);
    m_stop->setEnabled(state == State::Playing || state == State::Paused);
}
