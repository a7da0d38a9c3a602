#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QCommandLineParser;

// What `lyrette [FILE|FOLDER]...` asks for. Parsing only: nothing is shown or played here.
struct CommandLine {
    enum class Action {
        Run,      // start (or hand the paths to the running window)
        ShowText, // --help, --help-all or --version: print and end
        Fail,     // an option the program does not know
    };
    Action action = Action::Run;
    // The files and folders to add, absolute, in the order given (folders not yet scanned).
    QStringList paths;
    // Names given that are no file or folder of this computer (LocalFile): left out, and said
    // so on the standard error, each with its reason.
    struct Skipped {
        QString name; // absolute, or the URI as given
        QString reason;
    };
    QList<Skipped> skipped;
    // For Fail: what went wrong, naming the argument.
    QString error;
};

// The options and arguments the program takes, for `parser`.
void DescribeCommandLine(QCommandLineParser &parser);

// Parses `arguments` (the program's name first, as QCoreApplication::arguments() gives them, or
// as main() has them before the application object takes Qt's own options away: those options,
// -platform, -style and the rest, are passed over with their values). Relative names are taken
// from `currentDirectory`, the folder the program was started in; a "file:" URL stands for its
// local file. An argument that starts with "-" and is no option of ours or Qt's is an error
// (`lyrette -dash.mid` is not read as -d -a -s -h). "--" ends the options: every argument after
// it is a name, also one that starts with "-".
CommandLine ParseCommandLine(const QStringList &arguments, const QString &currentDirectory);

// Writes "lyrette: NAME: REASON" to the standard error for every name left out.
void ReportSkipped(const CommandLine &line);
