#include "adding/addsongs.h"

#include "adding/filescan.h"

#include "platform/commondialog.h"
#include "playlist/mainform.h"
#include "playlist/modplaylist.h"

#include <QDir>

const QString AddSongs::RefusedNamesMessage = QStringLiteral(
    "These files were not added: a song's name cannot start or end with a blank, or hold two "
    "blanks in a row or a line break.");

AddSongs::AddSongs(MainForm &form) : m_form(form) {}

void AddSongs::AddSongsClick()
{
    CommonDialog *cdl1 = m_form.cdl1;
    cdl1->Filter = QStringLiteral(
        "MIDI Files (*.mid)|*.mid|WAV Files (*.wav)|*.wav|All Files (*.*)|*.*");
    cdl1->FilterIndex = 1;
    cdl1->Flags = CommonDialog::AllowMultiselect | CommonDialog::HideReadOnly;
    cdl1->FileName.clear();
    cdl1->ShowOpen();

    if (cdl1->FileName.isEmpty())
        return; // cancelled

    // A name that an entry cannot hold would name another file once in the list (or break the
    // list file): it is left out, and said so.
    QStringList refused;
    const auto add = [&](const QString &directory, const QString &name) {
        if (EntryCanHoldName(name))
            m_form.AddListItem(FormatEntry(directory, name));
        else
            refused << name;
    };
    if (!cdl1->FileNames.isEmpty()) {
        // Several files: FileName is their directory.
        for (const QString &name : cdl1->FileNames) {
            if (!name.isEmpty())
                add(cdl1->FileName, name);
        }
    } else {
        const QString path = cdl1->FileName;
        const int cut = path.lastIndexOf(QDir::separator()) + 1;
        add(path.left(cut), path.mid(cut));
    }
    if (!refused.isEmpty())
        m_form.MsgBox(RefusedNamesMessage + QLatin1Char('\n') + refused.join(QLatin1Char('\n')),
                      QMessageBox::Warning);

    m_form.ResumeUpdate();
}

void AddSongs::InsertSongsClick()
{
    const int k = m_form.ListIndex();
    // With nothing selected the files are appended, as Add Songs does: under InsertMode the
    // first of them would be selected on the way and the others would go in before it.
    m_form.InsertMode = k != -1;
    AddSongsClick();
    // Index k now holds the first inserted file (after a cancel, the same entry as before).
    if (k != -1)
        m_form.SetListIndex(k);
    m_form.InsertMode = false;
}
