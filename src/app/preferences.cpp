/*
 * Keeps a few user settings in an INI file through one QSettings member. Getters read it afresh
 * with no cached copy, and defaults are supplied at the read, never written back.
 */
#include "app/preferences.h"

#include <QStandardPaths>

#include <algorithm>

namespace {

// The part before the slash is the INI section; renaming a key orphans values already saved under
// it.
const QString kSoundFont = QStringLiteral("Sound/SoundFont");
const QString kVolume = QStringLiteral("Sound/Volume");
const QString kEvenLoudness = QStringLiteral("Sound/EvenLoudness");
const QString kLyricsOpen = QStringLiteral("Lyrics/Open");
const QString kLyricsGeometry = QStringLiteral("Lyrics/Geometry");

} // namespace

Preferences::Preferences(const QString &path)
    : m_settings(path.isEmpty() ? defaultPath() : path, QSettings::IniFormat)
{
}

QString Preferences::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/Lyrette/Preferences.conf");
}

QString Preferences::soundFont() const
{
    return m_settings.value(kSoundFont).toString();
}

void Preferences::setSoundFont(const QString &path)
{
    m_settings.setValue(kSoundFont, path);
}

int Preferences::volumePercent() const
{
    bool ok = false;
    // Text that is no number, such as "loud", leaves ok false and gives 100; 250 is clamped to
    // 100, -5 to 0.
    const int percent = m_settings.value(kVolume, 100).toInt(&ok);
    return ok ? std::clamp(percent, 0, 100) : 100;
}

void Preferences::setVolumePercent(int percent)
{
    m_settings.setValue(kVolume, std::clamp(percent, 0, 100));
}

bool Preferences::evenLoudness() const
{
    // Read back from the file this is text: "false", "0" or nothing means off, other words on.
    return m_settings.value(kEvenLoudness, true).toBool();
}

void Preferences::setEvenLoudness(bool on)
{
    m_settings.setValue(kEvenLoudness, on);
}

bool Preferences::lyricsOpen() const
{
    return m_settings.value(kLyricsOpen, false).toBool();
}

void Preferences::setLyricsOpen(bool open)
{
    m_settings.setValue(kLyricsOpen, open);
}

QByteArray Preferences::lyricsGeometry() const
{
    // Never set, this is an empty array, which QWidget::restoreGeometry() refuses by returning
    // false.
    return m_settings.value(kLyricsGeometry).toByteArray();
}

void Preferences::setLyricsGeometry(const QByteArray &geometry)
{
    m_settings.setValue(kLyricsGeometry, geometry);
}
