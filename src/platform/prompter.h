#pragma once

#include <QMessageBox>
#include <QString>

// Every message box and question of the program goes through a Prompter, so that a test can
// answer it. The production one shows a real modal QMessageBox titled "Lyrette".
class Prompter
{
public:
    virtual ~Prompter() = default;

    // Shows `text` (lines separated by "\n") with `icon` and `buttons`; returns the button chosen.
    virtual QMessageBox::StandardButton show(QWidget *parent, QMessageBox::Icon icon,
                                             const QString &text,
                                             QMessageBox::StandardButtons buttons) = 0;
};

class MessageBoxPrompter : public Prompter
{
public:
    QMessageBox::StandardButton show(QWidget *parent, QMessageBox::Icon icon, const QString &text,
                                     QMessageBox::StandardButtons buttons) override;
};

// Passes every message on to another prompter, which may be replaced at any time (a test puts
// its scripted one in place of the real message boxes).
class ForwardingPrompter : public Prompter
{
public:
    explicit ForwardingPrompter(Prompter *target) : m_target(target) {}
    void setTarget(Prompter *target) { m_target = target; }
    Prompter *target() const { return m_target; }

    QMessageBox::StandardButton show(QWidget *parent, QMessageBox::Icon icon, const QString &text,
                                     QMessageBox::StandardButtons buttons) override
    {
        return m_target->show(parent, icon, text, buttons);
    }

private:
    Prompter *m_target;
};
