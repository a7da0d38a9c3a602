#pragma once

#include <QByteArray>

// A home folder whose name is not valid UTF-8 (made under another locale, such as
// "/home/jos\xE9" in Latin-1): Qt reads file names as UTF-8, so the folders of the settings,
// the preferences and the resume file would name a folder that is not there, and the resume
// file would be lost between runs. KeepHomeFolderAsGiven() opens the home folder by its bytes as
// given and points XDG_CONFIG_HOME, XDG_DATA_HOME and XDG_CACHE_HOME (when they are not set)
// through that open folder (/proc/self/fd/N/.config, .local/share and .cache), names Qt can use;
// with no
// /proc, it says once on the standard error that these files cannot be kept. Call once, early in
// main(), before anything asks for a folder. Returns the folder the data now goes through ("" when
// nothing needed changing).
QByteArray KeepHomeFolderAsGiven();

// True when `bytes` are valid UTF-8.
bool IsValidUtf8(const QByteArray &bytes);
