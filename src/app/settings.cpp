#include "app/settings.h"

#include "platform/numbertext.h"
#include "platform/textlines.h"
#include "platform/twips.h"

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

int checkValue(const QCheckBox *box) { return box->isChecked() ? 1 : 0; }

} // namespace

Settings::Settings(QWidget *window, QLineEdit *delay, QCheckBox *minimized)
    : m_window(window), m_delay(delay), m_minimized(minimized)
{
}

void Settings::GetIni()
{
    QStringList lines;
    if (!ReadTextLines(m_path, &lines))
        return; // no settings file yet: the designed place, no delay, not minimized
    m_startMinimized.reset();
    for (const QString &line : lines) {
        if (!SetIniProp(line))
            break; // a broken line ends the reading; what came before stays applied
    }
    // The window state goes last: setting it makes the native window, whose x() and y() from
    // then on count a frame not yet settled, so a Top or Left applied after it would put the
    // window a frame's width off, and that place would be saved.
    if (m_startMinimized) {
        const Qt::WindowStates others =
            m_window->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized);
        m_window->setWindowState(*m_startMinimized ? others | Qt::WindowMinimized : others);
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
    if (line.contains(QLatin1String("STARTUPMINIMIZED")))
        setStartupMinimized(value);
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
    m_window->move(m_window->x(), Twips::toPixels(*top));
    return true;
}

bool Settings::setLeft(const QString &value)
{
    std::optional<int> left = twipsFromText(value);
    if (!left)
        return false;
    if (*left > desktopFarCorner().x())
        left = 240;
    m_window->move(Twips::toPixels(*left), m_window->y());
    return true;
}

void Settings::setDelay(const QString &value)
{
    // A delay that is not a number of 0 to 60 seconds counts as no delay (kept as text, "AB"
    // would be written back for "abc").
    const QString text = value.trimmed();
    const std::optional<double> seconds = NumberFromText(text);
    if (!seconds || LeadingNumber(text) > 60 || *seconds < 0)
        m_delay->setText(QStringLiteral("0"));
    else
        m_delay->setText(QString::number(qint64(*seconds)));
}

void Settings::setStartupMinimized(const QString &value)
{
    // Only 1 minimizes; the program writes nothing else but 0, so any other value is 0.
    const bool minimized = IntegerFromText(value) == std::optional<int>(1);
    m_minimized->setChecked(minimized);
    m_startMinimized = minimized;
}

void Settings::UpdateIni()
{
    const QStringList lines{
        QStringLiteral("Top=%1").arg(Twips::fromPixels(m_window->y())),
        QStringLiteral("Left=%1").arg(Twips::fromPixels(m_window->x())),
        QStringLiteral("Delay=%1").arg(m_delay->text()),
        QStringLiteral("StartupMinimized=%1").arg(checkValue(m_minimized)),
    };
    // Nothing to tell the user when this fails: the settings of this run are simply not kept.
    SaveTextLines(m_path, lines);
}
