#include "app/settings.h"

#include "playlist/mainform.h"

Settings::Settings(MainForm &form) : m_form(form) {}

// Hooks: filled by the settings work.
void Settings::GetIni() {}
void Settings::SetIniProp(const QString &) {}
void Settings::UpdateIni() {}
