#include "adding/addsongs.h"

#include "adding/filescan.h"
#include "platform/commondialog.h"
#include "platform/prompter.h"
#include "playlist/modplaylist.h"

#include <QDir>
#include <QFileInfo>

const QString AddSongs::Filter = QStringLiteral(
    "MIDI Files (*.mid *.midi *.kar *.rmi)|*.mid;*.midi;*.kar;*.rmi|WAV Files (*.wav)|*.wav|"
    "All Files (*.*)|*.*");

const QString AddSongs::RefusedNamesMessage = QStringLiteral(
    "These files were not added: a song's name cannot start or end with a blank, or hold two "
    "blanks in a row or a line break.");

AddSongs::AddSongs(PlaylistModel &model, CommonDialog &dialog, Prompter &prompter, QObject *parent)
    : QObject(parent), m_model(model), m_dialog(dialog), m_prompter(prompter)
{
}

QString AddSongs::entryForPath(const QString &path)
{
    const QString native = QDir::toNativeSeparators(path);
    const int cut = int(native.lastIndexOf(QDir::separator())) + 1;
    const QString directory = native.left(cut);
    const QString name = native.mid(cut);
    // A line break in the folder would split the entry into two lines of a list file.
    if (name.isEmpty() || directory.isEmpty() || !EntryCanHoldName(name)
        || directory.contains(QLatin1Char('\n')) || directory.contains(QLatin1Char('\r')))
        return QString();
    return FormatEntry(directory, name);
}

QStringList AddSongs::chooseFiles()
{
    m_dialog.Filter = Filter;
    m_dialog.FilterIndex = 1;
    m_dialog.Flags = CommonDialog::AllowMultiselect | CommonDialog::HideReadOnly;
    m_dialog.FileName.clear();
    m_dialog.ShowOpen();
    return m_dialog.FileName.isEmpty() ? QStringList() : m_dialog.Paths;
}

int AddSongs::addFiles(const QStringList &paths, PlaylistModel::Placement placement)
{
    return addWith(paths, [&](const QStringList &entries) { m_model.addEntries(entries, placement); });
}

int AddSongs::insertFiles(int row, const QStringList &paths)
{
    return addWith(paths, [&](const QStringList &entries) {
        if (entries.isEmpty())
            return;
        m_model.insertEntries(row, entries);
        m_model.setModified(true);
    });
}

int AddSongs::addWith(const QStringList &paths,
                      const std::function<void(const QStringList &)> &add)
{
    // A name that an entry cannot hold would name another file once in the list (or break the
    // list file): it is left out, and said so.
    QStringList entries;
    QStringList refused;
    for (const QString &path : paths) {
        const QString entry = entryForPath(path);
        if (entry.isEmpty()) {
            // The name, or the whole path when the name itself would do.
            const QString name = QFileInfo(path).fileName();
            refused << (EntryCanHoldName(name) ? QDir::toNativeSeparators(path) : name);
        } else
            entries << entry;
    }
    add(entries);
    if (!refused.isEmpty())
        m_prompter.show(m_messageParent, QMessageBox::Warning,
                        RefusedNamesMessage + QLatin1Char('\n') + refused.join(QLatin1Char('\n')),
                        QMessageBox::Ok);
    return int(entries.size());
}

void AddSongs::AddSongsClick()
{
    const QStringList paths = chooseFiles();
    if (paths.isEmpty())
        return; // cancelled
    addFiles(paths, PlaylistModel::Placement::Append);
    emit songsAdded();
}

void AddSongs::InsertSongsClick()
{
    const QStringList paths = chooseFiles();
    if (paths.isEmpty())
        return; // cancelled: nothing changes, nothing restarts
    // The selection as it is now: a song may have ended and the next begun while the dialog
    // was open.
    const int k = m_model.currentRow();
    // With nothing selected the files are appended, as Add Songs does.
    const int added = addFiles(paths, PlaylistModel::Placement::BeforeSelected);
    emit songsAdded();
    // Row k now holds the first inserted file: selecting it plays it.
    if (k != -1 && added > 0)
        m_model.select(k);
}
