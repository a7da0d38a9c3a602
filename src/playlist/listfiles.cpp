#include "playlist/listfiles.h"

#include "platform/commondialog.h"
#include "platform/prompter.h"
#include "playlist/background.h"
#include "playlist/modplaylist.h"
#include "playlist/parallel.h"
#include "playlist/playlistmodel.h"
#include "platform/textlines.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

const QString ListFiles::Filter = QStringLiteral("Carolet Save Files (*.SAV)|*.sav");
const QString ListFiles::InvalidFileMessage = QStringLiteral(
    "Invalid file.  A valid save file is a text list of filenames and paths separated by at least "
    "two spaces.");

namespace {

constexpr int kSaveFlags = CommonDialog::PathMustExist | CommonDialog::HideReadOnly
                           | CommonDialog::OverwritePrompt; // 2054
constexpr int kOpenFlags = CommonDialog::HideReadOnly;      // 4

// What the field reading skips before an entry.
bool isBlank(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }

QString fileError(const char *what, const QString &path, const QString &reason)
{
    return QStringLiteral("%1 %2:\n%3").arg(QLatin1String(what), QDir::toNativeSeparators(path),
                                           reason);
}

} // namespace

ListFiles::ListFiles(PlaylistModel &model, CommonDialog &dialog, Prompter &prompter,
                     QObject *parent)
    : QObject(parent), m_model(model), m_dialog(dialog), m_prompter(prompter)
{
}

void ListFiles::message(const QString &text)
{
    m_prompter.show(m_messageParent, QMessageBox::Warning, text, QMessageBox::Ok);
}

namespace {

// The lines of bytes[begin, end), which starts at a line's start, up to the first invalid one.
ListFiles::Parsed parseLines(const QByteArray &bytes, qsizetype begin, qsizetype end)
{
    ListFiles::Parsed parsed;
    const char *data = bytes.constData();
    qsizetype start = begin;
    while (start < end) {
        const void *newline = std::memchr(data + start, '\n', size_t(end - start));
        qsizetype stop = newline ? static_cast<const char *>(newline) - data : end;
        const qsizetype next = stop + 1;
        if (stop > start && data[stop - 1] == '\r')
            --stop;
        // UTF-8, as Save List writes them: blanks are single bytes.
        while (start < stop && isBlank(QLatin1Char(data[start])))
            ++start;
        if (start < stop) {
            // The whole rest of the line: a name or directory may hold a comma.
            QString line = QString::fromUtf8(data + start, stop - start);
            if (!IsValidEntry(line)) {
                parsed.invalidLine = true;
                return parsed;
            }
            parsed.entries.append(std::move(line));
        }
        start = next;
    }
    return parsed;
}

} // namespace

ListFiles::Parsed ListFiles::ParseListFile(const QByteArray &bytes, qsizetype begin)
{
    // A file of 100,000 entries is read in parts at once, each part whole lines; the parts are
    // joined in order, up to the first invalid line.
    begin = std::clamp<qsizetype>(begin, 0, bytes.size());
    const qsizetype size = bytes.size() - begin;
    const int parts = PartsFor(size, 512 * 1024);
    std::vector<qsizetype> bounds{begin};
    for (int part = 1; part < parts; ++part) {
        const qsizetype from = std::max(bounds.back(), begin + size * part / parts);
        const qsizetype newline = bytes.indexOf('\n', from);
        bounds.push_back(newline < 0 ? bytes.size() : newline + 1);
    }
    bounds.push_back(bytes.size());
    std::vector<Parsed> pieces(static_cast<size_t>(parts));
    RunInParallel(parts, [&](int part) {
        pieces[size_t(part)] = parseLines(bytes, bounds[size_t(part)], bounds[size_t(part) + 1]);
    });

    Parsed parsed;
    qsizetype total = 0;
    for (const Parsed &piece : pieces)
        total += piece.entries.size();
    parsed.entries.reserve(total);
    for (Parsed &piece : pieces) {
        parsed.entries.append(std::move(piece.entries));
        if (piece.invalidLine) {
            parsed.invalidLine = true;
            break;
        }
    }
    return parsed;
}

void ListFiles::showDialog(bool save)
{
    m_dialog.Filter = Filter;
    m_dialog.FileName.clear();
    m_dialog.Flags = save ? kSaveFlags : kOpenFlags;
    if (save) {
        // A name typed without an extension would be hidden by Open List's filter.
        m_dialog.DefaultExt = QStringLiteral("sav");
        m_dialog.ShowSave();
        m_dialog.DefaultExt.clear();
    } else {
        m_dialog.ShowOpen();
    }
}

struct ListFiles::ReadList {
    bool ok = false;
    QString error; // why the file could not be read
    Parsed parsed;
};

namespace {

// Any thread.
ListFiles::ReadList readListFile(const QString &path)
{
    ListFiles::ReadList read;
    QByteArray bytes;
    // Read whole before the list is touched: a file that cannot be read changes nothing. A pipe
    // or a device would block or never end: only a regular file is read.
    if (!ReadTextFile(path, &bytes, &read.error))
        return read;
    read.parsed = ListFiles::ParseListFile(bytes);
    bytes = QByteArray();
    ReturnFreedMemory();
    read.ok = true;
    return read;
}

} // namespace

void ListFiles::Save()
{
    if (m_model.count() == 0)
        return;
    if (!ListWorthAWorker(m_model.count())) {
        SaveFileList();
        return;
    }
    showDialog(true);
    const QString path = m_dialog.FileName;
    if (path.isEmpty())
        return;
    saveOnWorker(path, {});
}

void ListFiles::saveOnWorker(const QString &path, std::function<void(bool ok)> then)
{
    // A long list is written on a worker from the list as it is now (shared, not copied); the
    // window goes on meanwhile. Changes made before the file is in place stay unsaved.
    const quint64 revision = m_model.revision();
    RunOnWorker(
        this,
        [path, entries = m_model.entries()] {
            QString error;
            const bool ok = SaveTextLines(path, entries, &error, MissingFolder::Fail);
            return std::make_pair(ok, error);
        },
        [this, path, revision, then = std::move(then)](const std::pair<bool, QString> &result) {
            if (!result.first)
                message(fileError("Cannot save the list to", path, result.second));
            else if (m_model.revision() == revision)
                m_model.setModified(false);
            emit listSaved(result.first);
            if (then)
                then(result.first);
        });
}

bool ListFiles::SaveFileList()
{
    showDialog(true);
    const QString path = m_dialog.FileName;
    if (path.isEmpty())
        return false;

    // A failure (a full disk too) never destroys the list file that was there.
    QString error;
    if (!SaveTextLines(path, m_model.entries(), &error, MissingFolder::Fail)) {
        message(fileError("Cannot save the list to", path, error));
        emit listSaved(false);
        return false;
    }
    m_model.setModified(false);
    emit listSaved(true);
    return true;
}

void ListFiles::Open()
{
    DiscardThen([this] { openChosen(); });
}

void ListFiles::openChosen()
{
    showDialog(false);
    const QString path = m_dialog.FileName;
    if (path.isEmpty())
        return;

    // A long file is read on a worker while the window goes on; a later Open List wins over one
    // still being read.
    const quint64 ticket = ++m_openTicket;
    const quint64 revision = m_model.revision();
    if (!FileWorthAWorker(QFileInfo(path).size())) {
        opened(path, readListFile(path), revision);
        return;
    }
    RunOnWorker(
        this, [path] { return readListFile(path); },
        [this, path, ticket, revision](ReadList read) {
            if (ticket == m_openTicket)
                opened(path, std::move(read), revision);
        });
}

void ListFiles::opened(const QString &path, ReadList read, quint64 revision)
{
    if (!read.ok) {
        message(fileError("Cannot open the list file", path, read.error));
        return;
    }
    // Entries added while the file was read were not asked about yet.
    if (m_model.revision() != revision && !ConfirmDiscard())
        return;

    // The whole list changes hands in one step; the song that plays goes on until the first
    // entry is selected, which plays it.
    const bool any = !read.parsed.entries.isEmpty();
    m_model.setEntries(std::move(read.parsed.entries));
    if (any) {
        m_model.select(0);
        m_model.setModified(true);
    }
    if (read.parsed.invalidLine) {
        message(InvalidFileMessage);
        // What was read is the list now: the resume file must hold it, not the list before.
        emit listOpened();
        return;
    }
    m_model.setModified(false);
    emit listOpened();
}

QMessageBox::StandardButton ListFiles::askToSave()
{
    return m_prompter.show(m_messageParent, QMessageBox::Warning, QStringLiteral("Save changes?"),
                           QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
}

bool ListFiles::ConfirmDiscard()
{
    if (!m_model.isModified())
        return true;
    switch (askToSave()) {
    case QMessageBox::Yes:
        return SaveFileList();
    case QMessageBox::No:
        return true;
    default: // Cancel, or the box closed
        return false;
    }
}

ListFiles::Discard ListFiles::ConfirmDiscardThen(std::function<void(bool ok)> saved)
{
    // The list is being written already (Open List or New asked): the close waits for that
    // file instead of asking again, and what Open List or New meant to do is dropped.
    if (m_discardSaving) {
        m_afterDiscardSave = std::move(saved);
        return Discard::Saving;
    }
    if (!m_model.isModified())
        return Discard::Allowed;
    switch (askToSave()) {
    case QMessageBox::Yes:
        break;
    case QMessageBox::No:
        return Discard::Allowed;
    default: // Cancel, or the box closed
        return Discard::Refused;
    }
    if (!ListWorthAWorker(m_model.count()))
        return SaveFileList() ? Discard::Allowed : Discard::Refused;
    showDialog(true);
    const QString path = m_dialog.FileName;
    if (path.isEmpty())
        return Discard::Refused;
    m_discardSaving = true;
    m_afterDiscardSave = std::move(saved);
    saveOnWorker(path, [this](bool ok) {
        m_discardSaving = false;
        const auto then = std::exchange(m_afterDiscardSave, {});
        if (then)
            then(ok);
    });
    return Discard::Saving;
}

void ListFiles::DiscardThen(std::function<void()> proceed)
{
    if (m_discardSaving)
        return;
    const auto saved = [this, proceed](bool ok) {
        if (!ok)
            return; // the message said why; the list stays, still unsaved
        // The file does not hold what changed while it was written: asked about again.
        DiscardThen(proceed);
    };
    switch (ConfirmDiscardThen(saved)) {
    case Discard::Allowed:
        proceed();
        break;
    case Discard::Refused:
    case Discard::Saving:
        break;
    }
}
