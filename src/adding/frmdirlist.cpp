#include "adding/frmdirlist.h"

#include "adding/directorylist.h"
#include "adding/drives.h"
#include "adding/filelist.h"
#include "adding/filescan.h"
#include <QListView>
#include "platform/twips.h"
#include "playlist/modplaylist.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <vector>

frmDirList::frmDirList(AddEntries addEntries, QWidget *parent)
    : QDialog(parent), m_addEntries(std::move(addEntries))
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
        move(parentWidget()->pos());

    cmbFileType->addItems({QStringLiteral("*.mid"), QStringLiteral("*.wav")});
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
    connect(drvDrive, &QComboBox::currentIndexChanged, this, [this](int i) { drvDriveChange(i); });
    connect(dirList, &DirectoryList::Change, this, [this] { dirListChange(); });
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOKClick(); });
    connect(cmdCancel, &QPushButton::clicked, this, &frmDirList::reject);
}

frmDirList *frmDirList::Show(AddEntries addEntries, QWidget *parent)
{
    auto *dialog = new frmDirList(std::move(addEntries), parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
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
    FileScan(dirList->path());
    emit scanEnded();
    accept();
}

void frmDirList::reject()
{
    if (m_scanning)
        m_stopScan = true;
    QDialog::reject();
}

namespace {

// A list view lays out every row again after rows are added. With one event pass per directory
// that makes a scan that adds to a long list quadratic: 5,000 folders adding 100,000 entries
// took 14 s on a quiet machine, nearly all of it laying out rows nobody sees. Batched layout does a bounded share
// per event pass (the visible rows first); one full layout when the scan ends puts the list right.
class BatchedLayout
{
public:
    explicit BatchedLayout(QListView *list) : m_list(list), m_mode(list->layoutMode())
    {
        m_list->setLayoutMode(QListView::Batched);
    }
    ~BatchedLayout()
    {
        m_list->setLayoutMode(m_mode);
        m_list->doItemsLayout();
    }
    BatchedLayout(const BatchedLayout &) = delete;
    BatchedLayout &operator=(const BatchedLayout &) = delete;

private:
    QListView *m_list;
    QListView::LayoutMode m_mode;
};

} // namespace

void frmDirList::FileScan(const QString &Path)
{
    m_scanning = true;
    m_stopScan = false;
    // Depth first with a stack of its own instead of recursion, so a very deep tree cannot
    // exhaust the call stack: a directory's subdirectories go on in reverse, so the first one
    // (and its whole tree) comes next.
    std::vector<QString> pending{Path};
    while (!pending.empty() && !m_stopScan) {
        const QString directory = pending.back();
        pending.pop_back();
        const QStringList subdirectories = ScanDirectory(directory);
        for (auto it = subdirectories.crbegin(); it != subdirectories.crend(); ++it)
            pending.push_back(*it);
    }
    m_scanning = false;
}

QStringList frmDirList::ScanDirectory(const QString &Path)
{
    lblStatus->setText(QStringLiteral("Scanning ") + Path);
    // Only the status line changes in the dialog; painting it alone keeps a scan of thousands
    // of folders from repainting the whole dialog each time.
    lblStatus->repaint();
    QCoreApplication::processEvents();
    if (m_stopScan)
        return {};

    QString directory = Path;
    if (!directory.endsWith(QDir::separator()))
        directory += QDir::separator();

    // The box is read at every directory, as the scan goes.
    const bool subdirectories = chkSubDir->isChecked();
    const DirectoryContents contents = ReadDirectory(directory, subdirectories);
    const FilePattern pattern(cmbFileType->currentText());
    for (const QString &name : contents.fileNames) {
        if (pattern.matches(name) && EntryCanHoldName(name))
            m_addEntries({FormatEntry(directory, name)});
    }
    return subdirectories ? contents.subdirectories : QStringList();
}
