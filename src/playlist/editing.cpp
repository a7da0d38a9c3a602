#include "playlist/editing.h"

#include "platform/prompter.h"
#include "playlist/background.h"
#include "playlist/droppedfiles.h"
#include "playlist/modplaylist.h"
#include "playlist/parallel.h"
#include "playlist/playlistmodel.h"

#include <QClipboard>
#include <QGuiApplication>

#include <algorithm>
#include <vector>

const QString Editing::InvalidTextMessage = QStringLiteral(
    "Text is invalid.  A valid string consists of a filename and path separated by at least two "
    "spaces.");

namespace {

QClipboard &clipboard() { return *QGuiApplication::clipboard(); }

// The clipboard's text as one entry: a line copied from a text editor brings its line end,
// which is dropped; a text of several lines is no entry (in a list file it would become several
// lines, and the file could not be opened again). Empty when there is no entry.
QString clipboardEntry()
{
    QString text = clipboard().text();
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(text.endsWith(QStringLiteral("\r\n")) ? 2 : 1);
    if (text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'))
        || !IsValidEntry(text))
        return QString();
    return text;
}

} // namespace

Editing::Editing(PlaylistModel &model, Prompter &prompter, QObject *parent)
    : QObject(parent), m_model(model), m_prompter(prompter)
{
}

bool Editing::hasSelection() const { return m_model.currentRow() != -1; }

bool Editing::clipboardHoldsEntry() const
{
    return !clipboardEntry().isEmpty() || !clipboardFiles().isEmpty();
}

QStringList Editing::clipboardFiles() const
{
    return m_filesHandler ? DroppedPaths(clipboard().mimeData()) : QStringList();
}

void Editing::Cut()
{
    Copy();
    Delete();
}

void Editing::Copy()
{
    // Emptied also with nothing selected: a later paste then finds nothing stale.
    clipboard().clear();
    const int k = m_model.currentRow();
    if (k != -1)
        clipboard().setText(m_model.entry(k));
}

void Editing::PasteAdd() { paste(PlaylistModel::Placement::Append, {}); }

void Editing::PasteInsert()
{
    // The pasted entry (or the first pasted file) now stands at k: selecting it plays it.
    paste(PlaylistModel::Placement::BeforeSelected, [this](int k) {
        if (k != -1 && k < m_model.count())
            m_model.select(k);
    });
}

void Editing::paste(PlaylistModel::Placement placement, std::function<void(int k)> pasted)
{
    const int k = m_model.currentRow();
    const QString text = clipboardEntry();
    if (text.isEmpty()) {
        // The program's own entry text comes first; files copied elsewhere are the other thing
        // the pastes take.
        const QStringList files = clipboardFiles();
        if (!files.isEmpty()) {
            // A folder's songs come once it was walked, at the selection as it is then.
            m_filesHandler(files, placement,
                           [this, pasted = std::move(pasted)](int added, int selected) {
                               if (added <= 0)
                                   return;
                               emit listEdited();
                               if (pasted)
                                   pasted(selected);
                           });
            return;
        }
        m_prompter.show(m_messageParent, QMessageBox::Warning, InvalidTextMessage, QMessageBox::Ok);
        // Paste Insert selects its row again after this message, as it always has.
        if (pasted)
            pasted(k);
        return;
    }
    m_model.addEntry(text, placement);
    emit listEdited();
    if (pasted)
        pasted(k);
}

void Editing::Delete()
{
    const int k = m_model.currentRow();
    if (k == -1)
        return;
    m_model.removeEntry(k);
    const int count = m_model.count();
    if (count == 0) {
        // Nothing left to save; the song that was playing goes on. The resume file must not
        // keep the entry (it would play again at the next start).
        m_model.setModified(false);
        emit listEdited();
        return;
    }
    m_model.select(std::min(k, count - 1));
    m_model.setModified(true);
}

namespace {

char16_t asciiLower(char16_t u) { return (u >= u'A' && u <= u'Z') ? char16_t(u + (u'a' - u'A')) : u; }

// One entry's place in the sort: its text, and its first four characters, letter case folded,
// packed into one number, which settles most comparisons without touching the text. An ASCII
// entry's text is its own, folded as it is compared; any other is a folded copy (folding it
// again as ASCII changes nothing).
struct SortKey {
    quint64 head = 0;
    const char16_t *text = nullptr;
    qint32 length = 0;
    qint32 index = 0;
};

bool operator<(const SortKey &a, const SortKey &b)
{
    if (a.head != b.head)
        return a.head < b.head;
    // Equal heads: the first four characters (or all, when shorter) are the same.
    const qint32 common = std::min(a.length, b.length);
    for (qint32 i = std::min(common, 4); i < common; ++i) {
        const char16_t x = asciiLower(a.text[i]);
        const char16_t y = asciiLower(b.text[i]);
        if (x != y)
            return x < y;
    }
    return a.length < b.length;
}

// Keys for entries[begin, end) into keys[begin, end), sorted; the folded copies of the entries
// that are not ASCII go into `folded`.
void sortPart(const QStringList &entries, qsizetype begin, qsizetype end, SortKey *keys,
              std::vector<QString> &folded)
{
    for (qsizetype i = begin; i < end; ++i) {
        const QString &entry = entries.at(i);
        const bool ascii = std::all_of(entry.cbegin(), entry.cend(),
                                       [](QChar c) { return c.unicode() < 0x80; });
        const QString &text = ascii ? entry : folded.emplace_back(entry.toCaseFolded());
        SortKey &key = keys[i];
        key.text = reinterpret_cast<const char16_t *>(text.utf16());
        key.length = qint32(text.size());
        key.index = qint32(i);
        // A missing character counts as 0, below every other: a shorter text sorts first.
        for (qint32 c = 0; c < 4; ++c)
            key.head = (key.head << 16) | (c < key.length ? asciiLower(key.text[c]) : 0);
    }
    std::stable_sort(keys + begin, keys + end);
}

} // namespace

QStringList Editing::SortedEntries(const QStringList &entries)
{
    // Keyed once per entry rather than in every one of the 1.7 million comparisons that 100,000
    // entries take. A long list is sorted in parts at once, then neighbouring parts are merged,
    // the earlier part's entry first among equal ones, so that equal texts keep their order.
    const qsizetype n = entries.size();
    const int parts = PartsFor(n, 8192);
    std::vector<qsizetype> bounds;
    for (int part = 0; part <= parts; ++part)
        bounds.push_back(n * part / parts);
    std::vector<SortKey> keys(static_cast<size_t>(n));
    std::vector<std::vector<QString>> folded(static_cast<size_t>(parts));
    RunInParallel(parts, [&](int part) {
        sortPart(entries, bounds[size_t(part)], bounds[size_t(part) + 1], keys.data(),
                 folded[size_t(part)]);
    });
    std::vector<SortKey> spare(keys.size());
    while (bounds.size() > 2) {
        const int pairs = int(bounds.size() - 1) / 2;
        RunInParallel(pairs, [&](int pair) {
            const qsizetype from = bounds[size_t(2 * pair)];
            const qsizetype middle = bounds[size_t(2 * pair + 1)];
            const qsizetype to = bounds[size_t(2 * pair + 2)];
            std::merge(keys.begin() + from, keys.begin() + middle, keys.begin() + middle,
                       keys.begin() + to, spare.begin() + from);
        });
        std::vector<qsizetype> merged;
        for (size_t i = 0; i < bounds.size(); i += 2)
            merged.push_back(bounds[i]);
        if ((bounds.size() - 1) % 2) { // a part without a neighbour stays as it is
            const qsizetype from = bounds[bounds.size() - 2];
            std::copy(keys.begin() + from, keys.end(), spare.begin() + from);
            merged.push_back(bounds.back());
        }
        bounds = std::move(merged);
        keys.swap(spare);
    }
    QStringList sorted;
    sorted.reserve(n);
    for (const SortKey &key : keys)
        sorted << entries.at(key.index);
    return sorted;
}

void Editing::Sort()
{
    const int k = m_model.currentRow();
    const QString remembered = m_model.entry(k);
    const quint64 ticket = ++m_sortTicket;
    if (!ListWorthAWorker(m_model.count())) {
        sorted(SortedEntries(m_model.entries()), k, remembered);
        return;
    }
    // A long list is sorted on a worker from the list as it is (shared, not copied); the window
    // goes on meanwhile. A list changed before the sorted one is in is sorted again.
    const quint64 revision = m_model.revision();
    RunOnWorker(
        this,
        [entries = m_model.entries(), k, remembered] {
            QStringList sorted = SortedEntries(entries);
            const int row = k != -1 ? int(sorted.indexOf(remembered)) : -1;
            return std::make_pair(std::move(sorted), row);
        },
        [this, ticket, revision](std::pair<QStringList, int> result) {
            if (ticket != m_sortTicket)
                return;
            if (m_model.revision() != revision) {
                Sort();
                return;
            }
            // The selection handler finds the remembered entry still playing.
            m_model.setEntries(std::move(result.first));
            m_model.select(result.second);
            emit listEdited();
        });
}

void Editing::sorted(QStringList entries, int k, const QString &remembered)
{
    // The whole list changes hands in one step: no row is added or laid out one at a time.
    const int row = k != -1 ? int(entries.indexOf(remembered)) : -1;
    m_model.setEntries(std::move(entries));
    // The selection handler finds the remembered entry still playing and leaves it alone.
    m_model.select(row);
    emit listEdited();
}
