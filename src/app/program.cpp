#include "app/program.h"

#include "media/mediaplayer.h"

Program::Program(std::unique_ptr<MediaPlayer> player)
    : m_player(player ? std::move(player) : std::make_unique<MediaPlayer>()),
      m_controller(m_model, *m_player, m_prompter),
      m_editing(m_model, m_prompter),
      m_listFiles(m_model, m_dialog, m_prompter),
      m_addSongs(m_model, m_dialog, m_prompter),
      m_resume(m_model, m_prompter)
{
    // The options however they change: the next song is chosen by them, and the resume file
    // keeps them.
    QObject::connect(&m_options, &PlayOptions::changed, &m_controller, [this] {
        m_controller.setRandom(m_options.random());
        m_controller.setContinuous(m_options.continuous());
        m_resume.setOptions(m_options.continuous(), m_options.random());
    });
    // The volume however it moves: the player plays at it, and the next run starts at it.
    m_volume.setPercent(m_preferences.volumePercent());
    m_player->setVolume(m_volume.percent());
    QObject::connect(&m_volume, &Volume::changed, &m_volume, [this](int percent) {
        m_player->setVolume(percent);
        m_preferences.setVolumePercent(percent);
    });
}

Program::~Program()
{
    // Nothing may start or be written while the parts go, in whatever order.
    m_controller.shutdown();
}

void Program::setMessageParent(QWidget *window)
{
    m_controller.setMessageParent(window);
    m_dialog.setParentWidget(window);
    m_editing.setMessageParent(window);
    m_listFiles.setMessageParent(window);
    m_addSongs.setMessageParent(window);
    m_resume.setMessageParent(window);
}

void Program::setPrompter(Prompter *prompter)
{
    m_prompter.setTarget(prompter ? prompter : &m_messageBoxes);
}
