#pragma once

#include <QString>
#include <QTreeWidget>

// The scan dialog's directory list: the current directory's ancestors from the root down, each
// one step further in, and below the current directory its subdirectories. Double-click (or
// Enter) opens the folder under the cursor; that is the only way the path changes by the user.
// Hidden folders (names starting with ".") are not shown.
class DirectoryList : public QTreeWidget
{
    Q_OBJECT
public:
    explicit DirectoryList(QWidget *parent = nullptr);

    // The current directory, with native separators and no trailing separator (except the root).
    QString path() const { return m_path; }
    // Makes `path` current and raises Change when it differs. False (nothing changes) when
    // `path` is no directory or cannot be read.
    bool setPath(const QString &path);

signals:
    void Change();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void openItem(QTreeWidgetItem *item);
    void fill(const QString &path, const QStringList &subdirectories);

    QString m_path;
};
