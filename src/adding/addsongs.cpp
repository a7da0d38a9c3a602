#include "adding/addsongs.h"

#include "platform/commondialog.h"
#include "playlist/mainform.h"
#include "playlist/modplaylist.h"

#include <QDir>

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

    if (!cdl1->FileNames.isEmpty()) {
        // Several files: FileName is their directory.
        const QString directory = cdl1->FileName;
        for (const QString &name : cdl1->FileNames) {
            if (!name.isEmpty())
                m_form.AddListItem(FormatEntry(directory, name));
        }
    } else {
        const QString path = cdl1->FileName;
        const int cut = path.lastIndexOf(QDir::separator()) + 1;
        m_form.AddListItem(FormatEntry(path.left(cut), path.mid(cut)));
    }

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
