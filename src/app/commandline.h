#pragma once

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
    // Names given that name nothing on disk: left out, and said so on the standard error.
    QStringList missing;
    // For Fail: what went wrong.
    QString error;
};

// The options and arguments the program takes, for `parser`.
void DescribeCommandLine(QCommandLineParser &parser);

// Parses `arguments` (the program's name first, as QCoreApplication::arguments() gives them).
// Relative names are taken from `currentDirectory`, the folder the program was started in; a
// "file:" URL stands for its local file. "--" ends the options: every argument after it is a
// name, also one that starts with "-".
CommandLine ParseCommandLine(const QStringList &arguments, const QString &currentDirectory);
