#pragma once

#include <QDialog>
#include <QStringList>

#include <functional>

class DirectoryList;
class FileList;
class FileScan;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// "Select Directory To Scan": adds every matching file of a directory (and, when asked, of all
// its subdirectories) to the playlist. The walk runs on threads of its own (FileScan); the
// dialog, and the window under it, go on answering while it runs. GUI thread only.
class frmDirList : public QDialog
{
    Q_OBJECT
public:
    // Receives, in scan order, batches of playlist entries found (FormatEntry(directory, name));
    // the playlist adds each as Add Songs does.
    using AddEntries = std::function<void(const QStringList &entries)>;

    // Builds the dialog and runs its load: placed at the top-left corner of `parent`'s window.
    frmDirList(AddEntries addEntries, QWidget *parent);
    // Stops a scan that still runs: nothing is added after this, and scanEnded() is not raised
    // (the owner is going away, or has already).
    ~frmDirList() override;

    // The File Scan command: opens the dialog window-modal over `parent` and returns at once.
    // The dialog deletes itself when it closes.
    static frmDirList *Show(AddEntries addEntries, QWidget *parent);

    // Starts the scan of the directory `Path` (and of its subdirectories while chkSubDir is
    // checked) and returns at once: files before subdirectories, depth first, each folder's
    // files and subfolders in name order as flsFiles shows them. scanEnded() follows. Nothing
    // happens while a scan runs.
    void StartScan(const QString &Path);
    bool isScanning() const { return m_scanning; }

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
    // After a scan ended (completed or stopped): what it added is in the list. Once per scan.
    void scanEnded();

public slots:
    // Closing the dialog (Cancel, Esc, the close box) while a scan runs stops the scan at once;
    // what it added stays, and scanEnded() is raised.
    void reject() override;
    void done(int result) override;

private:
    void createControls();
    void Load();
    void cmbFileTypeChange();
    void drvDriveChange(int index);
    void dirListChange();
    void cmdOKClick();
    void ShowStatus(const QString &Path);
    void ScanProgress(const QStringList &entries, const QString &folder);
    void ScanFinished();

    AddEntries m_addEntries;
    FileScan *m_scan = nullptr;
    int m_driveIndex = -1;   // the drive whose folder the directory list shows
    bool m_scanning = false;
    // The owner may run events while it adds a batch (the first song's start-up watch), and
    // the user may close the dialog meanwhile: the end is told, and the dialog deleted, only
    // once the owner has returned.
    bool m_adding = false;
    bool m_endPending = false;
    bool m_closedWhileAdding = false;
};
