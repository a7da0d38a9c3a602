/*
 * Appends each row carried by the model's selected signal to `rows`.
 */
#include "support/playbacksupport.h"

#include "playlist/playlistmodel.h"

SelectionRecorder::SelectionRecorder(PlaylistModel &model)
{
    connect(&model, &PlaylistModel::selected, this, [this](int row) { rows << row; });
}
