#include "about/frmabout.h"

frmAbout::frmAbout(QWidget *parent) : QDialog(parent) { setObjectName(QStringLiteral("frmAbout")); }

// Hooks: filled by the About-and-help work.
void frmAbout::Show(QWidget *) {}
void ShowHelpWindow(QWidget *, const QString &, int) {}
QString HelpFilePath() { return QStringLiteral("qrc:/help/index.html"); }
