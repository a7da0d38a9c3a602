#include "media/medialog.h"

// Warnings and above unless the rules say otherwise: the user reads the program's messages in
// its window, the terminal is for whoever looks for a cause.
Q_LOGGING_CATEGORY(lcMedia, "lyrette.media", QtWarningMsg)
