#pragma once

#include <QObject>

class MainForm;

// What plays next: PlayNextItem, the between-songs countdown, the completion handler, Next and
// Prev, the delay spinner and the pause-resume click.
class Sequencing : public QObject
{
    Q_OBJECT
public:
    explicit Sequencing(MainForm &form, QObject *parent = nullptr);

    void PlayNextItem(bool doDelay);
    void delay();

    void OnDone(int notifyCode);
    void cmdNextClick();
    void cmdPrevClick();
    void SpinUp();
    void SpinDown();
    void OnPlayClick(bool &cancel);
    void chkRandomClick();
    void chkContinuousClick();

private:
    MainForm &m_form;
};
