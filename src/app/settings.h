#pragma once

#include <QString>

class MainForm;

// Lyrette.ini at SettingsPath: the window's position, the delay and Startup Minimized.
class Settings
{
public:
    explicit Settings(MainForm &form);

    void GetIni();
    void SetIniProp(const QString &str);
    void UpdateIni();

private:
    MainForm &m_form;
};
