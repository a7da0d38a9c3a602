#pragma once

#include <QUrl>
#include <QWidget>

class QTextBrowser;
class QToolButton;

// The program's help window: the help pages with their links, and Contents, Back and Forward.
// Not modal: the user goes on working while it is open.
class HelpWindow : public QWidget
{
    Q_OBJECT
public:
    explicit HelpWindow(QWidget *parent = nullptr);

    // Shows the contents page of the help file `contents`.
    void ShowContents(const QUrl &contents);

    QTextBrowser *browser() const { return m_browser; }

    // The help window that is open, or nullptr.
    static HelpWindow *openWindow();

private:
    QTextBrowser *m_browser;
    QToolButton *m_contents;
    QToolButton *m_back;
    QToolButton *m_forward;
    QUrl m_home;
};
