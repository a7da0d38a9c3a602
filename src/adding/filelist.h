#pragma once

#include <QListWidget>
#include <QString>

// The scan dialog's file list: the ordinary files of one directory whose names match a pattern,
// in name order (SortNames), the order File Scan adds them in. Hidden files are not shown.
class FileList : public QListWidget
{
    Q_OBJECT
public:
    explicit FileList(QWidget *parent = nullptr);

    QString path() const { return m_path; }
    void setPath(const QString &path);

    QString pattern() const { return m_pattern; }
    // False (the list stays as it was) when `pattern` cannot be used.
    bool setPattern(const QString &pattern);

private:
    void refresh();

    QString m_path;
    QString m_pattern = QStringLiteral("*");
};
