#include "app/frmlyrette.h"
#include "platform/media/mediaplayer.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // No organization name: the per-user folders are ~/.config and ~/.local/share/Lyrette.
    QApplication::setApplicationName(QStringLiteral("Lyrette"));
    QApplication::setQuitOnLastWindowClosed(false);

    frmLyrette window(std::make_unique<MediaPlayer>());
    QObject::connect(&window, &frmLyrette::Ended, &app, &QCoreApplication::quit);
    window.Load();
    return app.exec();
}
