#include "platform/prompter.h"

QMessageBox::StandardButton MessageBoxPrompter::show(QWidget *parent, QMessageBox::Icon icon,
                                                     const QString &text,
                                                     QMessageBox::StandardButtons buttons)
{
    QMessageBox box(icon, QStringLiteral("Lyrette"), text, buttons, parent);
    return QMessageBox::StandardButton(box.exec());
}
