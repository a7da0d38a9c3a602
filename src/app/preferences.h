#pragma once

#include <QByteArray>
#include <QSettings>
#include <QString>

// The listener's own choices that Lyrette.ini has no room for: the SoundFont, the volume, even
// loudness and the lyrics window. Kept apart from Lyrette.ini on purpose: its reader finds its
// keys anywhere in a line, so a path holding "TOP" or "LEFT" would corrupt it. The file is
// ~/.config/Lyrette/Preferences.conf (an INI file written by QSettings); a missing or unreadable
// file gives the defaults. Every setter writes through. GUI thread only.
class Preferences
{
public:
    // `path` empty: the file in the user's configuration folder.
    explicit Preferences(const QString &path = QString());

    static QString defaultPath();
    QString path() const { return m_settings.fileName(); }

    // The SoundFont chosen in Tools > SoundFont...; "" for the system's default.
    QString soundFont() const;
    void setSoundFont(const QString &path);

    // The volume in percent, 0 to 100; 100 when never set.
    int volumePercent() const;
    void setVolumePercent(int percent);

    // Tools > Even Loudness; on when never set.
    bool evenLoudness() const;
    void setEvenLoudness(bool on);

    // Whether the lyrics window was open when the program ended, and its place and size
    // (QWidget::saveGeometry()).
    bool lyricsOpen() const;
    void setLyricsOpen(bool open);
    QByteArray lyricsGeometry() const;
    void setLyricsGeometry(const QByteArray &geometry);

private:
    QSettings m_settings;
};
