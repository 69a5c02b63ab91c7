#include "platform/linux/ProcessRelauncher.h"

#include <QCoreApplication>
#include <cerrno>
#include <cmath>
#include <ctime>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

ProcessRelauncher::ProcessRelauncher(QString program) : m_program(std::move(program)) {}

bool ProcessRelauncher::relaunch(double delaySeconds, const QStringList& arguments, const QString& launchLink)
{
    const QString program = m_program.isEmpty() ? QCoreApplication::applicationFilePath() : m_program;
    if (program.isEmpty()) {
        return false;
    }
    // Everything the child needs is prepared before fork: after it only async-signal-safe calls are allowed.
    std::vector<QByteArray> storage;
    storage.reserve(arguments.size() + 1);
    storage.push_back(program.toLocal8Bit());
    for (const QString& argument : arguments) {
        storage.push_back(argument.toLocal8Bit());
    }
    std::vector<char*> argv;
    argv.reserve(storage.size() + 1);
    for (QByteArray& item : storage) {
        argv.push_back(item.data());
    }
    argv.push_back(nullptr);

    // Our environment without a link of an earlier hand-over, and with this one when there is one.
    const QByteArray prefix = QByteArray(launchLinkVariable) + '=';
    std::vector<QByteArray> environment;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        if (!QByteArray(*entry).startsWith(prefix)) {
            environment.emplace_back(*entry);
        }
    }
    if (!launchLink.isEmpty()) {
        environment.push_back(prefix + launchLink.toUtf8());
    }
    std::vector<char*> envp;
    envp.reserve(environment.size() + 1);
    for (QByteArray& item : environment) {
        envp.push_back(item.data());
    }
    envp.push_back(nullptr);

    const double delay = std::max(0.0, delaySeconds);
    timespec wait{};
    wait.tv_sec = static_cast<time_t>(std::floor(delay));
    wait.tv_nsec = static_cast<long>((delay - std::floor(delay)) * 1e9);

    const pid_t child = ::fork();
    if (child < 0) {
        return false;
    }
    if (child == 0) {
        // A second fork detaches the program from us, so that it outlives this process and leaves no zombie.
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild != 0) {
            ::_exit(grandchild < 0 ? 1 : 0);
        }
        while (::nanosleep(&wait, &wait) != 0 && errno == EINTR) {
        }
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
