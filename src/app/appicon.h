#pragma once

#include <QIcon>

// The program's own icon, the lyre that the desktop entry names: every PNG size from the
// program's resources (16 to 256 px), so window managers and task bars pick a drawing made for
// their size instead of scaling one. Needs no SVG support at run time. GUI thread only.
QIcon lyretteIcon();
