#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdlib>
#include <gtest/gtest.h>
#include <vector>

#include "core/LaunchLinkHandOff.h"
#include "platform/Relauncher.h"

namespace {

// Arguments laid out as the system lays them out for a new process: one block of NUL-terminated texts, which is
// what /proc/PID/cmdline reads back.
struct ArgumentBlock
{
    explicit ArgumentBlock(const QList<QByteArray>& arguments)
    {
        for (const QByteArray& argument : arguments) {
            block.append(argument);
            block.append('\0');
        }
        qsizetype at = 0;
        for (const QByteArray& argument : arguments) {
            argv.push_back(block.data() + at);
            at += argument.size() + 1;
        }
        argv.push_back(nullptr);
        argc = static_cast<int>(arguments.size());
    }
    QStringList remaining() const
    {
        QStringList out;
        for (int i = 0; i < argc; ++i) {
            out.append(QString::fromLocal8Bit(argv[static_cast<std::size_t>(i)]));
        }
        return out;
    }

    QByteArray block;
    std::vector<char*> argv;
    int argc = 0;
};

TEST(LaunchLinkHandOff, TheLinkIsTakenAndLeavesNoTraceInTheArgumentsOrTheEnvironment)
{
    const QByteArray link = "qmx://signin?ecreds=0a1b2c3d4e5f&country=TEST";
    const QByteArray other = "QMX://signin?ecreds=ffeeddccbbaa&country=CA";
    const QByteArray handed = "qmx://signin?ecreds=99887766&country=US";
    struct Case
    {
        const char* what;
        QList<QByteArray> arguments;
        QByteArray environment; // the link handed over by the process that started this one; empty: none
        QString taken;
        QStringList remaining;
    };
    const Case cases[] = {
        {"a link alone", {"quillmarsh", link}, {}, QString::fromLatin1(link), {"quillmarsh"}},
        {"between other arguments",
         {"quillmarsh", "--relaunched", link, "-platform", "xcb"},
         {},
         QString::fromLatin1(link),
         {"quillmarsh", "--relaunched", "-platform", "xcb"}},
        {"two links: the first is the link, both go",
         {"quillmarsh", other, link},
         {},
         QString::fromLatin1(other),
         {"quillmarsh"}},
        {"handed over in the environment",
         {"quillmarsh", "--relaunched"},
         handed,
         QString::fromLatin1(handed),
         {"quillmarsh", "--relaunched"}},
        {"the argument wins over the environment",
         {"quillmarsh", link},
         handed,
         QString::fromLatin1(link),
         {"quillmarsh"}},
        {"no link", {"quillmarsh", "--version"}, {}, QString(), {"quillmarsh", "--version"}},
        {"not our scheme stays",
         {"quillmarsh", "https://example.com/"},
         {},
         QString(),
         {"quillmarsh", "https://example.com/"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.environment.isEmpty()) {
            ::unsetenv(Relauncher::launchLinkVariable);
        } else {
            ::setenv(Relauncher::launchLinkVariable, c.environment.constData(), 1);
        }
        ArgumentBlock block(c.arguments);
        const QByteArray before = block.block;

        EXPECT_EQ(LaunchLinkHandOff::take(block.argc, block.argv.data()), c.taken);

        EXPECT_EQ(block.remaining(), c.remaining);
        EXPECT_EQ(block.argv[static_cast<std::size_t>(block.argc)], nullptr);
        // What the system shows of the arguments: the same block, without a byte of any link.
        EXPECT_EQ(block.block.size(), before.size());
        EXPECT_FALSE(block.block.contains("ecreds")) << block.block.toStdString();
        EXPECT_EQ(std::getenv(Relauncher::launchLinkVariable), nullptr);
    }
}

} // namespace
