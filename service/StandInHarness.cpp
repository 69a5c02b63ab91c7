/*
 * Owns one ZeduStandIn for a test. start() builds it on a dedicated QThread, through an anchor
 * object that lives on that thread, or directly on the caller's thread. It copies the service's
 * URL, CA path, CA PEM and error text so the getters never call into the service. stop() restores
 * any exported environment variables, destroys the service on the thread that made it and joins
 * that thread; the destructor calls stop(). exportEnvironment() saves the earlier variable values
 * only once, so stop() restores what was there before the first export.
 */
#include "StandInHarness.h"

#include <QFile>
#include <QThread>

#include "ZeduStandIn.h"

namespace {

const char* const urlVariable = "QUILLMARSH_URL_TEST";
const char* const caVariable = "QUILLMARSH_EXTRA_CA";

// Tells an unset variable (nullopt) apart from one set to an empty value, so putBack can unset it
// instead of setting it empty.
std::optional<QByteArray> currentValue(const char* name)
{
    if (!qEnvironmentVariableIsSet(name)) {
        return std::nullopt;
    }
    return qgetenv(name);
}

void putBack(const char* name, const std::optional<QByteArray>& value)
{
    if (value) {
        qputenv(name, *value);
    } else {
        qunsetenv(name);
    }
}

} // namespace

StandInHarness::StandInHarness(Threading threading) : m_threading(threading) {}

StandInHarness::~StandInHarness()
{
    stop();
}

bool StandInHarness::start(quint16 port)
{
    if (m_service) {
        return true;
    }
    bool started = false;
    const auto create = [&] {
        m_service = new ZeduStandIn;
        started = m_service->start(port);
        m_error = m_service->errorString();
        m_baseUrl = m_service->baseUrl();
        m_caPath = m_service->caCertificatePath();
        m_caPem = m_service->caCertificatePem();
    };
    if (m_threading == Threading::OwnThread) {
        m_thread = std::make_unique<QThread>();
        m_thread->setObjectName(QStringLiteral("zedu-standin"));
        m_anchor = new QObject;
        m_anchor->moveToThread(m_thread.get());
        QObject::connect(m_thread.get(), &QThread::finished, m_anchor, &QObject::deleteLater);
        m_thread->start();
        // Blocks until create has run, so started and the copied fields are ready below.
        QMetaObject::invokeMethod(m_anchor, create, Qt::BlockingQueuedConnection);
    } else {
        create();
    }
    // A failed start tears down the half-made service and thread; m_error was copied first, so
    // errorString() still explains the failure.
    if (!started) {
        stop();
    }
    return started;
}

void StandInHarness::stop()
{
    restoreEnvironment();
    if (m_thread) {
        if (m_service) {
            // The service is deleted on the thread that owns it, and this waits for that before
            // the thread is told to quit.
            QMetaObject::invokeMethod(
                m_anchor,
                [this] {
                    delete m_service;
                    m_service = nullptr;
                },
                Qt::BlockingQueuedConnection);
        }
        m_thread->quit();
        m_thread->wait();
        m_thread.reset();
        m_anchor = nullptr; // deleted when its thread finished
    } else {
        delete m_service;
        m_service = nullptr;
    }
}

ZeduStandIn& StandInHarness::service() const
{
    Q_ASSERT(m_service);
    return *m_service;
}

QString StandInHarness::baseUrlText() const
{
    return m_baseUrl.toString();
}

QList<QSslCertificate> StandInHarness::caCertificates() const
{
    return QSslCertificate::fromData(m_caPem, QSsl::Pem);
}

QSslConfiguration StandInHarness::sslConfiguration() const
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificates(caCertificates());
    return configuration;
}

StandInAccount StandInHarness::addAccount(const QString& user, const QString& password, const QString& passwordStrength)
{
    StandInAccount account;
    account.user = user;
    account.password = password;
    account.passwordStrength = passwordStrength;
    service().accounts().add(account);
    return account;
}

void StandInHarness::exportEnvironment()
{
    if (!m_savedUrl) {
        m_savedUrl = currentValue(urlVariable);
        m_savedCa = currentValue(caVariable);
    }
    qputenv(urlVariable, baseUrlText().toUtf8());
    qputenv(caVariable, QFile::encodeName(m_caPath));
}

void StandInHarness::restoreEnvironment()
{
    if (m_savedUrl) {
        putBack(urlVariable, *m_savedUrl);
        putBack(caVariable, m_savedCa.value_or(std::nullopt));
        m_savedUrl.reset();
        m_savedCa.reset();
    }
}
