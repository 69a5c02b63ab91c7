#pragma once

#include <QObject>
#include <functional>
#include <memory>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP (a session logout, `kill`, Ctrl+C) into a call on the main thread, so that the
// program quits through its ordinary quit steps instead of dying with its settings and log unsaved. The handler
// only writes the signal's number to a socket pair; the event loop reads it. One per process.
class UnixQuitSignals : public QObject
{
public:
    using Handler = std::function<void(int signal)>;

    // Installs the signal handlers; null (and nothing installed) when the socket pair cannot be made or another
    // instance lives.
    static std::unique_ptr<UnixQuitSignals> install(Handler handler);
    ~UnixQuitSignals() override;

    // The signals that quit the program.
    static const int quitSignals[3];

private:
    explicit UnixQuitSignals(Handler handler);
    void readSignals();

    Handler m_handler;
    std::unique_ptr<QSocketNotifier> m_notifier;
};
