#include "about/helpwindow.h"

#include "about/frmabout.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QTextBrowser>
#include <QToolButton>
#include <QVBoxLayout>

// The help pages are compiled into the about library; a static library's resources must be
// registered by name, or the linker may leave them out.
static void registerHelpPages() { Q_INIT_RESOURCE(resources); }

namespace {

QPointer<HelpWindow> &theWindow()
{
    static QPointer<HelpWindow> window;
    return window;
}

QToolButton *toolButton(const QString &text, const char *name, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setText(text);
    button->setObjectName(QLatin1String(name));
    button->setAutoRaise(true);
    return button;
}

// The window's caption for a page titled `pageTitle`: the page's title, then the help's name;
// the help's name alone for the contents page, which is titled so, and a page without a title.
QString HelpCaption(const QString &pageTitle)
{
    const QString help = QStringLiteral("MIDI Lyrette Help");
    if (pageTitle.isEmpty() || pageTitle == help)
        return help;
    return pageTitle + QStringLiteral(" - ") + help;
}

} // namespace

HelpWindow::HelpWindow(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("helpWindow"));
    setWindowTitle(HelpCaption(QString()));
    resize(620, 520);

    m_contents = toolButton(QStringLiteral("&Contents"), "helpContents", this);
    m_back = toolButton(QStringLiteral("&Back"), "helpBack", this);
    m_forward = toolButton(QStringLiteral("&Forward"), "helpForward", this);
    m_back->setEnabled(false);
    m_forward->setEnabled(false);

    m_browser = new QTextBrowser(this);
    m_browser->setObjectName(QStringLiteral("helpBrowser"));
    // Links to the world outside the help go to the user's browser, never into this window.
    m_browser->setOpenLinks(true);
    m_browser->setOpenExternalLinks(true);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_contents);
    buttons->addWidget(m_back);
    buttons->addWidget(m_forward);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(buttons);
    layout->addWidget(m_browser);

    connect(m_contents, &QToolButton::clicked, this, [this] { m_browser->setSource(m_home); });
    connect(m_back, &QToolButton::clicked, m_browser, &QTextBrowser::backward);
    connect(m_forward, &QToolButton::clicked, m_browser, &QTextBrowser::forward);
    connect(m_browser, &QTextBrowser::backwardAvailable, m_back, &QToolButton::setEnabled);
    connect(m_browser, &QTextBrowser::forwardAvailable, m_forward, &QToolButton::setEnabled);
    connect(m_browser, &QTextBrowser::sourceChanged, this,
            [this] { setWindowTitle(HelpCaption(m_browser->documentTitle())); });
}

void HelpWindow::ShowContents(const QUrl &contents)
{
    m_home = contents;
    m_browser->setSource(contents);
}

HelpWindow *HelpWindow::openWindow() { return theWindow(); }

void ShowHelpWindow(QWidget *parent, const QString &helpFile, int helpCommand)
{
    registerHelpPages();
    QPointer<HelpWindow> &window = theWindow();
    if (!window) {
        window = new HelpWindow(parent);
        window->setAttribute(Qt::WA_DeleteOnClose);
    }
    // The contents (3) is the one help command the program gives; any other shows it as well.
    Q_UNUSED(helpCommand);
    window->ShowContents(QUrl(helpFile));
    window->show();
    window->raise();
    window->activateWindow();
}

QString HelpFilePath()
{
    registerHelpPages();
    return QStringLiteral("qrc:/help/index.html");
}
