#include "app/appicon.h"

// The PNGs are compiled into the about library beside the help pages; a static library's
// resources must be registered by name, or the linker may leave them out.
static void registerIcons() { Q_INIT_RESOURCE(resources); }

QIcon lyretteIcon()
{
    registerIcons();
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/lyrette-%1.png").arg(size), QSize(size, size));
    return icon;
}
