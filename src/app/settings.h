#pragma once

#include <QString>
#include <optional>

class QCheckBox;
class QLineEdit;
class QWidget;

// Lyrette.ini at SettingsPath: the window's position, the delay between songs and Startup
// Minimized. Read once before the window is first shown, written once when the program ends.
// GUI thread only.
class Settings
{
public:
    // The window whose place is kept, its delay field (txtDelay) and chkMinimized.
    Settings(QWidget *window, QLineEdit *delay, QCheckBox *minimized);

    void setPath(const QString &path) { m_path = path; }
    QString path() const { return m_path; }

    // Applies the file's lines in order. The first line that cannot be applied (or a file that
    // cannot be read) ends the reading without a word: the lines before it stay applied. The
    // window is minimized (or not) once the lines are read, after it has been moved.
    void GetIni();

    // Applies one line of the file: upper-cased, each of the keys TOP, LEFT, DELAY and
    // STARTUPMINIMIZED found anywhere in it takes the text after the first "=". False when a
    // value that must be a number is not one; the keys tested before the failing one stay
    // applied. StartupMinimized is on for 1 and off for anything else: it sets chkMinimized,
    // and GetIni the window's state.
    bool SetIniProp(const QString &str);

    // Writes the four lines. A file that cannot be written is left as it was, without a word:
    // the settings simply are not kept.
    void UpdateIni();

private:
    bool setTop(const QString &value);
    bool setLeft(const QString &value);
    void setDelay(const QString &value);
    void setStartupMinimized(const QString &value);

    QWidget *m_window;
    QLineEdit *m_delay;
    QCheckBox *m_minimized;
    QString m_path;
    // The window state that StartupMinimized asks for, applied at the end of GetIni.
    std::optional<bool> m_startMinimized;
};
