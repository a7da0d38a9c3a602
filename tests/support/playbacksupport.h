#pragma once

#include "app/frmlyrette.h"
#include "support/mediasupport.h"

#include <QList>
#include <QObject>
#include <QString>

class PlaylistModel;

// Records every row the playlist was asked to play (PlaylistModel::selected), in order: every
// selection of the user or the program, which is when the selection handler runs.
class SelectionRecorder : public QObject
{
public:
    explicit SelectionRecorder(PlaylistModel &model);
    QList<int> rows;
};

// The window's controls by their object names, for tests.
template <typename T>
T *control(QWidget &window, const char *name)
{
    return window.findChild<T *>(QLatin1String(name));
}
