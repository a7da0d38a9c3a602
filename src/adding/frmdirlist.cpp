#include "adding/frmdirlist.h"

#include "playlist/mainform.h"

frmDirList::frmDirList(MainForm &form, QWidget *parent) : QDialog(parent), m_form(form)
{
    setObjectName(QStringLiteral("frmDirList"));
}

// Hook: filled by the directory-scan work.
void frmDirList::Show(MainForm &) {}
