#include "adding/frmdirlist.h"

#include "adding/directorylist.h"
#include "adding/drives.h"
#include "adding/filelist.h"
#include "adding/filescan.h"
#include "platform/ticks.h"
#include "platform/twips.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include <utility>

namespace {

// Progress (the status line and the entries found) is reported ten times a tick, that is ten
// times a second: often enough to look alive, seldom enough that painting costs nothing beside
// the walk. A test's short tick makes it report at every folder.
int ProgressIntervalMs() { return Ticks::tickMs() / 10; }

} // namespace

frmDirList::frmDirList(AddEntries addEntries, QWidget *parent)
    : QDialog(parent), m_addEntries(std::move(addEntries)), m_scan(new FileScan(this))
{
    setObjectName(QStringLiteral("frmDirList"));
    setWindowTitle(QStringLiteral("Select Directory To Scan"));
    // Fixed dialog border: a caption and a close box, nothing to minimize or maximize. As a
    // dialog of the main window it stays out of the task bar.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowCloseButtonHint);
    setFixedSize(Twips::toPixels(6750), Twips::toPixels(4770));
    // The layout was designed for an 8.25 pt system font; a larger one would cut the captions.
    QFont uiFont = QApplication::font();
    uiFont.setPointSizeF(8.25);
    setFont(uiFont);
    createControls();
    Load();
    connect(m_scan, &FileScan::progress, this, &frmDirList::ScanProgress);
    connect(m_scan, &FileScan::finished, this, &frmDirList::ScanFinished);
}

frmDirList::~frmDirList()
{
    // The walk's threads are joined here, before any control goes; its reports still on their
    // way are dropped.
    m_scan->stop();
}

void frmDirList::createControls()
{
    lblFileType = Twips::place(new QLabel(QStringLiteral("FileType:"), this), "lblFileType", 240, 120, 735, 255);
    cmbFileType = Twips::place(new QComboBox(this), "cmbFileType", 240, 360, 2535, 315);
    cmbFileType->setEditable(true);
    cmbFileType->setInsertPolicy(QComboBox::NoInsert); // a typed pattern is used, not kept
    flsFiles = Twips::place(new FileList(this), "flsFiles", 240, 840, 2535, 2400);
    chkSubDir = Twips::place(new QCheckBox(QStringLiteral("Include Subdirectories"), this), "chkSubDir",
                      240, 3360, 1935, 255);
    lblStatus = Twips::place(new QLabel(this), "lblStatus", 240, 3840, 6255, 255);
    lblDir = Twips::place(new QLabel(QStringLiteral("Directory Selected:"), this), "lblDir", 3000, 120, 1695, 255);
    txtDir = Twips::place(new QLineEdit(this), "txtDir", 3000, 360, 3495, 285);
    txtDir->setReadOnly(true);
    dirList = Twips::place(new DirectoryList(this), "dirList", 3000, 840, 3495, 1605);
    lblDirList2 = Twips::place(new QLabel(QStringLiteral("Drives:"), this), "lblDirList2", 3000, 2640, 495, 255);
    drvDrive = Twips::place(new QComboBox(this), "drvDrive", 3000, 2880, 3495, 315);
    cmdOK = Twips::place(new QPushButton(QStringLiteral("OK"), this), "cmdOK", 4320, 4200, 975, 375);
    cmdCancel = Twips::place(new QPushButton(QStringLiteral("Cancel"), this), "cmdCancel", 5520, 4200, 975, 375);
    // Enter belongs to the directory list (it opens a folder), never to a button.
    cmdOK->setAutoDefault(false);
    cmdCancel->setAutoDefault(false);
    for (QWidget *caption : {static_cast<QWidget *>(lblFileType), static_cast<QWidget *>(lblDir),
                             static_cast<QWidget *>(lblDirList2), static_cast<QWidget *>(chkSubDir)})
        Twips::fitCaption(caption);
}

void frmDirList::Load()
{
    if (parentWidget())
        move(parentWidget()->window()->pos());

    // "MIDI Files" takes every extension a MIDI song goes by; a pattern typed or chosen is a list
    // separated by ";".
    cmbFileType->addItems({MidiFilesPattern(), QStringLiteral("*.wav")});
    cmbFileType->setCurrentIndex(0);

    const QList<Drive> drives = AvailableDrives();
    for (const Drive &drive : drives)
        drvDrive->addItem(drive.caption, drive.rootPath);

    // The dialog opens in the home folder, where the user's songs are; the drive list shows it.
    const QString home = QDir::toNativeSeparators(QDir::homePath());
    if (!dirList->setPath(home))
        dirList->setPath(QDir::rootPath());
    {
        const QSignalBlocker block(drvDrive);
        m_driveIndex = drvDrive->findData(home);
        drvDrive->setCurrentIndex(m_driveIndex);
    }

    flsFiles->setPattern(cmbFileType->currentText());
    flsFiles->setPath(dirList->path());
    txtDir->setText(dirList->path());
    chkSubDir->setChecked(false);
    lblStatus->setText(QString());

    connect(cmbFileType, &QComboBox::currentTextChanged, this, [this] { cmbFileTypeChange(); });
    // A scan that runs reads the pattern and the box again at every folder, as it goes.
    connect(cmbFileType, &QComboBox::currentTextChanged, m_scan, &FileScan::setPattern);
    connect(chkSubDir, &QCheckBox::toggled, m_scan, &FileScan::setSubdirectories);
    connect(drvDrive, &QComboBox::currentIndexChanged, this, [this](int i) { drvDriveChange(i); });
    connect(dirList, &DirectoryList::Change, this, [this] { dirListChange(); });
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOKClick(); });
    connect(cmdCancel, &QPushButton::clicked, this, &frmDirList::reject);
}

frmDirList *frmDirList::Show(AddEntries addEntries, QWidget *parent)
{
    auto *dialog = new frmDirList(std::move(addEntries), parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open(); // window-modal, without an event loop of its own
    return dialog;
}

void frmDirList::cmbFileTypeChange()
{
    // A pattern that cannot be used is ignored: the file list keeps the one before.
    flsFiles->setPattern(cmbFileType->currentText());
}

void frmDirList::drvDriveChange(int index)
{
    // A drive that cannot be read (no medium, no permission) is ignored: the directory list
    // stays as it was, and so does the drive shown.
    if (index < 0 || !dirList->setPath(drvDrive->itemData(index).toString())) {
        const QSignalBlocker block(drvDrive);
        drvDrive->setCurrentIndex(m_driveIndex);
        return;
    }
    m_driveIndex = index;
}

void frmDirList::dirListChange()
{
    flsFiles->setPath(dirList->path());
    txtDir->setText(dirList->path());
}

void frmDirList::cmdOKClick()
{
    cmdOK->setEnabled(false);
    StartScan(dirList->path());
}

void frmDirList::StartScan(const QString &Path)
{
    if (m_scanning)
        return; // one scan at a time
    m_scanning = true;
    m_endPending = false;
    ShowStatus(Path);
    m_scan->start(Path, cmbFileType->currentText(), chkSubDir->isChecked(), ProgressIntervalMs());
}

void frmDirList::ShowStatus(const QString &Path)
{
    // A deep folder's path may be longer than the line: its middle gives way, so that both the
    // start of the path and the folder's own name stay in sight. The whole text is the tip.
    const QString text = QStringLiteral("Scanning ") + Path;
    lblStatus->setText(lblStatus->fontMetrics().elidedText(text, Qt::ElideMiddle, lblStatus->width()));
    lblStatus->setToolTip(text);
}

void frmDirList::ScanProgress(const QStringList &entries, const QString &folder)
{
    ShowStatus(folder);
    if (entries.isEmpty())
        return;
    const QPointer<frmDirList> self(this);
    // The owner's function is called from a copy: it stays whole even if this dialog goes
    // while the owner runs events.
    const AddEntries addEntries = m_addEntries;
    const bool deleteOnClose = testAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_DeleteOnClose, false);
    m_adding = true;
    addEntries(entries);
    if (!self)
        return; // the window under it was destroyed meanwhile
    m_adding = false;
    setAttribute(Qt::WA_DeleteOnClose, deleteOnClose);
    if (std::exchange(m_endPending, false)) {
        emit scanEnded();
        if (!self)
            return;
    }
    if (std::exchange(m_closedWhileAdding, false) && deleteOnClose)
        deleteLater();
}

void frmDirList::ScanFinished()
{
    m_scanning = false;
    const QPointer<frmDirList> self(this);
    emit scanEnded();
    if (self)
        accept();
}

void frmDirList::reject()
{
    if (m_scanning) {
        m_scan->stop();
        m_scanning = false;
        if (m_adding) {
            m_endPending = true; // told when the owner is done with the batch it is adding
        } else {
            const QPointer<frmDirList> self(this);
            emit scanEnded();
            if (!self)
                return;
        }
    }
    QDialog::reject();
}

void frmDirList::done(int result)
{
    if (m_adding)
        m_closedWhileAdding = true;
    QDialog::done(result);
}
