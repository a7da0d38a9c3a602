#include "playback/statusdisplay.h"

#include "platform/listbox.h"
#include "platform/media/mediacontrol.h"
#include "playlist/numbertext.h"
#include "playlist/mainform.h"

#include <QLabel>
#include <QLineEdit>
#include <QSlider>

namespace {
// The slider's scale: 0 at the start of a song, 50 at its end.
constexpr int kSliderSteps = 50;
} // namespace

StatusDisplay::StatusDisplay(MainForm &form, QObject *parent) : QObject(parent), m_form(form) {}

int StatusDisplay::SliderValue(qint64 position, qint64 length)
{
    if (length <= 0)
        return 0;
    return static_cast<int>(static_cast<double>(position) / static_cast<double>(length)
                            * kSliderSteps);
}

void StatusDisplay::OnStatusUpdate()
{
    const MediaControl *mmc1 = m_form.mmc1;
    const qint64 position = mmc1->Position();
    const qint64 length = mmc1->Length();

    m_form.txtPosition->setText(RightAligned(position));
    const QString len = RightAligned(length);
    if (len != m_form.ShownLength) {
        m_form.txtLength->setText(len);
        m_form.ShownLength = len;
    }

    const int v = SliderValue(position, length);
    if (v != m_form.ShownSlider && m_form.SliderFollows) {
        m_form.sld1->setValue(v);
        m_form.ShownSlider = static_cast<qint16>(v);
    }

    const int total = m_form.ListCount();
    if (total != m_form.ShownTotal) {
        m_form.lblTotal->setText(QStringLiteral("Total: ") + QString::number(total));
        m_form.ShownTotal = total;
    }
}

void StatusDisplay::SliderPress() { m_form.SliderFollows = false; }

void StatusDisplay::SliderRelease()
{
    MediaControl *mmc1 = m_form.mmc1;
    mmc1->setTo(static_cast<qint64>(m_form.sld1->value()
                                    * (static_cast<double>(mmc1->Length()) / kSliderSteps)));
    mmc1->setCommand(QStringLiteral("seek"));
    mmc1->setCommand(QStringLiteral("play"));
    m_form.SliderFollows = true;
}
