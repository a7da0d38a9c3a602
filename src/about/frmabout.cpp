#include "about/frmabout.h"

#include "about/tibbetpicture.h"
#include "platform/twips.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>

namespace {

template <typename T>
T *place(T *control, const char *name, int left, int top, int width, int height)
{
    control->setObjectName(QLatin1String(name));
    control->setGeometry(Twips::rect(left, top, width, height));
    return control;
}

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

    lbl1 = place(new QLabel(QStringLiteral("MIDI Lyrette 1.0"), this), "lbl1", 240, 240, 2775, 375);
    lbl1->setFont(sansFont(15.75));

    Label1 = place(new ClickableLabel(QStringLiteral("Tibbet"), this), "Label1", 3600, 1560, 735, 255);
    Label1->setFont(sansFont(11.25));
    QPalette black = Label1->palette();
    black.setColor(QPalette::WindowText, Qt::black);
    Label1->setPalette(black);
    Label1->setCursor(Qt::CrossCursor);
    connect(Label1, &ClickableLabel::clicked, this, &frmAbout::Label1Click);

    picTibbet = place(new QLabel(this), "picTibbet", 4560, 60, 1275, 1785);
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
        auto *label = place(new QLabel(QString::fromUtf8(credit.text), this), name.constData(), 240,
                            top, 3240, credit.points > 10 ? 300 : 255);
        label->setFont(sansFont(credit.points));
        credits << label;
        top += 300;
    }

    cmdOK = place(new QPushButton(QStringLiteral("OK"), this), "cmdOK", 4800, 3000, 855, 495);
    cmdOK->setDefault(true);
    connect(cmdOK, &QPushButton::clicked, this, &frmAbout::cmdOKClick);
}

QPoint frmAbout::CentredTopLeft(const QSize &screen, const QSize &box)
{
    return QPoint(screen.width() / 2 - box.width() / 2, screen.height() / 2 - box.height() / 2);
}

void frmAbout::CentreOnScreen()
{
    const QScreen *on = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (!on)
        return;
    const QRect area = on->geometry();
    const QSize screenTwips(Twips::fromPixels(area.width()), Twips::fromPixels(area.height()));
    const QRect frame = frameGeometry();
    const QSize boxTwips(Twips::fromPixels(frame.width()), Twips::fromPixels(frame.height()));
    const QPoint topLeft = CentredTopLeft(screenTwips, boxTwips);
    move(area.topLeft() + QPoint(Twips::toPixels(topLeft.x()), Twips::toPixels(topLeft.y())));
}

void frmAbout::Show(QWidget *parent)
{
    frmAbout box(parent);
    box.CentreOnScreen();
    box.exec();
}

void frmAbout::Label1Click() { picTibbet->setVisible(true); }

void frmAbout::cmdOKClick()
{
    picTibbet->setVisible(false);
    accept();
}
