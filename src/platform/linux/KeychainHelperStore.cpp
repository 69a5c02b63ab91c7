/*
 * Runs the keychain helper once for each read, write or remove. run() starts a child QProcess,
 * writes it one encoded request, closes its input, and turns the one result on its standard output
 * into the caller's completion. Every process is parented to m_jobs, so the store owns all helpers
 * still running. When the helper is unavailable, fail() answers from the event loop instead, so
 * every completion arrives after the call has returned. A completion slot shared by both signal
 * handlers is emptied at the first answer, so the caller is called once.
 */
#include "platform/linux/KeychainHelperStore.h"

#include <QFileInfo>
#include <QObject>
#include <QProcess>
#include <QTimer>
#include <memory>
#include <utility>

#include "platform/linux/ProgramFiles.h"

KeychainHelperStore::KeychainHelperStore(QString helperPath)
    : m_helperPath(std::move(helperPath)), m_jobs(std::make_unique<QObject>())
{
}

KeychainHelperStore::~KeychainHelperStore()
{
    // The helpers still running are killed with their QProcess objects; no completion follows.
    for (QProcess* process : m_jobs->findChildren<QProcess*>()) {
        // Disconnecting keeps any signal a dying process still emits from reaching finish and
        // calling a completion.
        process->disconnect();
    }
}

bool KeychainHelperStore::isAvailable() const
{
    // An empty path means the helper was not found; a file that exists but cannot be executed is
    // also unavailable.
    return !m_helperPath.isEmpty() && QFileInfo(m_helperPath).isExecutable();
}

QString KeychainHelperStore::unavailableReason() const
{
    if (isAvailable()) {
        return QString();
    }
    // With no path known, the message names the place where the helper was expected instead.
    const QString path = m_helperPath.isEmpty() ? ProgramFiles::expectedPath(helperName) : m_helperPath;
    return QStringLiteral("The keyring helper %1 is missing or cannot be run").arg(path);
}

void KeychainHelperStore::read(const QString& service, const QString& account, Completion done)
{
    run({KeychainHelperProtocol::Operation::read, service, account, {}}, std::move(done));
}

void KeychainHelperStore::write(const QString& service, const QString& account, const QString& secret, Completion done)
{
    run({KeychainHelperProtocol::Operation::write, service, account, secret}, std::move(done));
}

void KeychainHelperStore::remove(const QString& service, const QString& account, Completion done)
{
    run({KeychainHelperProtocol::Operation::remove, service, account, {}}, std::move(done));
}

void KeychainHelperStore::fail(Completion done, const QString& why)
{
    // Answer later, as a running helper would, so callers see one kind of completion.
    QTimer::singleShot(0, m_jobs.get(), [done = std::move(done), why] {
        // A null completion is allowed: the failure is then simply not reported.
        if (done) {
            done(Keychain::Result{false, false, {}, why});
        }
    });
}

void KeychainHelperStore::run(const KeychainHelperProtocol::Request& request, Completion done)
{
    if (!isAvailable()) {
        fail(std::move(done), unavailableReason());
        return;
    }
    // Parented to m_jobs, so destroying the store also destroys a helper that is still running.
    auto* process = new QProcess(m_jobs.get());
    // Its warnings belong in our standard error; its standard output carries only the result.
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Shared by the errorOccurred and finished handlers: whichever answers first takes the
    // completion, and the other finds it empty.
    auto completion = std::make_shared<Completion>(std::move(done));
    const auto finish = [process, completion](const Keychain::Result& result) {
        // Disconnected before deleteLater so that no later signal from this process can reach
        // finish again.
        process->disconnect();
        process->deleteLater();
        const Completion call = std::exchange(*completion, nullptr);
        if (call) {
            call(result);
        }
    };
    // Queued: a start that fails may say so from inside start(), before this call has returned.
    QObject::connect(
        process, &QProcess::errorOccurred, process,
        [process, finish](QProcess::ProcessError error) {
            // A helper that ran and crashed is reported through finished().
            if (error == QProcess::FailedToStart) {
                finish({false,
                        false,
                        {},
                        QStringLiteral("The keyring helper could not start: ") + process->errorString()});
            }
        },
        Qt::QueuedConnection);
    QObject::connect(
        process, &QProcess::finished, process, [process, finish](int exitCode, QProcess::ExitStatus status) {
            const std::optional<Keychain::Result> result =
                KeychainHelperProtocol::decodeResult(process->readAllStandardOutput());
            // A result that decodes counts as an answer even with a nonzero exit code; the exit
            // code is quoted only when the output does not decode.
            if (status == QProcess::NormalExit && result) {
                finish(*result);
                return;
            }
            finish({false,
                    false,
                    {},
                    status == QProcess::NormalExit
                        ? QStringLiteral("The keyring helper gave no answer (exit status %1)").arg(exitCode)
                        : QStringLiteral("The keyring helper ended abnormally")});
        });
    // Started with no arguments, so the request, secret included, reaches the helper only through
    // standard input. Closing the write channel after the write gives the helper end of input once
    // the request has been sent.
    process->start(m_helperPath, {});
    process->write(KeychainHelperProtocol::encodeRequest(request));
    process->closeWriteChannel();
}
