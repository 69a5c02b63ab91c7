/*
 * Parses the program's arguments with QCommandLineParser into a CommandLine value, choosing
 * between running, printing help or version, and failing.
 */
#include "core/CommandLine.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>

#include "core/UserFunctionHelper.h"

CommandLine CommandLine::parse(const QStringList& arguments, const QString& takenLink)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Dictation into any application, recognised by the zEdu speech service."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    // Given by the program itself when it starts its next instance (Sign Out); not for users.
    QCommandLineOption relaunched(AppDelegate::relaunchedArgument.mid(2));
    relaunched.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(relaunched);
    parser.addPositionalArgument(QStringLiteral("link"), QStringLiteral("A qmx: launch link to sign in with."),
                                 QStringLiteral("[link]"));

    CommandLine result;
    // Uses parse() rather than process(), so the parser never prints or exits on its own; unknown
    // options end up here with its error text.
    if (!parser.parse(arguments)) {
        result.action = Action::fail;
        result.text = parser.errorText();
        return result;
    }
    // addHelpOption() also registers --help-all, which the returned option does not match, so that
    // name is checked separately.
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
        result.action = Action::showHelp;
        result.text = parser.helpText();
        return result;
    }
    if (parser.isSet(version)) {
        result.action = Action::showVersion;
        result.text = QStringLiteral("Quillmarsh ") + Bundle::infoValue(QStringLiteral("CFBundleShortVersionString"));
        return result;
    }
    result.launch.relaunched = parser.isSet(relaunched);
    const QStringList links = parser.positionalArguments();
    // A taken link wins; otherwise the first positional argument is used and any further ones are
    // ignored.
    if (!takenLink.isEmpty()) {
        result.launch.link = takenLink;
    } else if (!links.isEmpty()) {
        result.launch.link = links.first();
    }
    return result;
}
