/*
 * Builds the window on a Program that its first base class has already constructed, makes the
 * desktop integration once on demand, and appends each row the model reports as selected to a
 * list.
 */
#include "support/windowfixture.h"

#include "app/desktopintegration.h"
#include "media/mediaplayer.h"
#include "playlist/playlistmodel.h"

WindowFixture::WindowFixture(std::unique_ptr<MediaPlayer> player)
    : ProgramFirst(std::move(player)), frmLyrette(ProgramFirst::program)
{
}

DesktopIntegration *WindowFixture::desktop()
{
    if (!m_desktop)
        m_desktop = installDesktopIntegration(*this, program());
    return m_desktop;
}

SelectionRecorder::SelectionRecorder(PlaylistModel &model)
{
    connect(&model, &PlaylistModel::selected, this, [this](int row) { rows << row; });
}
