#include "playlist/editing.h"

#include "platform/listbox.h"
#include "playlist/mainform.h"
#include "playlist/modplaylist.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>

#include <algorithm>
#include <numeric>
#include <vector>

const QString Editing::InvalidTextMessage = QStringLiteral(
    "Text is invalid.  A valid string consists of a filename and path separated by at least two "
    "spaces.");

namespace {

QClipboard &clipboard() { return *QGuiApplication::clipboard(); }

} // namespace

Editing::Editing(MainForm &form, QObject *parent) : QObject(parent), m_form(form) {}

bool Editing::clipboardHoldsEntry() const { return IsValidEntry(clipboard().text()); }

void Editing::Cut()
{
    Copy();
    Delete();
}

void Editing::Copy()
{
    // Emptied also with nothing selected: a later paste then finds nothing stale.
    clipboard().clear();
    const int k = m_form.ListIndex();
    if (k != -1)
        clipboard().setText(m_form.ListItem(k));
}

void Editing::PasteAdd()
{
    const QString text = clipboard().text();
    if (!IsValidEntry(text)) {
        m_form.MsgBox(InvalidTextMessage, QMessageBox::Warning);
        return;
    }
    m_form.AddListItem(text);
    m_form.ResumeUpdate();
}

void Editing::PasteInsert()
{
    m_form.InsertMode = true;
    const int k = m_form.ListIndex();
    PasteAdd();
    // The pasted entry now stands at k: selecting it plays it.
    if (k != -1)
        m_form.SetListIndex(k);
    m_form.InsertMode = false;
}

void Editing::Delete()
{
    const int k = m_form.ListIndex();
    if (k == -1)
        return;
    {
        const QSignalBlocker block(m_form.lstFiles);
        delete m_form.lstFiles->takeItem(k);
    }
    const int count = m_form.ListCount();
    if (count == 0) {
        // Nothing left to save; the song that was playing goes on.
        ListChanged = false;
        return;
    }
    m_form.SetListIndex(std::min(k, count - 1));
    ListChanged = true;
}

QStringList Editing::SortedEntries(const QStringList &entries)
{
    // Folded once per entry rather than in every comparison: 100,000 entries take about
    // 1.7 million comparisons.
    std::vector<QString> keys;
    keys.reserve(entries.size());
    for (const QString &entry : entries)
        keys.push_back(entry.toCaseFolded());
    std::vector<qsizetype> order(entries.size());
    std::iota(order.begin(), order.end(), qsizetype(0));
    std::stable_sort(order.begin(), order.end(),
                     [&keys](qsizetype a, qsizetype b) { return keys[a] < keys[b]; });
    QStringList sorted;
    sorted.reserve(entries.size());
    for (qsizetype i : order)
        sorted << entries.at(i);
    return sorted;
}

void Editing::Sort()
{
    ListBox *list = m_form.lstFiles;
    QListWidget *scratch = m_form.lstSort;
    const bool hadFocus = list->hasFocus();
    list->setEnabled(false);

    const int k = m_form.ListIndex();
    const QString remembered = k != -1 ? m_form.ListItem(k) : QString();

    QStringList entries;
    entries.reserve(list->count());
    for (int i = 0; i < list->count(); ++i)
        entries << list->item(i)->text();

    // lstSort would order new items case-sensitively and not stably: it takes the list already
    // in the program's order, in one insertion, with its own ordering held off meanwhile.
    {
        const QSignalBlocker block(scratch);
        scratch->clear();
        scratch->setSortingEnabled(false);
        scratch->addItems(SortedEntries(entries));
        scratch->setSortingEnabled(true);
    }
    entries.clear();
    for (int i = 0; i < scratch->count(); ++i)
        entries << scratch->item(i)->text();
    {
        const QSignalBlocker block(scratch);
        scratch->clear(); // a scratch list: its copy of a long list is not kept
    }
    {
        const QSignalBlocker block(list);
        list->clear();
        list->addItems(entries);
    }

    // The selection handler finds the remembered entry still playing and leaves it alone.
    m_form.SetListIndex(entries.indexOf(remembered));

    list->setEnabled(true);
    if (hadFocus)
        list->setFocus();
    m_form.ResumeUpdate();
}

void Editing::EditMenuOpening()
{
    const bool selected = m_form.ListIndex() != -1;
    const bool pasteable = clipboardHoldsEntry();
    m_form.mnuCut->setEnabled(selected);
    m_form.mnuCopy->setEnabled(selected);
    m_form.mnuDel->setEnabled(selected);
    m_form.mnuPasteInsert->setEnabled(pasteable);
    m_form.mnuPasteAdd->setEnabled(pasteable);
}

void Editing::EditMenuClosed()
{
    for (QAction *item : {m_form.mnuCut, m_form.mnuCopy, m_form.mnuDel, m_form.mnuPasteInsert,
                          m_form.mnuPasteAdd})
        item->setEnabled(true);
}

void Editing::ListRightButtonUp(const QPoint &globalPos)
{
    const bool selected = m_form.ListIndex() != -1;
    m_form.mnuPopupCut->setEnabled(selected);
    m_form.mnuPopupCopy->setEnabled(selected);
    m_form.mnuPopupDel->setEnabled(selected);
    m_form.mnuPopupPasteInsert->setEnabled(clipboardHoldsEntry());
    // popup() returns at once: the chosen item's command runs from the event loop.
    m_form.mnuPopup->popup(globalPos);
}
