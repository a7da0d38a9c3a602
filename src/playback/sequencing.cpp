#include "playback/sequencing.h"

#include "platform/media/mediacontrol.h"
#include "platform/ticks.h"
#include "playlist/numbertext.h"
#include "playlist/mainform.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>

#include <algorithm>
#include <chrono>
#include <random>

namespace {

constexpr int kStatusIntervalMs = 250;
constexpr int kMaxDelaySeconds = 60;

// The notify code of a command that was cut short (a close while playing).
constexpr int kNotifyAborted = 4;

} // namespace

Sequencing::Sequencing(MainForm &form, QObject *parent) : QObject(parent), m_form(form) {}

int Sequencing::RandomIndex(int count, int current)
{
    std::mt19937 generator(static_cast<std::mt19937::result_type>(
        std::chrono::high_resolution_clock::now().time_since_epoch().count()));
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    int c = 0;
    do {
        // The distribution may round up to 1.0 itself; that would name no entry.
        c = std::min(static_cast<int>(uniform(generator) * count), count - 1);
    } while (count > 1 && c == current);
    return c;
}

void Sequencing::PlayNextItem(bool doDelay)
{
    if (m_form.chkRandom->isChecked() && m_form.ListCount() > 0) {
        if (doDelay)
            delay();
        // Events ran during the countdown: the list may have changed.
        const int count = m_form.ListCount();
        if (count > 0)
            m_form.SetListIndex(RandomIndex(count, m_form.ListIndex()));
    } else if (m_form.ListIndex() + 1 < m_form.ListCount()) {
        if (doDelay)
            delay();
        const int next = m_form.ListIndex() + 1;
        // A selection made during the countdown may have been the last entry.
        if (next < m_form.ListCount())
            m_form.SetListIndex(next);
    } else if (m_form.chkContinuous->isChecked() && m_form.ListCount() > 0) {
        if (doDelay)
            delay();
        if (m_form.ListCount() > 0)
            m_form.SetListIndex(0);
    }
    // Otherwise playback stops after the last entry.
}

void Sequencing::delay()
{
    if (NumericValue(m_form.txtDelay->text()) <= 0)
        return;
    MediaControl *mmc1 = m_form.mmc1;
    // No status events while the countdown owns the two fields.
    mmc1->setUpdateInterval(0);
    m_form.txtPosition->setText(QStringLiteral("Delay"));
    QString n = m_form.txtDelay->text();
    for (;;) {
        m_form.txtLength->setText(QStringLiteral(" ") + n);
        QCoreApplication::processEvents();
        if (!(NumericValue(m_form.txtLength->text()) > 0
              && mmc1->Mode() != MediaControl::ModePlaying)
            || m_form.Unloaded)
            break;
        // One second, with the window live: a click now is handled at once, and a song it
        // starts ends the countdown at the next check.
        Ticks::waitOneTick();
        n = QString::number(NumericValue(m_form.txtLength->text()) - 1);
    }
    m_form.txtPosition->setText(QString());
    m_form.txtLength->setText(QString());
    // The field is blank now: the next status event must write the length even when it is the
    // same as before.
    m_form.ShownLength.clear();
    mmc1->setUpdateInterval(kStatusIntervalMs);
}

void Sequencing::OnDone(int notifyCode)
{
    if (notifyCode == kNotifyAborted)
        return;
    const qint64 played = NumericValue(m_form.txtSongsPlayed->text().trimmed()) + 1;
    m_form.txtSongsPlayed->setText(RightAligned(played));
    PlayNextItem(true);
}

void Sequencing::cmdNextClick() { PlayNextItem(false); }

void Sequencing::cmdPrevClick()
{
    const int k = m_form.ListIndex();
    if (k > 0)
        m_form.SetListIndex(k - 1);
}

void Sequencing::SpinUp()
{
    const qint64 value = NumericValue(m_form.txtDelay->text());
    if (value < kMaxDelaySeconds)
        m_form.txtDelay->setText(QString::number(value + 1));
    m_form.txtDelay->repaint();
}

void Sequencing::SpinDown()
{
    const qint64 value = NumericValue(m_form.txtDelay->text());
    if (value > 0)
        m_form.txtDelay->setText(QString::number(value - 1));
    m_form.txtDelay->repaint();
}

void Sequencing::OnPlayClick(bool &cancel)
{
    if (m_form.mmc1->Mode() == MediaControl::ModePaused) {
        m_form.mmc1->setCommand(QStringLiteral("play"));
        cancel = true;
    }
}

void Sequencing::chkRandomClick() { m_form.ResumeUpdate(); }

void Sequencing::chkContinuousClick() { m_form.ResumeUpdate(); }
