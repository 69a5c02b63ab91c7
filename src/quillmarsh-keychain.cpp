// The keychain helper: one request on standard input, its result on standard output, then it ends. The program
// starts it for each keyring call (KeychainHelperStore), so the keyring's libraries live only as long as the call.
#include <QCoreApplication>
#include <QFile>
#include <cstdio>

#include "platform/linux/KeychainHelperProtocol.h"
#include "platform/linux/keychain/QtKeychainStore.h"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Quillmarsh"));

    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly)) {
        return 2;
    }
    const std::optional<KeychainHelperProtocol::Request> request =
        KeychainHelperProtocol::decodeRequest(input.readAll());
    input.close();
    const auto answer = [](const Keychain::Result& result) {
        const QByteArray text = KeychainHelperProtocol::encodeResult(result);
        std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stdout);
        std::fflush(stdout);
        QCoreApplication::exit(0);
    };
    if (!request) {
        answer({false, false, {}, QStringLiteral("The keyring helper received no valid request")});
        return 2;
    }

    QtKeychainStore store;
    switch (request->operation) {
    case KeychainHelperProtocol::Operation::read:
        store.read(request->service, request->account, answer);
        break;
    case KeychainHelperProtocol::Operation::write:
        store.write(request->service, request->account, request->secret, answer);
        break;
    case KeychainHelperProtocol::Operation::remove:
        store.remove(request->service, request->account, answer);
        break;
    }
    return QCoreApplication::exec();
}
