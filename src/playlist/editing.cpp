#include "playlist/editing.h"

#include "platform/listbox.h"
#include "playlist/mainform.h"
#include "playlist/modplaylist.h"
#include "playlist/sortedlist.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QTimer>

#include <algorithm>
#include <string>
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
        m_form.lstFiles->removeItem(k);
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

namespace {

// One entry's place in the sort: its text with letter case folded, held in one shared buffer,
// and its first four folded characters packed into one number, which settles most comparisons
// without touching the text.
struct SortKey {
    quint64 head = 0;
    qsizetype offset = 0;
    qsizetype length = 0;
    qsizetype index = 0;
};

// Letter case folded, appended to `buffer`; ASCII, the common case, without Unicode tables.
void appendFolded(std::u16string &buffer, const QString &text)
{
    const bool ascii = std::all_of(text.cbegin(), text.cend(),
                                   [](QChar c) { return c.unicode() < 0x80; });
    if (!ascii) {
        const QString folded = text.toCaseFolded();
        buffer.append(reinterpret_cast<const char16_t *>(folded.utf16()), folded.size());
        return;
    }
    const size_t start = buffer.size();
    buffer.resize(start + text.size());
    char16_t *out = buffer.data() + start;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        *out++ = (u >= u'A' && u <= u'Z') ? char16_t(u + (u'a' - u'A')) : u;
    }
}

} // namespace

QStringList Editing::SortedEntries(const QStringList &entries)
{
    // Folded once per entry rather than in every one of the 1.7 million comparisons that
    // 100,000 entries take.
    qsizetype total = 0;
    for (const QString &entry : entries)
        total += entry.size();
    std::u16string folded;
    folded.reserve(size_t(total));
    std::vector<SortKey> keys(entries.size());
    for (qsizetype i = 0; i < entries.size(); ++i) {
        SortKey &key = keys[i];
        key.offset = qsizetype(folded.size());
        appendFolded(folded, entries.at(i));
        key.length = qsizetype(folded.size()) - key.offset;
        key.index = i;
        // A missing character counts as 0, below every other: a shorter text sorts first.
        for (qsizetype c = 0; c < 4; ++c) {
            const char16_t u = c < key.length ? folded[size_t(key.offset + c)] : 0;
            key.head = (key.head << 16) | u;
        }
    }
    const QStringView text(folded.data(), qsizetype(folded.size()));
    std::stable_sort(keys.begin(), keys.end(), [text](const SortKey &a, const SortKey &b) {
        if (a.head != b.head)
            return a.head < b.head;
        return text.mid(a.offset, a.length) < text.mid(b.offset, b.length);
    });
    QStringList sorted;
    sorted.reserve(entries.size());
    for (const SortKey &key : keys)
        sorted << entries.at(key.index);
    return sorted;
}

void Editing::Sort()
{
    ListBox *list = m_form.lstFiles;
    SortedList *scratch = m_form.lstSort;
    const bool hadFocus = list->hasFocus();
    list->setEnabled(false);

    const int k = m_form.ListIndex();
    const QString remembered = k != -1 ? m_form.ListItem(k) : QString();

    // Whole lists change hands, each in one step: no row is added or laid out one at a time.
    scratch->setItems(list->items());
    const QStringList sorted = scratch->items();
    {
        const QSignalBlocker block(list);
        list->setItems(sorted);
    }
    scratch->clear(); // its copy shares the texts with the list: letting it go costs nothing

    // The selection handler finds the remembered entry still playing and leaves it alone.
    m_form.SetListIndex(sorted.indexOf(remembered));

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
