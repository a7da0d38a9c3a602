#include "app/commandline.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

void DescribeCommandLine(QCommandLineParser &parser)
{
    parser.setApplicationDescription(
        QStringLiteral("MIDI Lyrette plays a list of MIDI songs and WAV sounds. The files given "
                       "are added to the end of the list and the first of them plays; a folder "
                       "adds the MIDI and WAV files in it and in its subfolders. When MIDI "
                       "Lyrette is running already, its window takes the files."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("files"),
                                 QStringLiteral("MIDI or WAV files, or folders of them."),
                                 QStringLiteral("[FILE|FOLDER...]"));
}

CommandLine ParseCommandLine(const QStringList &arguments, const QString &currentDirectory)
{
    QCommandLineParser parser;
    DescribeCommandLine(parser);
    CommandLine line;
    const bool parsed = parser.parse(arguments);
    // Asked for help or the version, the program only prints them, whatever else was given.
    if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all"))
        || parser.isSet(QStringLiteral("version"))) {
        line.action = CommandLine::Action::ShowText;
        return line;
    }
    if (!parsed) {
        line.action = CommandLine::Action::Fail;
        line.error = parser.errorText();
        return line;
    }
    const QDir base(currentDirectory);
    for (const QString &argument : parser.positionalArguments()) {
        if (argument.isEmpty())
            continue;
        QString path = argument;
        const QUrl url(argument);
        if (url.isLocalFile())
            path = url.toLocalFile();
        path = QDir::toNativeSeparators(QDir::cleanPath(base.absoluteFilePath(path)));
        // exists() follows links: a link to nothing names nothing.
        if (QFileInfo::exists(path))
            line.paths << path;
        else
            line.missing << path;
    }
    return line;
}
