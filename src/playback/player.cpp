#include "playback/player.h"

#include "platform/listbox.h"
#include "platform/media/mediacontrol.h"
#include "platform/ticks.h"
#include "playlist/mainform.h"
#include "playlist/modplaylist.h"

#include <QEventLoop>
#include <QTimer>

namespace {

const QString kMessageCannotStart = QStringLiteral(
    "Cannot start sound. Make sure that this computer has sound hardware and that it is working "
    "properly, or try another MIDI file.");

// Ticks a file may take to reach playing before it counts as unplayable.
constexpr int kStartTicks = 5;

// How many skips of a run of unplayable entries may nest before the next one is made by the
// skip below instead.
constexpr int kMaxSkipDepth = 16;

} // namespace

Player::Player(MainForm &form, QObject *parent) : QObject(parent), m_form(form) {}

QString Player::deviceFor(const QString &path)
{
    return path.toUpper().contains(QLatin1String(".WAV")) ? QStringLiteral("waveaudio")
                                                          : QStringLiteral("sequencer");
}

void Player::SelectionHandler()
{
    const int k = m_form.ListIndex();
    // Only a valid index has an entry to play (clearing the selection runs nothing).
    if (k < 0)
        return;
    followSelection(k);

    const QString path = EntryPath(m_form.ListItem(k));
    MediaControl *mmc1 = m_form.mmc1;
    if (mmc1->FileName() != path || mmc1->Mode() != MediaControl::ModePlaying)
        PlayItem(k);

    m_form.ResumeUpdate();
}

void Player::followSelection(int index)
{
    ListBox *list = m_form.lstFiles;
    const QModelIndex top = list->indexAt(QPoint(1, 1));
    if (!top.isValid() || index - top.row() <= 8)
        return;
    const QModelIndex next = list->model()->index(top.row() + 1, 0);
    if (next.isValid())
        list->scrollTo(next, QAbstractItemView::PositionAtTop);
}

void Player::PlayItem(int index)
{
    MediaControl *mmc1 = m_form.mmc1;
    const QString entry = m_form.ListItem(index);

    mmc1->setCommand(QStringLiteral("close"));
    mmc1->setFileName(EntryPath(entry));
    mmc1->setDeviceType(deviceFor(mmc1->FileName()));
    mmc1->setCommand(QStringLiteral("open"));
    mmc1->setCommand(QStringLiteral("play"));

    m_form.form->setWindowTitle(EntryTitle(entry) + QStringLiteral(" - MIDI Lyrette"));

    m_form.BadFileTicks = 0;
    m_form.tmrBadFile->setInterval(Ticks::tickMs());
    m_form.tmrBadFile->start();
    while (mmc1->Mode() != MediaControl::ModePlaying && m_form.BadFileTicks < kStartTicks) {
        // A nested play that ended stops the shared timer; this watch still needs its ticks.
        if (!m_form.tmrBadFile->isActive())
            m_form.tmrBadFile->start();
        if (!waitForModeOrTick())
            break; // the program is quitting: no more ticks will come
    }
    m_form.tmrBadFile->stop();

    if (m_form.BadFileTicks >= kStartTicks) {
        // Given up: a start that was still on its way (a SoundFont still loading) must not
        // sound later behind the message.
        if (mmc1->Mode() != MediaControl::ModePlaying)
            mmc1->setCommand(QStringLiteral("close"));
        if (m_form.FirstPlay)
            m_form.MsgBox(kMessageCannotStart, QMessageBox::Warning);
        else
            skipFailedEntry();
    } else {
        m_failedInChain = 0;
    }
    m_form.FirstPlay = false;
}

void Player::skipFailedEntry()
{
    // With Continuous Play on and nothing playable, skipping would go round the list for ever,
    // one nested play deeper each time: a whole round of failures ends playback instead.
    if (m_failedInChain + 1 >= m_form.ListCount())
        return;
    ++m_failedInChain;
    if (m_skipDepth >= kMaxSkipDepth) {
        // A long run of unplayable entries: the skip below makes this one as soon as this play
        // has returned, in the same order, so the stack does not grow with the run.
        m_skipPending = true;
        return;
    }
    ++m_skipDepth;
    m_form.PlayNextItem(false);
    while (m_skipPending) {
        m_skipPending = false;
        m_form.PlayNextItem(false);
    }
    --m_skipDepth;
    if (m_skipDepth == 0)
        m_failedInChain = 0; // the chain is over
}

bool Player::waitForModeOrTick()
{
    QEventLoop loop;
    connect(m_form.mmc1, &MediaControl::ModeChange, &loop, &QEventLoop::quit);
    connect(m_form.tmrBadFile, &QTimer::timeout, &loop, &QEventLoop::quit);
    // exec() refuses to run (and returns -1) once the application has been told to quit.
    return loop.exec() == 0;
}

void Player::tmrBadFileTimer() { ++m_form.BadFileTicks; }
