#pragma once

#include "adding/addsongs.h"
#include "app/preferences.h"
#include "app/resume.h"
#include "platform/commondialog.h"
#include "platform/prompter.h"
#include "playback/playbackcontroller.h"
#include "playback/playoptions.h"
#include "playback/volume.h"
#include "playlist/editing.h"
#include "playlist/listfiles.h"
#include "playlist/playlistmodel.h"

#include <memory>

class MediaPlayer;
class QWidget;

// What the program is, apart from any view of it: the list, the player, what plays next, the
// play options, the commands that change the list, the resume file and the listener's
// preferences, with the prompter and the file dialogs they ask through. main() makes it and
// hands it to the window, the desktop integration and MPRIS, each of which takes the parts it
// acts on; it outlives all three. GUI thread only.
class Program
{
public:
    // `player` (made beforehand, so that its SoundFont may already be loading) is taken over;
    // without one the program makes its own.
    explicit Program(std::unique_ptr<MediaPlayer> player = nullptr);
    ~Program();
    Program(const Program &) = delete;
    Program &operator=(const Program &) = delete;

    // The window that message boxes and file dialogs belong to (nullptr once it is gone).
    void setMessageParent(QWidget *window);
    // Every message box and question goes through `prompter` (a test's scripted one); nullptr
    // restores the real message boxes.
    void setPrompter(Prompter *prompter);

    Prompter &prompter() { return m_prompter; }
    PlaylistModel &model() { return m_model; }
    MediaPlayer &player() { return *m_player; }
    PlaybackController &controller() { return m_controller; }
    PlayOptions &options() { return m_options; }
    Volume &volume() { return m_volume; }
    CommonDialog &dialog() { return m_dialog; }
    Editing &editing() { return m_editing; }
    ListFiles &listFiles() { return m_listFiles; }
    AddSongs &addSongs() { return m_addSongs; }
    Resume &resume() { return m_resume; }
    Preferences &preferences() { return m_preferences; }

private:
    // In the order the parts need each other: each is built after, and goes before, what it
    // holds a reference to.
    MessageBoxPrompter m_messageBoxes;
    ForwardingPrompter m_prompter{&m_messageBoxes};
    PlaylistModel m_model;
    std::unique_ptr<MediaPlayer> m_player;
    PlaybackController m_controller;
    CommonDialog m_dialog{nullptr};
    Editing m_editing;
    ListFiles m_listFiles;
    AddSongs m_addSongs;
    Resume m_resume;
    Preferences m_preferences; // ~/.config/Lyrette/Preferences.conf
    PlayOptions m_options;
    Volume m_volume;
};
