/*
 * Follows a song's words on screen: the player's signals and a timer lead to refresh(), which
 * looks up the place in the lyrics at the player's position and passes it to display() when it
 * differs from the one shown. followState() runs the timer while the window is visible and the
 * player plays. The preferences keep the geometry and the open flag; a close by the user clears
 * that flag, but not after keepForNextStart().
 */
#include "app/lyricswindow.h"

#include "app/preferences.h"
#include "media/mediaplayer.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

const QString LyricsWindow::Caption = QStringLiteral("Lyrics - MIDI Lyrette");
const QString LyricsWindow::NoLyrics = QStringLiteral("No lyrics");

namespace {

// Often enough that a syllable lights up when it is sung, seldom enough to cost nothing.
constexpr int kFollowMs = 40;

// The sung part stands out by its colour and by an underline, for those who tell colours apart
// poorly.
QString highlighted(const LyricsPlace &place, const QColor &colour)
{
    // Takes the sung part to be the beginning of the current line: with "Hello" and "Hel" sung,
    // "lo" is left. The cut comes before the escaping, which changes lengths.
    const QString rest = place.current.mid(place.sung.size());
    // Both texts go into one arg() call, so a "%1" or "%2" within the words isn't taken for a
    // placeholder.
    QString html = QStringLiteral("<span style=\"color:%1; text-decoration:underline\">%2</span>")
                       .arg(colour.name(), place.sung.toHtmlEscaped());
    if (place.sung.isEmpty())
        html.clear();
    return html + rest.toHtmlEscaped();
}

} // namespace

LyricsWindow::LyricsWindow(MediaPlayer &player, Preferences &preferences, QWidget *parent)
    : QWidget(parent, Qt::Window), m_player(player), m_preferences(preferences)
{
    setObjectName(QStringLiteral("frmLyrics"));
    setWindowTitle(Caption);
    setAccessibleName(QStringLiteral("Lyrics"));
    resize(520, 150);

    m_current = new QLabel(this);
    m_current->setObjectName(QStringLiteral("lblCurrentLine"));
    m_current->setAccessibleName(QStringLiteral("Current line"));
    m_current->setTextFormat(Qt::RichText);
    m_current->setWordWrap(true);
    m_current->setAlignment(Qt::AlignCenter);
    // It takes the focus, so that a screen reader reads it when the window opens.
    m_current->setFocusPolicy(Qt::StrongFocus);
    QFont big = m_current->font();
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    m_current->setFont(big);

    m_next = new QLabel(this);
    m_next->setObjectName(QStringLiteral("lblNextLine"));
    m_next->setAccessibleName(QStringLiteral("Next line"));
    m_next->setTextFormat(Qt::PlainText);
    m_next->setWordWrap(true);
    m_next->setAlignment(Qt::AlignCenter);
    QFont larger = m_next->font();
    larger.setPointSizeF(larger.pointSizeF() * 1.3);
    m_next->setFont(larger);
    m_next->setForegroundRole(QPalette::PlaceholderText);

    auto *layout = new QVBoxLayout(this);
    layout->addStretch();
    layout->addWidget(m_current);
    layout->addWidget(m_next);
    layout->addStretch();

    m_follow.setInterval(kFollowMs);
    connect(&m_follow, &QTimer::timeout, this, &LyricsWindow::refresh);
    connect(&m_player, &MediaPlayer::stateChanged, this, &LyricsWindow::followState);
    connect(&m_player, &MediaPlayer::positionChanged, this, &LyricsWindow::refresh);
    // Writes "No lyrics" at once: refresh() does nothing while the window is hidden.
    display({}, false);
}

void LyricsWindow::open(bool activate)
{
    // A later opening in the same run keeps the geometry the widget still has.
    if (!m_shownOnce) {
        const QByteArray geometry = m_preferences.lyricsGeometry();
        if (!geometry.isEmpty())
            restoreGeometry(geometry);
    }
    // Must be set before show(), and on each call, as the attribute stays on the widget.
    setAttribute(Qt::WA_ShowWithoutActivating, !activate);
    QWidget::show();
    if (activate) {
        raise();
        activateWindow();
    }
    m_preferences.setLyricsOpen(true);
}

void LyricsWindow::keepForNextStart()
{
    // From here closeEvent() leaves the preferences alone, so the open flag survives the program's
    // own closing of the window.
    m_programEnds = true;
    if (isVisible())
        m_preferences.setLyricsGeometry(saveGeometry());
}

void LyricsWindow::closeEvent(QCloseEvent *event)
{
    if (!m_programEnds) {
        m_preferences.setLyricsGeometry(saveGeometry());
        m_preferences.setLyricsOpen(false);
    }
    event->accept();
}

void LyricsWindow::showEvent(QShowEvent *event)
{
    m_shownOnce = true;
    m_current->setFocus();
    // Catches up with what refresh() skipped while hidden; isVisible() is already true during the
    // show event.
    followState();
    QWidget::showEvent(event);
}

void LyricsWindow::hideEvent(QHideEvent *event)
{
    m_follow.stop();
    QWidget::hideEvent(event);
}

void LyricsWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void LyricsWindow::followState()
{
    if (isVisible() && m_player.state() == MediaPlayer::State::Playing)
        m_follow.start();
    else
        m_follow.stop();
    refresh();
}

void LyricsWindow::refresh()
{
    if (!isVisible())
        return;
    // A new song is a new set of words.
    const std::shared_ptr<const Lyrics> lyrics = m_player.lyrics();
    if (lyrics != m_lyrics)
        m_lyrics = lyrics;
    // Relies on the player returning a non-null pointer, with an empty Lyrics for a song without
    // words.
    const bool haveLyrics = !m_lyrics->isEmpty();
    const LyricsPlace place = LyricsAt(*m_lyrics, double(m_player.position()));
    // At 40 ms the timer calls 25 times a second; an unchanged place leaves the labels untouched.
    if (haveLyrics == m_haveLyrics && place.line == m_place.line && place.sung == m_place.sung
        && place.current == m_place.current)
        return;
    display(place, haveLyrics);
}

void LyricsWindow::display(const LyricsPlace &place, bool haveLyrics)
{
    m_place = place;
    m_haveLyrics = haveLyrics;
    if (!haveLyrics) {
        // Escaped because this label reads rich text; m_next is plain text and takes its line as
        // it is.
        m_current->setText(NoLyrics.toHtmlEscaped());
        m_current->setAccessibleDescription(QString());
        m_next->clear();
        return;
    }
    m_current->setText(highlighted(place, palette().color(QPalette::Link)));
    m_current->setAccessibleDescription(QStringLiteral("Sung so far: ") + place.sung);
    m_next->setText(place.next);
}
