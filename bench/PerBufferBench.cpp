#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QTemporaryDir>
#include <QWebSocket>
#include <QWebSocketServer>
#include <benchmark/benchmark.h>
#include <cstring>
#include <memory>

#include "FakePlatform.h"
#include "StandInCertificates.h"
#include "core/DataManager.h"
#include "core/Defaults.h"
#include "core/SettingsKeys.h"
#include "core/UserDefaults.h"
#include "dictation/AudioStreamer.h"
#include "dictation/Dictation.h"
#include "dictation/DictationDelegate.h"
#include "dictation/LocalDictationReports.h"
#include "dictation/TransferTextController.h"

namespace {

// A TLS web-socket server on loopback that answers the start message and counts the audio it receives.
class LoopbackReceiver
{
public:
    bool start(QString* error)
    {
        const std::optional<StandInCertificates> certificates = StandInCertificates::make(error);
        if (!certificates || !m_folder.isValid()) {
            return false;
        }
        m_caPath = m_folder.path() + QStringLiteral("/ca.pem");
        QFile ca(m_caPath);
        if (!ca.open(QIODevice::WriteOnly) || ca.write(certificates->caCertificatePem) < 0) {
            *error = QStringLiteral("cannot write the CA file");
            return false;
        }
        ca.close();
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificate(QSslCertificate(certificates->serverCertificatePem, QSsl::Pem));
        configuration.setPrivateKey(QSslKey(certificates->serverKeyPem, QSsl::Ec, QSsl::Pem));
        configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
        m_server.setSslConfiguration(configuration);
        QObject::connect(&m_server, &QWebSocketServer::newConnection, &m_server, [this] {
            QWebSocket* socket = m_server.nextPendingConnection();
            QObject::connect(socket, &QWebSocket::textMessageReceived, socket, [socket](const QString& text) {
                if (text.contains(QLatin1String("STARTDICTATION"))) {
                    socket->sendTextMessage(QStringLiteral(R"({"apiVersion":"1.1","method":"STARTDICTATION"})"));
                }
            });
            QObject::connect(socket, &QWebSocket::binaryMessageReceived, socket,
                             [this](const QByteArray& data) { received += data.size(); });
        });
        if (!m_server.listen(QHostAddress::LocalHost, 0)) {
            *error = m_server.errorString();
            return false;
        }
        return true;
    }
    QString caPath() const { return m_caPath; }
    quint16 port() const { return m_server.serverPort(); }

    qint64 received = 0;

private:
    QTemporaryDir m_folder;
    QString m_caPath;
    QWebSocketServer m_server{QStringLiteral("bench"), QWebSocketServer::SecureMode};
};

class QuietWindow : public LocalDictationReports
{
public:
    void onDictationText(DictationId, const Dictation&) override {}
    void onDictationFinalText(DictationId, const Dictation&) override {}
    void onEarlierDictationText(DictationId, const Dictation&) override {}
    void onEarlierDictationFinalText(DictationId, const Dictation&) override {}
    void onEarlierDictationFailed(DictationId, const QString&, const QString&) override {}
    void onWSError(bool, const QString&, bool) override { ++errors; }
    void onQuickStartStop() override {}
    void onCaptureEnded() override {}
    int errors = 0;
};

// Waits, running the event loop, until the condition holds; false after a few seconds.
template <typename Condition> bool runUntil(Condition condition)
{
    QEventLoop loop;
    for (int i = 0; i < 100000 && !condition(); ++i) {
        loop.processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return condition();
}

// One filled buffer in, through the session's real send (web-socket framing and masking, TLS), to a loopback
// server that has received all of it. The "memcpy" benchmark beside it copies the same bytes once.
void BM_PerBufferToLoopbackServer(benchmark::State& state)
{
    const int bufferSize = static_cast<int>(state.range(0));
    LoopbackReceiver receiver;
    QString error;
    if (!receiver.start(&error)) {
        state.SkipWithError(error.toStdString().c_str());
        return;
    }
    const QByteArray savedCa = qgetenv("QUILLMARSH_EXTRA_CA");
    qputenv("QUILLMARSH_EXTRA_CA", receiver.caPath().toUtf8());
    FakePlatform::installFresh();
    UserDefaults::resetForTests();
    TransferTextController::shared().resetForTesting();
    Defaults::set(SettingsKeys::loginServer, QStringLiteral("https://127.0.0.1:%1").arg(receiver.port()));
    DataManager::shared().userCredentials = UserData{QStringLiteral("bench"), QStringLiteral("pw"), {}};

    QuietWindow window;
    {
        AudioStreamer streamer(&window);
        streamer.setBufferSize(bufferSize);
        streamer.setDictating(true);
        if (!streamer.startAudioListening() || !runUntil([&] { return streamer.socketReady(); })) {
            state.SkipWithError("the session did not start");
        } else {
            const QByteArray buffer(bufferSize, '\x11');
            qint64 sent = 0;
            for (auto _ : state) {
                streamer.audioQueueInputCallback(buffer);
                sent += bufferSize;
                if (!runUntil([&] { return receiver.received >= sent; })) {
                    state.SkipWithError("the server stopped receiving");
                    break;
                }
            }
            state.SetBytesProcessed(state.iterations() * bufferSize);
            state.counters["errors"] = window.errors;
        }
    }
    qputenv("QUILLMARSH_EXTRA_CA", savedCa);
}
BENCHMARK(BM_PerBufferToLoopbackServer)->Arg(3200)->Arg(16000)->Unit(benchmark::kMicrosecond);

void BM_MemcpyOfABuffer(benchmark::State& state)
{
    const int bufferSize = static_cast<int>(state.range(0));
    const QByteArray buffer(bufferSize, '\x11');
    QByteArray copy(bufferSize, '\0');
    for (auto _ : state) {
        std::memcpy(copy.data(), buffer.constData(), static_cast<size_t>(bufferSize));
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * bufferSize);
}
BENCHMARK(BM_MemcpyOfABuffer)->Arg(3200)->Arg(16000)->Unit(benchmark::kMicrosecond);

} // namespace
