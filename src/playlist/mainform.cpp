#include "playlist/mainform.h"

#include "platform/listbox.h"
#include "platform/prompter.h"
#include "playlist/modplaylist.h"

int MainForm::ListIndex() const { return lstFiles->currentRow(); }

int MainForm::ListCount() const { return lstFiles->count(); }

QString MainForm::ListItem(int index) const
{
    return lstFiles->text(index);
}

void MainForm::SetListIndex(int index)
{
    if (Unloaded)
        return; // a wait still running when the window closed selects nothing more
    if (index < 0 || index >= lstFiles->count()) {
        const QSignalBlocker block(lstFiles);
        lstFiles->setCurrentRow(-1);
        return;
    }
    {
        // The handler runs below, once, whether the row changed or not.
        const QSignalBlocker block(lstFiles);
        lstFiles->setCurrentRow(index);
    }
    SelectionHandler();
}

void MainForm::AddListItem(const QString &itemStr)
{
    const int selected = ListIndex();
    if (InsertMode && selected != -1) {
        {
            const QSignalBlocker block(lstFiles);
            lstFiles->insertItem(selected, itemStr);
            lstFiles->setCurrentRow(selected + 1); // the selection stays on its entry
        }
    } else {
        lstFiles->addItem(itemStr);
        if (ListIndex() == -1)
            SetListIndex(0);
    }
    ListChanged = true;
}

QMessageBox::StandardButton MainForm::MsgBox(const QString &text, QMessageBox::Icon icon,
                                             QMessageBox::StandardButtons buttons)
{
    return prompter->show(form, icon, text, buttons);
}
