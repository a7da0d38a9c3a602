/*
 * Runs the open and save dialogs and turns their answers into the FileName, FileNames and Paths
 * fields that callers read afterwards. Each Show call packs the public settings into a request,
 * hands it to the current driver and rewrites the result fields, so a cancelled dialog leaves them
 * empty. The Qt driver shows real dialogs; another driver can answer in its place. The folder of a
 * choice is kept as the start of the next dialog, used while InitDir is empty.
 */
#include "platform/commondialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>
#include <QWidget>

QStringList QtFileDialogDriver::getOpenFileNames(QWidget *parent, const FileDialogRequest &request)
{
    // A copy, because Qt writes the filter the user ends on back through the pointer and the
    // request is const.
    QString selected = request.selectedFilter;
    if (request.multiSelect)
        return QFileDialog::getOpenFileNames(parent, QString(), request.directory, request.qtFilter,
                                             &selected);
    const QString one = QFileDialog::getOpenFileName(parent, QString(), request.directory,
                                                     request.qtFilter, &selected);
    return one.isEmpty() ? QStringList() : QStringList{one};
}

QString QtFileDialogDriver::getSaveFileName(QWidget *parent, const FileDialogRequest &request)
{
    // Built by hand rather than through the static helper, which offers no default suffix: the
    // dialog itself adds it, so its overwrite question is about the file really written.
    QFileDialog dialog(parent, QString(), request.directory, request.qtFilter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.selectNameFilter(request.selectedFilter);
    dialog.setDefaultSuffix(request.defaultSuffix);
    if (!request.confirmOverwrite)
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().first();
}

namespace {

QString firstDirectory()
{
    // The reported music folder need not exist, hence the check before the home directory is used
    // instead.
    const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    if (!music.isEmpty() && QFileInfo(music).isDir())
        return music;
    return QDir::homePath();
}

} // namespace

CommonDialog::CommonDialog(QWidget *parent)
    : QObject(parent), m_parent(parent), m_directory(firstDirectory())
{
    setObjectName(QStringLiteral("cdl1"));
}

// Null brings back the built-in Qt driver, so m_driver is never null here. The caller keeps
// ownership and must keep the driver alive while it is set.
void CommonDialog::setDriver(FileDialogDriver *driver) { m_driver = driver ? driver : &m_qtDriver; }

// Pairs of description and patterns become Qt's form: "Songs|*.wav;*.flac|All|*.*" gives "Songs
// (*.wav *.flac);;All (*.*)". The index counts from 1, so 2 selects "All (*.*)"; one out of range
// selects nothing.
QString CommonDialog::toQtFilter(const QString &filter, int index, QString *selected)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    // A last part without a partner is dropped.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        // Qt takes the patterns from the parentheses; keep the description when it has them.
        QString entry = parts[i].contains(QLatin1Char('('))
                            ? parts[i]
                            : QStringLiteral("%1 (%2)").arg(parts[i], patterns);
        out << entry;
    }
    if (selected)
        *selected = (index >= 1 && index <= out.size()) ? out[index - 1] : QString();
    return out.join(QStringLiteral(";;"));
}

FileDialogRequest CommonDialog::request() const
{
    FileDialogRequest request;
    request.qtFilter = toQtFilter(Filter, FilterIndex, &request.selectedFilter);
    request.directory = InitDir.isEmpty() ? m_directory : InitDir;
    request.multiSelect = Flags & AllowMultiselect;
    request.confirmOverwrite = Flags & OverwritePrompt;
    return request;
}

void CommonDialog::remember(const QString &chosenPath)
{
    const QString folder = QFileInfo(chosenPath).absolutePath();
    // A folder that does not exist leaves the old one in place.
    if (QFileInfo(folder).isDir())
        m_directory = folder;
}

void CommonDialog::ShowOpen()
{
    const QStringList chosen = m_driver->getOpenFileNames(m_parent, request());
    FileNames.clear();
    Paths.clear();
    for (const QString &path : chosen)
        Paths << QDir::toNativeSeparators(path);
    if (!chosen.isEmpty() && InitDir.isEmpty())
        remember(chosen.first());
    if (chosen.isEmpty()) {
        FileName.clear();
    } else if (chosen.size() == 1) {
        FileName = QDir::toNativeSeparators(chosen.first());
    } else {
        // Several files: for /m/a.wav and /m/b.wav, FileName is "/m/" and FileNames holds "a.wav"
        // and "b.wav", while Paths has both in full.
        FileName = QDir::toNativeSeparators(QFileInfo(chosen.first()).absolutePath());
        // A root folder already ends with the separator and must not get a second one.
        if (!FileName.endsWith(QDir::separator()))
            FileName += QDir::separator();
        for (const QString &path : chosen)
            FileNames << QFileInfo(path).fileName();
    }
}

void CommonDialog::ShowSave()
{
    FileDialogRequest save = request();
    save.defaultSuffix = DefaultExt;
    FileNames.clear();
    Paths.clear();
    FileName = QDir::toNativeSeparators(m_driver->getSaveFileName(m_parent, save));
    if (FileName.isEmpty())
        return;
    // The real dialog adds the suffix itself; a name that still has none (a scripted answer,
    // or a platform dialog that ignores it) gets it here.
    if (!DefaultExt.isEmpty() && QFileInfo(FileName).suffix().isEmpty())
        FileName += QLatin1Char('.') + DefaultExt;
    // Stored only now, so that Paths carries the suffix too.
    Paths << FileName;
    remember(FileName);
}

void CommonDialog::ShowHelp() { emit HelpRequested(HelpFile, HelpCommand); }
