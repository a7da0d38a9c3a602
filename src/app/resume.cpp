#include "app/resume.h"

#include "playlist/numbertext.h"
#include "playlist/textlines.h"
#include "platform/listbox.h"
#include "platform/media/mediacontrol.h"
#include "playlist/listfiles.h"
#include "playlist/mainform.h"
#include "playlist/modplaylist.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

constexpr int kHeaderLines = 3;

QString checkValueText(const QCheckBox *box)
{
    return box->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

Resume::Resume(MainForm &form) : m_form(form) {}

QString Resume::ResumeNotice()
{
    return QStringLiteral("Resume at Startup will begin playing the next time the program is started.\n"
                          "In order to resume when Windows is restarted, you must place a shortcut to\n"
                          "this program in the Startup group.");
}

int Resume::HeaderValue(const QString &line)
{
    // Without a "]" the value is taken from the start of the line.
    const QString value = line.mid(line.indexOf(QLatin1Char(']')) + 1, 6);
    return IntegerFromText(value).value_or(0);
}

void Resume::ResumeUpdate()
{
    if (!m_form.chkResume->isChecked())
        return;
    const int count = m_form.ListCount();
    QStringList lines;
    lines.reserve(kHeaderLines + count);
    lines << QStringLiteral("[Index]%1").arg(m_form.ListIndex())
          << QStringLiteral("[Continuous]") + checkValueText(m_form.chkContinuous)
          << QStringLiteral("[Random]") + checkValueText(m_form.chkRandom);
    for (int i = 0; i < count; ++i)
        lines << m_form.ListItem(i);
    QString reason;
    m_lastWriteSucceeded = SaveTextLines(m_form.ResumePath, lines, &reason);
    if (m_lastWriteSucceeded)
        return;
    // The file is rewritten at every selection change: one word about it per run is enough.
    if (m_writeFailureShown)
        return;
    m_writeFailureShown = true;
    showFileProblem(QStringLiteral("The resume file could not be saved:"), reason);
}

void Resume::ResumeStartup()
{
    const QString &path = m_form.ResumePath;
    if (!QFileInfo::exists(path))
        return; // the option stays off
    m_form.LoadingResume = true;
    QStringList lines;
    QString reason;
    if (!ReadTextLines(path, &lines, &reason)) {
        m_form.LoadingResume = false;
        showFileProblem(QStringLiteral("The resume file could not be read:"), reason);
        return;
    }
    // Three header lines and at least one more line, or nothing is restored.
    if (lines.size() <= kHeaderLines) {
        m_form.LoadingResume = false;
        return;
    }
    const int index = HeaderValue(lines.at(0));
    const int continuous = HeaderValue(lines.at(1));
    const int random = HeaderValue(lines.at(2));

    m_form.lstFiles->setEnabled(false);
    int added = 0;
    for (qsizetype i = kHeaderLines; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        if (line.trimmed().isEmpty())
            continue;
        if (!IsValidEntry(line)) {
            m_form.MsgBox(ListFiles::InvalidFileMessage, QMessageBox::Warning);
            m_form.lstFiles->setEnabled(true);
            m_form.LoadingResume = false;
            return;
        }
        m_form.AddListItem(line); // the first one is selected and starts playing
        ++added;
    }
    // A header with only blank lines after it restores nothing: the option is on only for a file
    // that holds an entry.
    if (added > 0) {
        // A stored index outside the list selects nothing more: the first entry stays. A first
        // entry that did not start as it was added (and was reported) is not tried again: a
        // second failed start would skip it.
        const bool firstFailed = index == m_form.ListIndex()
                                 && m_form.mmc1->Mode() != MediaControl::ModePlaying;
        if (index >= 0 && index < m_form.ListCount() && !firstFailed)
            m_form.SetListIndex(index);
        // Setting the two boxes here runs no click reaction; those would only rewrite the resume
        // file, which they cannot while chkResume is still unchecked.
        m_form.chkContinuous->setChecked(continuous == 1);
        m_form.chkRandom->setChecked(random == 1);
        m_form.chkResume->setChecked(true);
    }
    m_form.lstFiles->setEnabled(true);
    m_form.LoadingResume = false;
}

void Resume::DeleteResumeFile()
{
    QFile file(m_form.ResumePath);
    if (!file.exists())
        return;
    if (!file.remove())
        showFileProblem(QStringLiteral("The resume file could not be deleted:"), file.errorString());
}

void Resume::chkResumeClick()
{
    if (m_form.LoadingResume)
        return; // ResumeStartup is setting the box
    if (m_form.chkResume->isChecked()) {
        ResumeUpdate();
        m_form.MsgBox(ResumeNotice(), QMessageBox::Information);
    } else {
        DeleteResumeFile();
    }
}

void Resume::showFileProblem(const QString &what, const QString &reason)
{
    m_form.MsgBox(what + QLatin1Char('\n') + QDir::toNativeSeparators(m_form.ResumePath)
                      + QLatin1Char('\n') + reason,
                  QMessageBox::Warning);
}
