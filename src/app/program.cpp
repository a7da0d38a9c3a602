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
