#pragma once

#include <QDialog>
#include <QStringList>
#include <functional>

class DirectoryList;
class FileList;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// "Select Directory To Scan": adds every matching file of a directory (and, when asked, of all
// its subdirectories) to the playlist. GUI thread only.
class frmDirList : public QDialog
{
    Q_OBJECT
public:
    // Receives, in scan order, the playlist entries found; the playlist adds each as Add Songs
    // does.
    using AddEntries = std::function<void(const QStringList &entries)>;

    // Builds the dialog and runs its load: placed at the main window's top-left corner.
    frmDirList(AddEntries addEntries, QWidget *parent);

    // The File Scan command: opens the dialog window-modal.
    static frmDirList *Show(AddEntries addEntries, QWidget *parent);

    // Scans the directory `Path` (and its subdirectories when chkSubDir is checked), files
    // before subdirectories, depth first, in the order the file system returns them, letting
    // pending events run once per directory. Every matching file goes to AddListItem.
    void FileScan(const QString &Path);

    QLabel *lblFileType = nullptr;
    QComboBox *cmbFileType = nullptr;
    FileList *flsFiles = nullptr;
    QCheckBox *chkSubDir = nullptr;
    QLabel *lblStatus = nullptr;
    QLabel *lblDir = nullptr;
    QLineEdit *txtDir = nullptr;
    DirectoryList *dirList = nullptr;
    QLabel *lblDirList2 = nullptr;
    QComboBox *drvDrive = nullptr;
    QPushButton *cmdOK = nullptr;
    QPushButton *cmdCancel = nullptr;

signals:
    // A scan ended (completed or stopped): what it added is in the list.
    void scanEnded();

public slots:
    // Closing the dialog (Cancel, Esc, the close box) while a scan runs ends the scan at the
    // next directory; what it added stays.
    void reject() override;

private:
    void createControls();
    void Load();
    void cmbFileTypeChange();
    void drvDriveChange(int index);
    void dirListChange();
    void cmdOKClick();
    // One directory: status, one event pass, its files; returns its subdirectories to scan.
    QStringList ScanDirectory(const QString &Path);

    AddEntries m_addEntries;
    int m_driveIndex = -1;   // the drive whose folder the directory list shows
    bool m_scanning = false;
    bool m_stopScan = false;
};
