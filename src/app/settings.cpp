#include "app/settings.h"

#include "playlist/numbertext.h"
#include "playlist/textlines.h"
#include "platform/twips.h"
#include "playlist/mainform.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QWidget>
#include <climits>
#include <cmath>

namespace {

// Positions are kept in twips; anything beyond this is no screen position at all.
constexpr double kLargestTwips = 1.0e9;

// The right and bottom edges of the whole virtual desktop, in twips, so that a window on a second
// monitor keeps its place.
QPoint desktopFarCorner()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return QPoint(INT_MAX, INT_MAX);
    const QRect desktop = screen->virtualGeometry();
    return QPoint(Twips::fromPixels(desktop.x() + desktop.width()),
                  Twips::fromPixels(desktop.y() + desktop.height()));
}

std::optional<int> twipsFromText(const QString &value)
{
    const std::optional<double> number = NumberFromText(value);
    if (!number || std::fabs(*number) > kLargestTwips)
        return std::nullopt;
    return int(std::lround(*number));
}

int checkValue(const QCheckBox *box)
{
    switch (box->checkState()) {
    case Qt::Checked: return 1;
    case Qt::PartiallyChecked: return 2;
    default: return 0;
    }
}

} // namespace

Settings::Settings(MainForm &form) : m_form(form) {}

void Settings::GetIni()
{
    QStringList lines;
    if (!ReadTextLines(m_form.SettingsPath, &lines))
        return; // no settings file yet: the designed place, no delay, not minimized
    for (const QString &line : lines) {
        if (!SetIniProp(line))
            return; // a broken line ends the reading; what came before stays applied
    }
}

bool Settings::SetIniProp(const QString &str)
{
    const QString line = str.toUpper();
    // Without an "=" the whole line stands for the value.
    const QString value = line.mid(line.indexOf(QLatin1Char('=')) + 1, 255);
    if (line.contains(QLatin1String("TOP")) && !setTop(value))
        return false;
    if (line.contains(QLatin1String("LEFT")) && !setLeft(value))
        return false;
    if (line.contains(QLatin1String("DELAY")))
        setDelay(value);
    if (line.contains(QLatin1String("STARTUPMINIMIZED")) && !setStartupMinimized(value))
        return false;
    return true;
}

bool Settings::setTop(const QString &value)
{
    std::optional<int> top = twipsFromText(value);
    if (!top)
        return false;
    // Only a place below the desktop's bottom edge is corrected; a negative one is kept.
    if (*top > desktopFarCorner().y())
        top = 320;
    QWidget *window = m_form.form;
    window->move(window->x(), Twips::toPixels(*top));
    return true;
}

bool Settings::setLeft(const QString &value)
{
    std::optional<int> left = twipsFromText(value);
    if (!left)
        return false;
    if (*left > desktopFarCorner().x())
        left = 240;
    QWidget *window = m_form.form;
    window->move(Twips::toPixels(*left), window->y());
    return true;
}

void Settings::setDelay(const QString &value)
{
    // A delay that is not a number is kept as text (the field holds two characters of it) and
    // counts as no delay.
    const QString text = value.trimmed();
    m_form.txtDelay->setText(text);
    if (LeadingNumber(text) > 60)
        m_form.txtDelay->setText(QStringLiteral("0"));
}

bool Settings::setStartupMinimized(const QString &value)
{
    const std::optional<int> state = IntegerFromText(value);
    if (!state || *state < 0 || *state > 2)
        return false;
    QCheckBox *box = m_form.chkMinimized;
    QWidget *window = m_form.form;
    const Qt::WindowStates others = window->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized);
    if (*state == 2) {
        // The greyed box: shown partly checked until the user decides, then a plain box again.
        box->setTristate(true);
        box->setCheckState(Qt::PartiallyChecked);
        QObject::connect(box, &QCheckBox::clicked, box, [box] { box->setTristate(false); },
                         Qt::SingleShotConnection);
        window->setWindowState(others | Qt::WindowMaximized);
    } else {
        box->setTristate(false);
        box->setCheckState(*state == 1 ? Qt::Checked : Qt::Unchecked);
        window->setWindowState(*state == 1 ? others | Qt::WindowMinimized : others);
    }
    return true;
}

void Settings::UpdateIni()
{
    const QWidget *window = m_form.form;
    const QStringList lines{
        QStringLiteral("Top=%1").arg(Twips::fromPixels(window->y())),
        QStringLiteral("Left=%1").arg(Twips::fromPixels(window->x())),
        QStringLiteral("Delay=%1").arg(m_form.txtDelay->text()),
        QStringLiteral("StartupMinimized=%1").arg(checkValue(m_form.chkMinimized)),
    };
    // Nothing to tell the user when this fails: the settings of this run are simply not kept.
    SaveTextLines(m_form.SettingsPath, lines);
}
