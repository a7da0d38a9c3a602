/*
 * Builds the dialog around one path field and turns that field's text into a choice. The field
 * holds the only state that changes: Browse... and System Default just rewrite its text, and
 * nothing leaves the dialog until OK. Then accepted() leads to soundFontChosen(), with choice()
 * reading the text at that moment; Cancel emits nothing.
 */
#include "app/soundfontdialog.h"

#include "platform/commondialog.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

const QString SoundFontDialog::Filter = QStringLiteral("SoundFonts (*.sf2 *.sf3)|*.sf2;*.sf3");

namespace {

QPushButton *button(const QString &caption, const char *name, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false); // Return in the field is OK's
    return b;
}

} // namespace

SoundFontDialog::SoundFontDialog(const QString &chosen, const QString &systemDefault,
                                 const QString &besideSong, CommonDialog &files, QWidget *parent)
    : QDialog(parent), m_systemDefault(systemDefault), m_files(files)
{
    setObjectName(QStringLiteral("frmSoundFont"));
    setWindowTitle(QStringLiteral("SoundFont"));
    setWindowModality(Qt::WindowModal);
    // The dialog deletes itself once closed, by OK or Cancel alike, so it must be made with new,
    // and a plain pointer to it goes stale then.
    setAttribute(Qt::WA_DeleteOnClose);

    auto *label = new QLabel(QStringLiteral("&SoundFont for MIDI songs:"), this);
    label->setObjectName(QStringLiteral("lblSoundFont"));
    // With no choice made, the system's path itself is shown; the placeholder appears only while
    // the field is empty.
    m_txtSoundFont = new QLineEdit(chosen.isEmpty() ? systemDefault : chosen, this);
    m_txtSoundFont->setObjectName(QStringLiteral("txtSoundFont"));
    m_txtSoundFont->setPlaceholderText(QStringLiteral("No General MIDI SoundFont is installed"));
    m_txtSoundFont->setMinimumWidth(m_txtSoundFont->fontMetrics().averageCharWidth() * 56);
    label->setBuddy(m_txtSoundFont);
    QPushButton *cmdBrowse = button(QStringLiteral("&Browse..."), "cmdBrowse", this);
    QPushButton *cmdSystemDefault =
        button(QStringLiteral("System &Default"), "cmdSystemDefault", this);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("cmdOK"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cmdCancel"));
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    // ResetRole neither accepts nor rejects: a click leaves the dialog open and only runs the
    // handler connected below.
    buttons->addButton(cmdSystemDefault, QDialogButtonBox::ResetRole);

    auto *row = new QHBoxLayout;
    row->addWidget(m_txtSoundFont, 1);
    row->addWidget(cmdBrowse);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addLayout(row);
    if (!besideSong.isEmpty()) {
        // Else a change here would seem to do nothing to the song that plays.
        auto *note = new QLabel(QStringLiteral("The song that plays now has a SoundFont of its "
                                               "own beside it, and plays on that one: %1")
                                    .arg(QDir::toNativeSeparators(besideSong)),
                                this);
        note->setObjectName(QStringLiteral("lblBesideSong"));
        note->setWordWrap(true);
        layout->addWidget(note);
    }
    layout->addWidget(buttons);
    // Holds the dialog at its size hint, so the field's minimum width decides how much of a path
    // can be seen.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(cmdBrowse, &QPushButton::clicked, this, &SoundFontDialog::browse);
    connect(cmdSystemDefault, &QPushButton::clicked, this, [this] {
        m_txtSoundFont->setText(m_systemDefault);
        m_txtSoundFont->setFocus();
    });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(this, &QDialog::accepted, this, [this] { emit soundFontChosen(choice()); });

    m_txtSoundFont->selectAll();
    m_txtSoundFont->setFocus();
}

QString SoundFontDialog::choice() const
{
    QString text = m_txtSoundFont->text().trimmed();
    if (text.isEmpty())
        return {};
    // With home /home/me, "~/a.sf2" loses its "~" and becomes /home/me/a.sf2; "~bob/a.sf2" is not
    // expanded and counts as a relative path.
    if (text == QLatin1String("~") || text.startsWith(QLatin1String("~/")))
        text = QDir::homePath() + text.mid(1);
    // An absolute path passes through unchanged but for cleaning: "fonts/../a.sf2" gives
    // /home/me/a.sf2. Whether the file exists is not checked.
    const QString path = QDir::cleanPath(QDir::home().absoluteFilePath(text));
    // Both sides are cleaned, so that spellings such as "//" or "/./" still match. Only text is
    // compared: a symbolic link to the system's file stays a choice of its own.
    if (!m_systemDefault.isEmpty() && path == QDir::cleanPath(m_systemDefault))
        return {};
    return path;
}

void SoundFontDialog::browse()
{
    // choice() is also empty when the field names the system's SoundFont, hence the fallback to
    // its path.
    const QString current = choice().isEmpty() ? m_systemDefault : choice();
    m_files.Filter = Filter;
    m_files.FilterIndex = 1;
    m_files.Flags = CommonDialog::HideReadOnly | CommonDialog::PathMustExist;
    // Emptied first, so that a name left by an earlier use is not taken for a pick below.
    m_files.FileName.clear();
    // Where the SoundFont in use lies, not the folder of songs.
    m_files.InitDir = current.isEmpty() ? QString() : QFileInfo(current).absolutePath();
    m_files.ShowOpen();
    // The common dialog outlives this call: its next use must not start in the SoundFont's folder.
    m_files.InitDir.clear();
    if (!m_files.FileName.isEmpty()) {
        m_txtSoundFont->setText(m_files.FileName);
        m_txtSoundFont->selectAll();
    }
    m_txtSoundFont->setFocus();
}
