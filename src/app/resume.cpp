#include "app/resume.h"

#include "platform/prompter.h"
#include "playlist/background.h"
#include "playlist/listfiles.h"
#include "playlist/modplaylist.h"
#include "platform/numbertext.h"
#include "playlist/playlistmodel.h"
#include "platform/textlines.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <utility>

namespace {

constexpr int kHeaderLines = 3;

QString flag(bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); }

} // namespace

Resume::Resume(PlaylistModel &model, Prompter &prompter, QObject *parent)
    : QObject(parent), m_model(model), m_prompter(prompter)
{
    connect(&m_writer, &ResumeWriter::written, this, &Resume::taken);
    connect(&m_writer, &ResumeWriter::removed, this, &Resume::removalTaken);
}

QString Resume::ResumeNotice()
{
    return QStringLiteral(
        "Resume at Startup will begin playing the next time the program is started.\n"
        "In order to resume when you log in, you must add this program to the\n"
        "autostart applications of your desktop.");
}

int Resume::HeaderValue(const QString &line)
{
    // Without a "]" the value is taken from the start of the line.
    const QString value = line.mid(line.indexOf(QLatin1Char(']')) + 1, 6);
    return IntegerFromText(value).value_or(0);
}

QStringList Resume::header() const
{
    return {QStringLiteral("[Index]%1").arg(m_model.currentRow()),
            QStringLiteral("[Continuous]") + flag(m_continuous),
            QStringLiteral("[Random]") + flag(m_random)};
}

void Resume::ResumeUpdate()
{
    ++m_updates;
    if (m_enabled)
        m_writer.write(m_path, header(), m_model.entries());
}

void Resume::writeAtClose()
{
    // Whatever changed the list since the last rewrite (a scan's entries come in batches and
    // are written when it ends) is in the file the next start reads.
    if (m_enabled)
        m_writer.write(m_path, header(), m_model.entries());
    flush();
}

bool Resume::writeAtCloseThen(std::function<void()> written)
{
    // A short list's file is written in a few ms: the close goes on at once, as it always did.
    if (!ListWorthAWorker(m_model.count())) {
        writeAtClose();
        return false;
    }
    // A million entries take a second to encode and sync: the window goes on answering
    // meanwhile, and the close ends when the writer is done.
    if (m_enabled) {
        m_closeRevision = m_model.revision();
        m_writer.write(m_path, header(), m_model.entries());
    } else if (m_writer.isIdle()) {
        taken();
        return false;
    }
    m_closeWritten = std::move(written);
    return true;
}

void Resume::flush()
{
    m_writer.flush();
    taken();
}

void Resume::taken()
{
    // The newest result, not the one a signal carried: a report of an older rewrite may still
    // be on its way when a newer one has failed.
    QString error;
    m_lastWriteSucceeded = m_writer.lastResult(&error);
    if (!m_lastWriteSucceeded)
        m_lastError = error;
    if (m_switchedOn) {
        // The switch answers for the newest rewrite (a selection change meanwhile queues one),
        // and tells its own failure.
        if (!m_writer.isIdle())
            return;
        answerSwitchedOn(std::exchange(m_switchedOn, {}));
    } else if (!m_lastWriteSucceeded && !m_writeFailureShown) {
        // The file is rewritten at every selection change: one word about it per run is enough.
        m_writeFailureShown = true;
        showFileProblem(QStringLiteral("The resume file could not be saved:"), error);
    }
    // The close waits for the newest rewrite; one of a list changed since it was queued is
    // written again, so that the next start finds what the window showed last.
    if (!m_closeWritten || !m_writer.isIdle())
        return;
    if (m_enabled && m_lastWriteSucceeded && m_model.revision() != m_closeRevision) {
        m_closeRevision = m_model.revision();
        m_writer.write(m_path, header(), m_model.entries());
        return;
    }
    std::exchange(m_closeWritten, {})();
}

void Resume::switchedOnThen(std::function<void(bool)> done)
{
    ++m_updates;
    m_writer.write(m_path, header(), m_model.entries());
    // A short list's file is written in a few ms: the answer comes at once, as it always did.
    if (!ListWorthAWorker(m_model.count())) {
        m_lastWriteSucceeded = m_writer.flush(&m_lastError);
        answerSwitchedOn(done);
        return;
    }
    // A million entries take a second to encode and sync: the box stays on meanwhile.
    m_switchedOn = std::move(done);
}

void Resume::answerSwitchedOn(const std::function<void(bool)> &done)
{
    if (!m_lastWriteSucceeded) {
        // Off before the message: nothing may write the file while it is shown.
        m_enabled = false;
        // Said every time: the user has just asked for it.
        m_writeFailureShown = true;
        showFileProblem(QStringLiteral("The resume file could not be saved:"), m_lastError);
        done(false);
        return;
    }
    m_prompter.show(m_messageParent, QMessageBox::Information, ResumeNotice(), QMessageBox::Ok);
    done(true);
}

qsizetype Resume::SplitHeader(const QByteArray &bytes, QStringList *header)
{
    qsizetype start = 0;
    while (header->size() < kHeaderLines && start < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0)
            end = bytes.size();
        const qsizetype stop = end > start && bytes.at(end - 1) == '\r' ? end - 1 : end;
        QString line = QString::fromUtf8(bytes.constData() + start, stop - start);
        while (!line.isEmpty() && (line.front() == QLatin1Char(' ') || line.front() == QLatin1Char('\t')))
            line.remove(0, 1);
        *header << line;
        start = end + 1;
    }
    return start;
}

std::optional<Resume::Restored> Resume::read()
{
    Loaded loaded = load(m_path);
    if (!loaded.failure.isEmpty())
        showFileProblem(QStringLiteral("The resume file could not be read:"), loaded.failure);
    return std::move(loaded.restored);
}

void Resume::readThen(std::function<void(std::optional<Restored>)> done)
{
    if (!FileWorthAWorker(QFileInfo(m_path).size())) {
        done(read());
        return;
    }
    RunOnWorker(
        this, [path = m_path] { return load(path); },
        [this, done = std::move(done)](Loaded loaded) {
            if (!loaded.failure.isEmpty())
                showFileProblem(QStringLiteral("The resume file could not be read:"),
                                loaded.failure);
            done(std::move(loaded.restored));
        });
}

Resume::Loaded Resume::load(const QString &path)
{
    Loaded loaded;
    if (!QFileInfo::exists(path))
        return loaded; // the option stays off
    QByteArray bytes;
    if (!ReadTextFile(path, &bytes, &loaded.failure))
        return loaded;
    // The three header lines, then the entries, read as a list file is: in parts at once for a
    // long list (Open List's reader), up to the first invalid line, blank lines skipped.
    QStringList header;
    const qsizetype start = SplitHeader(bytes, &header);
    // Three header lines and at least one more line, or nothing is restored.
    if (header.size() < kHeaderLines || start >= bytes.size())
        return loaded;
    ListFiles::Parsed parsed = ListFiles::ParseListFile(bytes, start);
    bytes = QByteArray(); // 110 MB for a million entries
    ReturnFreedMemory();
    Restored restored;
    restored.index = HeaderValue(header.at(0));
    restored.continuous = HeaderValue(header.at(1)) == 1;
    restored.random = HeaderValue(header.at(2)) == 1;
    restored.entries = std::move(parsed.entries);
    restored.invalidLine = parsed.invalidLine;
    // A header with only blank lines after it restores nothing: the option is on only for a
    // file that holds an entry.
    if (restored.entries.isEmpty() && !restored.invalidLine)
        return loaded;
    loaded.restored = std::move(restored);
    return loaded;
}

void Resume::DeleteResumeFile()
{
    m_switchedOn = {};
    // A rewrite on its way would bring the file back after it was deleted: the writer removes
    // the file after it, and the window does not wait for a million entries to be synced. A
    // long file goes on the writer's thread too: freeing 110 MB of disk takes some 80 ms.
    if (!m_writer.isIdle() || FileWorthAWorker(QFileInfo(m_path).size())) {
        m_writer.remove(m_path);
        return;
    }
    QFile file(m_path);
    if (!file.exists())
        return;
    if (!file.remove())
        showFileProblem(QStringLiteral("The resume file could not be deleted:"), file.errorString());
}

void Resume::removalTaken(bool ok, const QString &error)
{
    if (!ok)
        showFileProblem(QStringLiteral("The resume file could not be deleted:"), error);
    // A close may wait for the writer to be done.
    taken();
}

void Resume::showFileProblem(const QString &what, const QString &reason)
{
    m_prompter.show(m_messageParent, QMessageBox::Warning,
                    what + QLatin1Char('\n') + QDir::toNativeSeparators(m_path) + QLatin1Char('\n')
                        + reason,
                    QMessageBox::Ok);
}
