#pragma once

#include "adding/addsongs.h"
#include "app/resume.h"
#include "app/settings.h"
#include "platform/prompter.h"
#include "playback/player.h"
#include "playback/sequencing.h"
#include "playback/statusdisplay.h"
#include "playlist/editing.h"
#include "playlist/listfiles.h"
#include "playlist/mainform.h"

#include <QMainWindow>

// The main window: owns every control and the shared state, runs Load and Unload, and hands each
// command to the subsystem that carries it out.
class frmLyrette : public QMainWindow, public MainForm
{
    Q_OBJECT
public:
    explicit frmLyrette(QWidget *parent = nullptr);
    ~frmLyrette() override;

    // Start-up: settings, show, resume. Called once, by main() (or a test).
    void Load();

    void SelectionHandler() override;
    void PlayNextItem(bool doDelay) override;
    void ResumeUpdate() override;

    Player &player() { return m_player; }
    Sequencing &sequencing() { return m_sequencing; }
    StatusDisplay &statusDisplay() { return m_statusDisplay; }
    Editing &editing() { return m_editing; }
    ListFiles &listFiles() { return m_listFiles; }
    AddSongs &addSongs() { return m_addSongs; }
    Settings &settings() { return m_settings; }
    Resume &resume() { return m_resume; }

signals:
    // Unload went through: the program ends now.
    void Ended();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createControls();
    void createMenus();
    void connectCommands();

    MessageBoxPrompter m_messageBoxes;
    Player m_player;
    Sequencing m_sequencing;
    StatusDisplay m_statusDisplay;
    Editing m_editing;
    ListFiles m_listFiles;
    AddSongs m_addSongs;
    Settings m_settings;
    Resume m_resume;
};
