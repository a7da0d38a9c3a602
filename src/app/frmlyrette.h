#pragma once

#include "app/resume.h"
#include "app/settings.h"
#include "playback/statusdisplay.h"

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

class AddSongs;
class CommonDialog;
class Editing;
class ListFiles;
class LyricsWindow;
class MediaPlayer;
class PlaybackController;
class PlayOptions;
class Volume;
class PlaylistModel;
class PlaylistView;
class Preferences;
class Program;
class Prompter;
class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSlider;
class SoundFontDialog;
class SpinButton;
class TransportBar;

// The main window: a view of the Program it is given, which outlives it. It builds the controls
// from their layout, shows the playlist and the player's state, and hands every click to the
// controller or the command that carries it out. Load and Unload frame the run. GUI thread only.
class frmLyrette : public QMainWindow
{
    Q_OBJECT
public:
    explicit frmLyrette(Program &program, QWidget *parent = nullptr);
    ~frmLyrette() override;

    // Start-up: settings, show, resume. Called once, by main() (or a test); returns at once. A
    // long resume file is read on a worker: its list comes from the event loop.
    void Load();
    // Runs `then` once the resume file's list is in (at once when it is already), unless the
    // window has been closed by then: what is added to the list at start-up comes after it.
    void whenResumed(std::function<void()> then);

    // What the window shows: the position fields and slider, its own place (Lyrette.ini), the
    // song list.
    StatusDisplay &statusDisplay() { return *m_statusDisplay; }
    Settings &settings() { return *m_settings; }
    PlaylistView *playlistView() const { return m_lstFiles; }

    // File > New after "Save changes?": an empty list, nothing playing, the play options off.
    void New();
    // File Scan: the scan dialog, window-modal.
    void FileScan();
    // Help > Help.
    void showHelp();
    // Tools > SoundFont...: its dialog, window-modal; the choice applies and is remembered.
    void chooseSoundFont();
    // Tools > Lyrics: the lyrics window, opened or brought to the front.
    void showLyrics();
    LyricsWindow *lyricsWindow() const { return m_lyricsWindow; } // null until first shown
    // The volume slider (sldVolume), bound to the program's Volume. Ctrl++ and Ctrl+- change it
    // by `steps` of 5 %.
    int volumePercent() const;
    void setVolumePercent(int percent);
    void changeVolume(int steps);

signals:
    // Unload went through: the program ends now.
    void Ended();
    // The close asks "Save changes?" now (from inside closeEvent, the question still to come)...
    void closeQuestionAsked();
    // ... and the answer kept the window (Cancel). An answer that ends it is Ended.
    void closeCancelled();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createControls();
    void createMenus();
    void connectCommands();
    void restoreFromResumeFile(std::optional<Resume::Restored> restored);
    // Selects the resume file's stored entry `index` once the start of the resumed first entry
    // (at `firstRow`) has settled.
    void selectStoredEntry(int firstRow, int index);
    void resumeToggled(bool checked);
    // The close's save of a long list is done (or failed): the close ends, or the window stays.
    void closeSaved(bool saved);
    // New's own part once the list may go.
    void clearList();
    // What the close does last: the song stops, the settings file is written.
    void unload();
    void resumeUpdate();
    void uncheckAsUser(QCheckBox *box);
    void spinDelay(int step);
    void editMenuOpening();
    void editMenuClosed();
    void showPopup(const QPoint &globalPos);

    // The program's parts the window acts on and shows; they are the Program's.
    Program &m_program;
    Prompter &m_prompter;
    PlaylistModel &m_model;
    MediaPlayer &m_player;
    PlaybackController &m_controller;
    PlayOptions &m_options;
    Volume &m_volume;
    CommonDialog &m_dialog;
    Editing &m_editing;
    ListFiles &m_listFiles;
    AddSongs &m_addSongs;
    Resume &m_resume;
    Preferences &m_preferences;

    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<StatusDisplay> m_statusDisplay;
    QPointer<SoundFontDialog> m_soundFontDialog;
    LyricsWindow *m_lyricsWindow = nullptr;

    // The resume file is being read: the Resume box is set without its reaction.
    bool m_loadingResume = false;
    bool m_resumeSettled = false; // the resume file was read (and its list restored, if any)
    std::vector<std::function<void()>> m_afterResume;
    bool m_unloaded = false;
    bool m_closeSaving = false; // the close waits for a long list to be written
    bool m_closeWriting = false; // the close waits for the resume file's last rewrite
    bool m_closeResumeWritten = false; // that rewrite is done: the close goes on past it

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
