#pragma once

#include <QLoggingCategory>

// The media engine's messages: "lyrette.media". Warnings (a file that cannot be played, a
// SoundFont that cannot be read, a sound output that does not open or stops) are shown by
// default; what helps find out why (which SoundFont a song plays on, a long song read aside)
// is debug, shown with QT_LOGGING_RULES="lyrette.media.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcMedia)
