#pragma once

#include "adding/addsongs.h"
#include "app/preferences.h"
#include "app/resume.h"
#include "app/settings.h"
#include "platform/prompter.h"
#include "playback/playbackcontroller.h"
#include "playback/statusdisplay.h"
#include "playlist/editing.h"
#include "playlist/listfiles.h"
#include "playlist/playlistmodel.h"

#include <QMainWindow>
#include <memory>

class CommonDialog;
class MediaPlayer;
class PlaylistView;
class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSlider;
class SpinButton;
class TransportBar;

// The main window: a view. It builds the controls from their layout, shows the playlist and the
// player's state, and hands every click to the controller or the command that carries it out.
// Load and Unload frame the run. GUI thread only.
class frmLyrette : public QMainWindow
{
    Q_OBJECT
public:
    // `player` (made beforehand, so that its SoundFont may already be loading) is taken over;
    // without one the window makes its own.
    explicit frmLyrette(std::unique_ptr<MediaPlayer> player = nullptr, QWidget *parent = nullptr);
    ~frmLyrette() override;

    // Start-up: settings, show, resume. Called once, by main() (or a test); returns at once.
    void Load();

    // Every message box and question goes through `prompter` (a test's scripted one).
    void setPrompter(Prompter *prompter);

    PlaylistModel &model() { return m_model; }
    MediaPlayer &player() { return *m_player; }
    PlaybackController &controller() { return m_controller; }
    StatusDisplay &statusDisplay() { return *m_statusDisplay; }
    Editing &editing() { return m_editing; }
    ListFiles &listFiles() { return m_listFiles; }
    AddSongs &addSongs() { return m_addSongs; }
    Settings &settings() { return *m_settings; }
    Resume &resume() { return m_resume; }
    CommonDialog &dialog() { return *m_dialog; }
    PlaylistView *playlistView() const { return m_lstFiles; }

    // File > New after "Save changes?": an empty list, nothing playing, the play options off.
    void New();
    // File Scan: the scan dialog, window-modal.
    void FileScan();
    // Help > Help.
    void showHelp();
    // The volume slider (sldVolume) and what it drives: the player's volume, the preferences and
    // MPRIS. Ctrl++ and Ctrl+- change it by `steps` of 5 %.
    int volumePercent() const;
    void setVolumePercent(int percent);
    void changeVolume(int steps);

signals:
    // Unload went through: the program ends now.
    void Ended();
    // The volume slider moved, by any means.
    void volumeChanged(int percent);

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createControls();
    void createMenus();
    void connectCommands();
    void restoreFromResumeFile();
    void resumeToggled(bool checked);
    void resumeUpdate();
    void uncheckAsUser(QCheckBox *box);
    void spinDelay(int step);
    void editMenuOpening();
    void editMenuClosed();
    void showPopup(const QPoint &globalPos);

    MessageBoxPrompter m_messageBoxes;
    ForwardingPrompter m_prompter{&m_messageBoxes};
    PlaylistModel m_model;
    std::unique_ptr<MediaPlayer> m_player;
    PlaybackController m_controller;
    CommonDialog *m_dialog = nullptr;
    Editing m_editing;
    ListFiles m_listFiles;
    AddSongs m_addSongs;
    Resume m_resume;
    std::unique_ptr<Settings> m_settings;
    Preferences m_preferences; // ~/.config/Lyrette/Preferences.conf
    std::unique_ptr<StatusDisplay> m_statusDisplay;

    // The resume file is being read: the Resume box is set without its reaction.
    bool m_loadingResume = false;
    bool m_unloaded = false;

    PlaylistView *m_lstFiles = nullptr;
    QLineEdit *m_txtPosition = nullptr;
    QLineEdit *m_txtLength = nullptr;
    QLineEdit *m_txtSongsPlayed = nullptr;
    QLineEdit *m_txtDelay = nullptr;
    QPushButton *m_cmdAddFiles = nullptr;
    QPushButton *m_cmdPrev = nullptr;
    QPushButton *m_cmdNext = nullptr;
    TransportBar *m_mmc1 = nullptr;
    QCheckBox *m_chkContinuous = nullptr;
    QCheckBox *m_chkRandom = nullptr;
    QCheckBox *m_chkResume = nullptr;
    QCheckBox *m_chkMinimized = nullptr;
    SpinButton *m_spbDelay = nullptr;
    QSlider *m_sld1 = nullptr;
    QSlider *m_sldVolume = nullptr;
    QAction *m_mnuEvenLoudness = nullptr;
    QLabel *m_lblTotal = nullptr;

    QMenu *m_mnuEdit = nullptr;
    QMenu *m_mnuPopup = nullptr;
    struct Actions {
        QAction *cut = nullptr;
        QAction *copy = nullptr;
        QAction *pasteInsert = nullptr;
        QAction *pasteAdd = nullptr;
        QAction *del = nullptr;
    } m_edit, m_popup;
};
