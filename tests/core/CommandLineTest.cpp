/*
 * Checks how CommandLine::parse turns an argument list, with the program name first, into an
 * action and launch fields. The help options, version and an unknown option each pick an action
 * other than run and leave the link empty. A plain run may carry the relaunch mark and a link. The
 * help text and the version line are checked against values the program exposes.
 */
#include <gtest/gtest.h>

#include "core/CommandLine.h"
#include "core/UserFunctionHelper.h"

namespace {

TEST(CommandLine, HelpAndVersionPrintInsteadOfStarting)
{
    struct Case
    {
        QStringList arguments;
        CommandLine::Action action;
    };
    const Case cases[] = {
        {{QStringLiteral("--help")}, CommandLine::Action::showHelp},
        {{QStringLiteral("-h")}, CommandLine::Action::showHelp},
        {{QStringLiteral("--help-all")}, CommandLine::Action::showHelp},
        {{QStringLiteral("--version")}, CommandLine::Action::showVersion},
        {{QStringLiteral("--bogus")}, CommandLine::Action::fail},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        // The program name is prepended so each case is parsed the way a real argument vector
        // arrives; only the option after it varies.
        const CommandLine parsed = CommandLine::parse(QStringList{QStringLiteral("quillmarsh")} + c.arguments);
        EXPECT_EQ(parsed.action, c.action);
        // None of the actions other than run may take a link from the arguments.
        EXPECT_TRUE(parsed.launch.link.isEmpty());
    }
    const CommandLine help = CommandLine::parse({QStringLiteral("quillmarsh"), QStringLiteral("--help")});
    EXPECT_TRUE(help.text.contains(QStringLiteral("--version")));
    EXPECT_TRUE(help.text.contains(QStringLiteral("link")));
    // The relaunch mark is the program's own business.
    EXPECT_FALSE(help.text.contains(AppDelegate::relaunchedArgument));
    const CommandLine version = CommandLine::parse({QStringLiteral("quillmarsh"), QStringLiteral("--version")});
    // The expected line is built from the bundle's short version value, so the test follows
    // whatever version the build carries.
    EXPECT_EQ(version.text,
              QStringLiteral("Quillmarsh ") + Bundle::infoValue(QStringLiteral("CFBundleShortVersionString")));
}

TEST(CommandLine, ALinkAndTheRelaunchMarkStartTheProgram)
{
    const QString link = QStringLiteral("qmx://signin?ecreds=00ff&country=TEST");
    // The relaunch mark comes before the link here; the parser must set relaunched and still take
    // the remaining argument, query included, as the link unchanged.
    const CommandLine parsed =
        CommandLine::parse({QStringLiteral("quillmarsh"), AppDelegate::relaunchedArgument, link});
    EXPECT_EQ(parsed.action, CommandLine::Action::run);
    EXPECT_TRUE(parsed.launch.relaunched);
    EXPECT_EQ(parsed.launch.link, link);

    // With no arguments beyond the program name, the program runs with nothing set.
    const CommandLine plain = CommandLine::parse({QStringLiteral("quillmarsh")});
    EXPECT_EQ(plain.action, CommandLine::Action::run);
    EXPECT_FALSE(plain.launch.relaunched);
    EXPECT_TRUE(plain.launch.link.isEmpty());
}

} // namespace
