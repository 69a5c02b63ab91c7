#include "PhoneControlClient.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QUrl>
#include <cstdio>
#include <cstring>

#include "PhoneControl.h"

namespace {

// Shown by --help. The 600 written here repeats PhoneControl::MaxFinalDelaySeconds, which is what
// run() actually checks, so both have to change together.
const char* const description = R"(Plays a phone against a running stand-in, as the phone microphone app would.

  dictate [TEXT]   a phone dictation: the record key pressed, the words of TEXT spoken
                   (partial texts growing word by word), the key released and, when the
                   computer follows over HTTP, the audio complete; the computer gets TEXT
                   as the final text ("This is a dictation from the phone." when none is given)
  command TEXT     the phone's key command TEXT: "next-field-action", "previous-field-action",
                   "open select and say", or the spoken name of a saved shortcut, which runs

A dictation may meet a fault (--fault NAME):
  auth-failed      the service refuses the credentials of the computer's observer (web socket)
  close            the service closes the observer with code 1011 after the partial texts
  text-error       one text request of the computer is answered 500 (HTTP)
  back-to-back     the phone starts a second dictation the moment the first one's key goes
                   up, before the first one's final text (web socket)

The final text may come late (--final-delay SECONDS, from 0 to 600): the key goes up as
usual once the computer has followed the partial texts, and the service holds the final
text back that long, so that the next dictation can be started in another window meanwhile
(for instance with Direct Text on: `dictate --final-delay 3 First words` in one window,
then at once `dictate Second words` in another). With back-to-back only the first is late.

Events go to every computer registered for phone events (Quillmarsh in a smartphone mode),
or only to those of the account --user names. The stand-in must have been started with
--control-out FILE; give the same FILE here.)";

// qPrintable gives the text in the local 8-bit encoding, and a newline is always added.
void say(std::FILE* stream, const QString& text)
{
    std::fprintf(stream, "%s\n", qPrintable(text));
}

bool isLoopback(const QUrl& url)
{
    const QString host = url.host();
    if (host == QLatin1String("localhost")) {
        return true;
    }
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

namespace PhoneControlClient {

bool isCommand(int argc, char** argv)
{
    return argc > 1 && std::strcmp(argv[1], "phone") == 0;
}

int run(int argc, char** argv)
{
    // parser.process() below may end the program itself, for instance on --help.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zedu-standin phone"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromUtf8(description));
    parser.addHelpOption();
    // positionalArguments() includes "phone" itself at index 0, which is why the action is read at
    // index 1 and the words from index 2 on.
    parser.addPositionalArgument(QStringLiteral("phone"), QStringLiteral("This command."));
    parser.addPositionalArgument(QStringLiteral("action"), QStringLiteral("dictate or command."));
    parser.addPositionalArgument(QStringLiteral("text"), QStringLiteral("The words, or the command."),
                                 QStringLiteral("[TEXT...]"));
    const QCommandLineOption controlOption(QStringLiteral("control"),
                                           QStringLiteral("The control file the stand-in wrote (--control-out)."),
                                           QStringLiteral("FILE"));
    const QCommandLineOption userOption(QStringLiteral("user"),
                                        QStringLiteral("Only the computers registered by this account."),
                                        QStringLiteral("NAME"));
    const QCommandLineOption faultOption(
        QStringLiteral("fault"), QStringLiteral("A fault the dictation meets (see above)."), QStringLiteral("NAME"));
    const QCommandLineOption finalDelayOption(
        QStringLiteral("final-delay"),
        QStringLiteral("Hold the dictation's final text back this many seconds after its key went up (see above)."),
        QStringLiteral("SECONDS"));
    parser.addOptions({controlOption, userOption, faultOption, finalDelayOption});
    parser.process(app);

    const QStringList positional = parser.positionalArguments();
    const QString action = positional.value(1);
    // The remaining words are joined with single blanks, so unquoted words work as well as one
    // quoted TEXT. An empty text is still sent, as an empty "text" field.
    const QString text = positional.mid(2).join(QLatin1Char(' '));
    QString route;
    QByteArray form;
    if (action == QLatin1String("dictate")) {
        route = QStringLiteral("/standin/control/phone/dictation");
        // Percent-encoding keeps '&' and '=' in the words from splitting the form.
        form = "text=" + QUrl::toPercentEncoding(text);
        if (parser.isSet(faultOption)) {
            form += "&fault=" + QUrl::toPercentEncoding(parser.value(faultOption));
        }
        if (parser.isSet(finalDelayOption)) {
            bool number = false;
            const double seconds = parser.value(finalDelayOption).toDouble(&number);
            // The range test is written negated so that NaN, for which every comparison is false,
            // is refused along with values below 0 or above 600.
            if (!number || !(seconds >= 0.0 && seconds <= PhoneControl::MaxFinalDelaySeconds)) {
                say(stderr,
                    QStringLiteral("zedu-standin phone: --final-delay takes a number of seconds from 0 to 600"));
                return 2;
            }
            // QByteArray::number uses the 'g' format with 6 digits, so for example 2.5 is sent as
            // "2.5" and 600 as "600".
            form += "&finalDelay=" + QByteArray::number(seconds);
        }
    } else if (action == QLatin1String("command") && !text.isEmpty()) {
        route = QStringLiteral("/standin/control/phone/command");
        form = "data=" + QUrl::toPercentEncoding(text);
    } else {
        say(stderr, QStringLiteral("zedu-standin phone: say dictate [TEXT] or command TEXT (see --help)"));
        return 2;
    }
    // The action is checked before the control file, so a wrong action is reported first.
    if (!parser.isSet(controlOption)) {
        say(stderr, QStringLiteral("zedu-standin phone: --control FILE is needed (see --help)"));
        return 2;
    }
    // The account filter goes into the form of either route.
    if (parser.isSet(userOption)) {
        form += "&user=" + QUrl::toPercentEncoding(parser.value(userOption));
    }

    QString error;
    const std::optional<PhoneControl::ControlFile> control =
        PhoneControl::readControlFile(parser.value(controlOption), &error);
    if (!control) {
        say(stderr, QStringLiteral("zedu-standin phone: ") + error);
        return 1;
    }
    // The route is appended to the file's url as plain text, so a url that ends in '/' yields a
    // doubled slash.
    const QUrl url(control->url + route);
    // The token goes only to a stand-in on this computer, over verified TLS.
    if (!url.isValid() || url.scheme() != QLatin1String("https") || !isLoopback(url)) {
        say(stderr, QStringLiteral("zedu-standin phone: the control file names no stand-in on this computer"));
        return 1;
    }
    // The CA list comes out empty both when the file is missing and when it holds no certificate,
    // and both cases stop here.
    const QList<QSslCertificate> ca = QSslCertificate::fromPath(control->caPath);
    if (ca.isEmpty()) {
        say(stderr, QStringLiteral("zedu-standin phone: no CA certificate in ") + control->caPath);
        return 1;
    }

    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificates(ca);
    QNetworkRequest request(url);
    request.setSslConfiguration(tls);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    request.setRawHeader(PhoneControl::TokenHeader, control->token);
    // After 10 s without progress the reply finishes with an error and no HTTP status, which ends
    // on the "did not answer" path.
    request.setTransferTimeout(10000);
    QNetworkAccessManager network;
    QNetworkReply* reply = network.post(request, form);
    // exec() blocks until the reply's finished signal quits the loop.
    QObject::connect(reply, &QNetworkReply::finished, &app, &QCoreApplication::quit);
    QCoreApplication::exec();

    // There is no status attribute when no HTTP answer came at all (refused connection, failed
    // TLS, timeout), so it reads as 0.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray body = reply->readAll();
    if (status == 0) {
        say(stderr, QStringLiteral("zedu-standin phone: the stand-in did not answer: ") + reply->errorString());
        return 1;
    }
    if (status != 200) {
        say(stderr, QStringLiteral("zedu-standin phone: ") + QString::fromUtf8(body));
        return 1;
    }
    // A body that is not a JSON object gives an empty object, so nothing is printed and the exit
    // status is still 0.
    const QJsonObject answer = QJsonDocument::fromJson(body).object();
    for (const QJsonValue& value : answer.value(QStringLiteral("computers")).toArray()) {
        const QJsonObject computer = value.toObject();
        // For example a computer named Desk of account u1 is printed as "Desk" (u1).
        const QString name = QStringLiteral("\"%1\" (%2)")
                                 .arg(computer.value(QStringLiteral("displayName")).toString(),
                                      computer.value(QStringLiteral("user")).toString());
        if (action == QLatin1String("dictate")) {
            say(stdout, QStringLiteral("The phone dictates to %1, followed the %2 way: %3")
                            .arg(name, computer.value(QStringLiteral("way")).toString(),
                                 answer.value(QStringLiteral("text")).toString()));
            // A missing "finalDelay" reads as 0, and then no second line is printed.
            const double finalDelay = answer.value(QStringLiteral("finalDelay")).toDouble();
            if (finalDelay > 0) {
                say(stdout, QStringLiteral("Its final text comes %1 s after its key went up").arg(finalDelay));
            }
        } else {
            say(stdout, QStringLiteral("The phone sent the key command \"%1\" to %2").arg(text, name));
        }
    }
    return 0;
}

} // namespace PhoneControlClient
