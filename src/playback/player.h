#pragma once

#include <QObject>

class MainForm;

// Plays whatever entry is selected: the selection handler of lstFiles and PlayItem with its
// start-up watch.
class Player : public QObject
{
    Q_OBJECT
public:
    explicit Player(MainForm &form, QObject *parent = nullptr);

    void SelectionHandler();
    void PlayItem(int index);

private:
    MainForm &m_form;
};
