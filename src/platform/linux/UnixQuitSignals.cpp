#include "platform/linux/UnixQuitSignals.h"

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

const int UnixQuitSignals::quitSignals[3] = {SIGTERM, SIGINT, SIGHUP};

namespace {
// [0] is written by the handler, [1] read by the event loop; -1 while no instance lives.
int g_pipe[2] = {-1, -1};
struct sigaction g_previous[3];

void onSignal(int signal)
{
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    // Non-blocking: a full buffer already holds a wake-up, and the handler must never wait.
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[0], &number, 1);
    errno = saved;
}
} // namespace

std::unique_ptr<UnixQuitSignals> UnixQuitSignals::install(Handler handler)
{
    if (g_pipe[0] != -1) {
        return nullptr;
    }
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_pipe) != 0) {
        g_pipe[0] = g_pipe[1] = -1;
        return nullptr;
    }
    std::unique_ptr<UnixQuitSignals> made(new UnixQuitSignals(std::move(handler)));
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < 3; ++i) {
        ::sigaction(quitSignals[i], &action, &g_previous[i]);
    }
    return made;
}

UnixQuitSignals::UnixQuitSignals(Handler handler) : m_handler(std::move(handler))
{
    m_notifier = std::make_unique<QSocketNotifier>(g_pipe[1], QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &UnixQuitSignals::readSignals);
}

UnixQuitSignals::~UnixQuitSignals()
{
    for (int i = 0; i < 3; ++i) {
        ::sigaction(quitSignals[i], &g_previous[i], nullptr);
    }
    m_notifier.reset();
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

void UnixQuitSignals::readSignals()
{
    unsigned char numbers[16];
    ssize_t got = 0;
    while ((got = ::read(g_pipe[1], numbers, sizeof numbers)) > 0) {
        for (ssize_t i = 0; i < got; ++i) {
            if (m_handler) {
                m_handler(numbers[i]);
            }
        }
    }
}
