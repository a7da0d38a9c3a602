#include "playlist/listfiles.h"

#include "platform/commondialog.h"
#include "platform/listbox.h"
#include "platform/media/mediacontrol.h"
#include "playlist/mainform.h"
#include "playlist/modplaylist.h"
#include "playlist/parallel.h"
#include "playlist/textlines.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QSlider>
#include <QWidget>
#include <cstring>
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

ListFiles::ListFiles(MainForm &form) : m_form(form) {}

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

ListFiles::Parsed ListFiles::ParseListFile(const QByteArray &bytes)
{
    // A file of 100,000 entries is read in parts at once, each part whole lines; the parts are
    // joined in order, up to the first invalid line.
    const int parts = PartsFor(bytes.size(), 512 * 1024);
    std::vector<qsizetype> bounds{0};
    for (int part = 1; part < parts; ++part) {
        const qsizetype from = std::max(bounds.back(), bytes.size() * part / parts);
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
    CommonDialog *dialog = m_form.cdl1;
    dialog->Filter = Filter;
    dialog->FileName.clear();
    dialog->Flags = save ? kSaveFlags : kOpenFlags;
    if (save)
        dialog->ShowSave();
    else
        dialog->ShowOpen();
}

void ListFiles::Save()
{
    if (m_form.ListCount() == 0)
        return;
    SaveFileList();
}

bool ListFiles::SaveFileList()
{
    showDialog(true);
    const QString path = m_form.cdl1->FileName;
    if (path.isEmpty())
        return false;

    // A failure (a full disk too) never destroys the list file that was there.
    QString error;
    if (!SaveTextLines(path, m_form.lstFiles->items(), &error, MissingFolder::Fail)) {
        m_form.MsgBox(fileError("Cannot save the list to", path, error), QMessageBox::Warning);
        return false;
    }
    ListChanged = false;
    return true;
}

void ListFiles::Open()
{
    if (!ConfirmDiscard())
        return;
    showDialog(false);
    const QString path = m_form.cdl1->FileName;
    if (path.isEmpty())
        return;

    // Read whole before the list is touched: a file that cannot be read changes nothing. A pipe
    // or a device would block or never end: only a regular file is read.
    QByteArray bytes;
    QString error;
    if (!ReadTextFile(path, &bytes, &error)) {
        m_form.MsgBox(fileError("Cannot open the list file", path, error), QMessageBox::Warning);
        return;
    }
    const Parsed parsed = ParseListFile(bytes);

    {
        // The song that plays goes on until the first entry is selected.
        const QSignalBlocker block(m_form.lstFiles);
        m_form.lstFiles->clear();
    }
    if (!parsed.entries.isEmpty()) {
        // The first entry goes in as every added entry does: selected, so it plays, with the
        // resume file rewritten holding it alone. The whole list then takes its place in one
        // step, which is what adding the others one by one would do, without a change per
        // entry; the selection stays on the first.
        m_form.AddListItem(parsed.entries.first());
        if (parsed.entries.size() > 1) {
            const QSignalBlocker block(m_form.lstFiles);
            m_form.lstFiles->setItems(parsed.entries);
            m_form.lstFiles->setCurrentRow(0);
        }
    }
    if (parsed.invalidLine) {
        m_form.MsgBox(InvalidFileMessage, QMessageBox::Warning);
        return;
    }
    ListChanged = false;
    m_form.ResumeUpdate();
}

void ListFiles::uncheckAsUser(QCheckBox *box)
{
    if (!box->isChecked())
        return;
    // A reaction wired to any change of the box (Resume at Startup's) runs here; one wired to
    // the user's click (the play options') does not, so the click is raised as well.
    box->setChecked(false);
    emit box->clicked(false);
}

void ListFiles::New()
{
    if (!ConfirmDiscard())
        return;
    m_form.form->setWindowTitle(QStringLiteral("MIDI Lyrette"));
    // Resume first: unchecked, its reaction deletes the resume file, and the two play options'
    // reactions then find nothing to rewrite.
    uncheckAsUser(m_form.chkResume);
    uncheckAsUser(m_form.chkContinuous);
    uncheckAsUser(m_form.chkRandom);
    m_form.mmc1->setCommand(QStringLiteral("close"));
    {
        const QSignalBlocker block(m_form.lstFiles);
        m_form.lstFiles->clear();
    }
    m_form.txtPosition->setText(QString());
    m_form.txtLength->setText(QString());
    m_form.sld1->setValue(0);
    ListChanged = false;
}

bool ListFiles::ConfirmDiscard()
{
    if (!ListChanged)
        return true;
    switch (m_form.MsgBox(QStringLiteral("Save changes?"), QMessageBox::Warning,
                          QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel)) {
    case QMessageBox::Yes:
        return SaveFileList();
    case QMessageBox::No:
        return true;
    default: // Cancel, or the box closed
        return false;
    }
}
