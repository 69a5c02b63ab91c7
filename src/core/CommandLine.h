#pragma once

#include <QString>
#include <QStringList>

#include "core/AppDelegate.h"

// The program's command line: an optional launch link, the relaunch mark, and the usual --help and --version,
// which print and end instead of starting the program.
struct CommandLine
{
    enum class Action { run, showHelp, showVersion, fail };

    Action action = Action::run;
    AppDelegate::LaunchArguments launch;
    // What to print for showHelp, showVersion (standard output) and fail (standard error).
    QString text;

    // `arguments` as the program got them, the program's own name first. `takenLink`, the launch link start-up
    // took out of the arguments (or received from the process that started this one), is the link when not empty.
    static CommandLine parse(const QStringList& arguments, const QString& takenLink = QString());
};
