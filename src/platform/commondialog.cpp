#include "platform/commondialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QWidget>

QStringList QtFileDialogDriver::getOpenFileNames(QWidget *parent, const QString &qtFilter,
                                                 const QString &selectedFilter, bool multiSelect)
{
    QString selected = selectedFilter;
    if (multiSelect)
        return QFileDialog::getOpenFileNames(parent, QString(), QString(), qtFilter, &selected);
    const QString one = QFileDialog::getOpenFileName(parent, QString(), QString(), qtFilter, &selected);
    return one.isEmpty() ? QStringList() : QStringList{one};
}

QString QtFileDialogDriver::getSaveFileName(QWidget *parent, const QString &qtFilter,
                                            const QString &selectedFilter, bool confirmOverwrite)
{
    QString selected = selectedFilter;
    QFileDialog::Options options;
    if (!confirmOverwrite)
        options |= QFileDialog::DontConfirmOverwrite;
    return QFileDialog::getSaveFileName(parent, QString(), QString(), qtFilter, &selected, options);
}

CommonDialog::CommonDialog(QWidget *parent) : QObject(parent), m_parent(parent)
{
    setObjectName(QStringLiteral("cdl1"));
}

void CommonDialog::setDriver(FileDialogDriver *driver) { m_driver = driver ? driver : &m_qtDriver; }

QString CommonDialog::toQtFilter(const QString &filter, int index, QString *selected)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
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

void CommonDialog::ShowOpen()
{
    QString selected;
    const QString qtFilter = toQtFilter(Filter, FilterIndex, &selected);
    const QStringList chosen =
        m_driver->getOpenFileNames(m_parent, qtFilter, selected, Flags & AllowMultiselect);
    FileNames.clear();
    if (chosen.isEmpty()) {
        FileName.clear();
    } else if (chosen.size() == 1) {
        FileName = QDir::toNativeSeparators(chosen.first());
    } else {
        FileName = QDir::toNativeSeparators(QFileInfo(chosen.first()).absolutePath());
        if (!FileName.endsWith(QDir::separator()))
            FileName += QDir::separator();
        for (const QString &path : chosen)
            FileNames << QFileInfo(path).fileName();
    }
}

void CommonDialog::ShowSave()
{
    QString selected;
    const QString qtFilter = toQtFilter(Filter, FilterIndex, &selected);
    FileNames.clear();
    FileName = QDir::toNativeSeparators(
        m_driver->getSaveFileName(m_parent, qtFilter, selected, Flags & OverwritePrompt));
}

void CommonDialog::ShowHelp() { emit HelpRequested(HelpFile, HelpCommand); }
