#include "about/frmabout.h"

#include "about/tibbetpicture.h"
#include "platform/twips.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

namespace {

// The box was designed in Arial; any sans-serif family of the same build stands in for it.
QFont sansFont(qreal points)
{
    QFont font;
    font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans"),
                      QStringLiteral("Nimbus Sans"), QStringLiteral("Helvetica"),
                      QStringLiteral("DejaVu Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(points);
    return font;
}

struct Credit {
    const char *text;
    qreal points;
};

// lbl2 .. lbl9, one every 300 twips from 840 down.
const Credit kCredits[] = {
    {"Your MIDI and WAV jukebox", 11.25},
    {"Synthesis by FluidSynth", 9.75},
    {"WAV decoding by libsndfile", 9.75},
    {"Sound out through PulseAudio", 9.75},
    {"Built with Qt 6", 9.75},
    {"Written by the Lyrette team", 9.75},
    {"Questions? See Help in the menu", 9.75},
    {"Tibbet keeps time at our house", 9.75},
};

} // namespace

void ClickableLabel::mouseReleaseEvent(QMouseEvent *event)
{
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

frmAbout::frmAbout(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("MIDI Lyrette"));
    // Fixed dialog border: a caption and a close box, nothing to minimize or maximize. As a
    // dialog of the main window it stays out of the task bar.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowCloseButtonHint);
    setFixedSize(Twips::toPixels(5985), Twips::toPixels(3690));

    lbl1 = Twips::place(new QLabel(QStringLiteral("MIDI Lyrette 1.0"), this), "lbl1", 240, 240, 2775, 375);
    lbl1->setFont(sansFont(15.75));

    Label1 = Twips::place(new ClickableLabel(QStringLiteral("Tibbet"), this), "Label1", 3600, 1560, 735, 255);
    Label1->setFont(sansFont(11.25));
    QPalette black = Label1->palette();
    black.setColor(QPalette::WindowText, Qt::black);
    Label1->setPalette(black);
    Label1->setCursor(Qt::CrossCursor);
    connect(Label1, &ClickableLabel::clicked, this, &frmAbout::Label1Click);

    picTibbet = Twips::place(new QLabel(this), "picTibbet", 4560, 60, 1275, 1785);
    picTibbet->setFrameShape(QFrame::NoFrame);
    picTibbet->setAutoFillBackground(true);
    QPalette grey = picTibbet->palette();
    grey.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
    picTibbet->setPalette(grey);
    picTibbet->setPixmap(TibbetPicture(picTibbet->size(), devicePixelRatioF()));
    picTibbet->setVisible(false);

    int top = 840;
    int number = 2;
    for (const Credit &credit : kCredits) {
        const QByteArray name = "lbl" + QByteArray::number(number++);
        auto *label = Twips::place(new QLabel(QString::fromUtf8(credit.text), this), name.constData(), 240,
                            top, 3240, credit.points > 10 ? 300 : 255);
        label->setFont(sansFont(credit.points));
        credits << label;
        top += 300;
    }

    cmdOK = Twips::place(new QPushButton(QStringLiteral("OK"), this), "cmdOK", 4800, 3000, 855, 495);
    cmdOK->setDefault(true);
    connect(cmdOK, &QPushButton::clicked, this, &frmAbout::cmdOKClick);

    // The box was designed for Arial; the sans-serif family this system has may be wider.
    FitCaption(lbl1);
    for (QLabel *credit : std::as_const(credits))
        FitCaption(credit);
    FitCaption(Label1);
}

QPoint frmAbout::CentredTopLeft(const QSize &screen, const QSize &box)
{
    return QPoint(screen.width() / 2 - box.width() / 2, screen.height() / 2 - box.height() / 2);
}

QPoint frmAbout::CentredPosition(const QRect &screen, const QSize &client, const QMargins &frame)
{
    const QSize framed = client.grownBy(frame);
    const QSize screenTwips(Twips::fromPixels(screen.width()), Twips::fromPixels(screen.height()));
    const QSize boxTwips(Twips::fromPixels(framed.width()), Twips::fromPixels(framed.height()));
    const QPoint topLeft = CentredTopLeft(screenTwips, boxTwips);
    return screen.topLeft() + QPoint(Twips::toPixels(topLeft.x()), Twips::toPixels(topLeft.y()));
}

namespace {

QMargins marginsOf(const QWidget *window)
{
    const QRect frame = window->frameGeometry();
    const QRect client = window->geometry();
    return QMargins(client.left() - frame.left(), client.top() - frame.top(),
                    frame.right() - client.right(), frame.bottom() - client.bottom());
}

} // namespace

QMargins frmAbout::frameMargins() const
{
    if (isVisible())
        return marginsOf(this);
    // Not framed yet: the window system frames it as it framed the main window.
    const QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr;
    return owner && owner->isVisible() ? marginsOf(owner) : QMargins();
}

void frmAbout::CentreOnScreen()
{
    const QScreen *on = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (!on)
        return;
    m_centred = true;
    m_centredFor = frameMargins();
    move(CentredPosition(on->geometry(), size(), m_centredFor));
}

void frmAbout::followFrame()
{
    // The window system may frame the box only after it is shown, and the frame's size decides
    // where the centre is. A move by the user changes no margins, so it is left alone.
    if (m_centred && isVisible() && frameMargins() != m_centredFor)
        CentreOnScreen();
}

void frmAbout::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    QMetaObject::invokeMethod(this, &frmAbout::followFrame, Qt::QueuedConnection);
}

void frmAbout::moveEvent(QMoveEvent *event)
{
    QDialog::moveEvent(event);
    followFrame();
}

frmAbout *frmAbout::Show(QWidget *parent)
{
    auto *box = new frmAbout(parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    box->CentreOnScreen();
    box->show();
    return box;
}

void frmAbout::Label1Click() { picTibbet->setVisible(true); }

void frmAbout::cmdOKClick()
{
    picTibbet->setVisible(false);
    accept();
}

void FitCaption(QLabel *caption)
{
    const QWidget *window = caption->parentWidget();
    const QRect at = caption->geometry();
    // Free room to the right: up to the nearest control that shares the caption's rows.
    int right = window->width();
    for (const QWidget *other : window->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        const QRect g = other->geometry();
        if (other != caption && !other->isWindow() && g.top() <= at.bottom() && g.bottom() >= at.top()
            && g.left() > at.left())
            right = std::min(right, g.left());
    }
    const int width = std::clamp(caption->sizeHint().width(), at.width(), std::max(at.width(), right - at.left()));
    // Then below, within the columns it now takes.
    const QRect wide(at.topLeft(), QSize(width, at.height()));
    int bottom = window->height();
    for (const QWidget *other : window->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        const QRect g = other->geometry();
        if (other != caption && !other->isWindow() && g.left() <= wide.right() && g.right() >= wide.left()
            && g.top() > at.top())
            bottom = std::min(bottom, g.top());
    }
    const int height = std::clamp(caption->sizeHint().height(), at.height(), std::max(at.height(), bottom - at.top()));
    caption->resize(width, height);

    // Still too little room: a smaller font, a quarter point at a time.
    QFont font = caption->font();
    while ((caption->sizeHint().width() > caption->width() || caption->sizeHint().height() > caption->height())
           && font.pointSizeF() > 1.0) {
        font.setPointSizeF(font.pointSizeF() - 0.25);
        caption->setFont(font);
    }
}
