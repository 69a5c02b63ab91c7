#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

#include "DictationScriptPlayer.h"
#include "ObserverSocketPlayer.h"
#include "PhoneControl.h"
#include "PhoneControlClient.h"
#include "PhoneRoutes.h"
#include "ShortcutRoutes.h"
#include "StandInAccount.h"
#include "SubstitutionVocabularyRoutes.h"
#include "ZeduStandIn.h"

namespace {

// The help text for --help. The ready lines it promises match the printf calls at the end of main,
// in the same order, so a launcher reading standard output depends on both staying in step.
const char* const description = R"(A local stand-in of the zEdu speech service, for tests and the demo.

It listens on 127.0.0.1 with TLS, using a certificate it makes at start and signs with a
certificate authority made at the same time; clients trust that CA (QUILLMARSH_EXTRA_CA=PATH).
When ready it prints, one per line and in this order:
  port N                 the port it listens on
  ca PATH                the CA certificate (PEM) to trust
  account USER PASSWORD  only when no accounts file was given: the demo account it made

Accounts file: a JSON list of objects; only "user" and "password" are required:
  [{"user": "dr.smith", "password": "Secret-123!", "passwordStrength": "strong",
    "enabled": true, "changeRequired": false, "expired": false, "loginError": "",
    "userId": "u-1", "properties": {"topicEngine": "General Medicine"}}]
  passwordStrength  "weak", "medium" or "strong" (the rules of a password change)
  enabled           the account property "enabled" ("true"/"false")
  changeRequired    sign-in answers 403 PasswordChangeRequiredException
  expired           sign-in answers 403 PasswordExpiredException
  loginError        sign-in answers 403 with this exception name
  properties        further account properties, as strings

With --control-out FILE it also writes a control file (only its owner may read it) through
which `zedu-standin phone --control FILE ...` plays a phone; see `zedu-standin phone --help`.

It stops on SIGINT or SIGTERM.)";

// Index 0 is read by a QSocketNotifier and index 1 is written by onSignal. Both stay -1 unless
// socketpair succeeds, and the handlers are installed only then, so onSignal never writes to -1.
int signalPipe[2] = {-1, -1};

// Does nothing but a write(), which may be called from a signal handler; the quit itself happens
// later in the event loop when the notifier sees the byte. The result is ignored because a handler
// has no useful way to report a failure.
void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

// The demo password meets the strong rules: lower and upper case, a digit, a special character, 14 characters.
QString demoPassword()
{
    // 55 characters, leaving out i, l, o, I, O, 0 and 1.
    static const QString letters = QStringLiteral("abcdefghjkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789");
    // The fixed prefix and suffix supply an upper case letter, a special character, a lower case
    // letter and a digit whatever the random part draws; 3 + 9 + 2 gives the 14 characters.
    QString password = QStringLiteral("Qm-");
    for (int i = 0; i < 9; ++i) {
        // bounded(n) returns 0 to n - 1, so the index always falls inside the alphabet.
        password += letters.at(QRandomGenerator::system()->bounded(static_cast<int>(letters.size())));
    }
    return password + QStringLiteral("a7");
}

// Errors go to standard error so that standard output carries only the ready lines.
void fail(const QString& message)
{
    std::fprintf(stderr, "zedu-standin: %s\n", qPrintable(message));
}

} // namespace

int main(int argc, char** argv)
{
    // Checked before QCoreApplication exists, so the phone subcommand does its own argument
    // parsing and never meets the server's options.
    if (PhoneControlClient::isCommand(argc, argv)) {
        return PhoneControlClient::run(argc, argv);
    }
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zedu-standin"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromUtf8(description));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("Port to listen on; 0 picks a free one."), QStringLiteral("N"),
                                        QStringLiteral("0"));
    const QCommandLineOption accountsOption(QStringLiteral("accounts"),
                                            QStringLiteral("JSON list of accounts to serve (format above)."),
                                            QStringLiteral("FILE"));
    const QCommandLineOption caOption(QStringLiteral("ca-out"),
                                      QStringLiteral("Where to write the CA certificate; a private temporary "
                                                     "file (removed at exit) when not given."),
                                      QStringLiteral("PATH"));
    const QCommandLineOption verboseOption(QStringLiteral("verbose"),
                                           QStringLiteral("Print one line per request: method, path and status."));
    const QCommandLineOption finalTextOption(
        QStringLiteral("final-text"),
        QStringLiteral("Text every dictation ends with (its partial texts are the same words, growing)."),
        QStringLiteral("TEXT"), QStringLiteral("This is a dictation from the stand-in."));
    const QCommandLineOption controlOption(
        QStringLiteral("control-out"),
        QStringLiteral("Where to write the control file of `zedu-standin phone` (removed at exit)."),
        QStringLiteral("PATH"));
    parser.addOptions({portOption, accountsOption, caOption, verboseOption, finalTextOption});
    parser.addOption(controlOption);
    parser.process(app);

    bool portOk = false;
    // toUInt fails on text and negative numbers. The range check must come before the cast below:
    // without it 70000 would wrap to 4464. Usage errors exit with 2; failures to start or to write
    // the control file exit with 1.
    const uint port = parser.value(portOption).toUInt(&portOk);
    if (!portOk || port > 65535) {
        fail(QStringLiteral("--port needs a number from 0 to 65535"));
        return 2;
    }

    ZeduStandIn standIn;
    standIn.setVerbose(parser.isSet(verboseOption));
    std::optional<StandInAccount> demo;
    // A file that cannot be read or parsed ends the program before any account is added, so a
    // partial list is never served.
    if (parser.isSet(accountsOption)) {
        QFile file(parser.value(accountsOption));
        if (!file.open(QIODevice::ReadOnly)) {
            fail(QStringLiteral("cannot read %1: %2").arg(file.fileName(), file.errorString()));
            return 2;
        }
        QString error;
        const auto accounts = StandInAccount::listFromJson(file.readAll(), &error);
        if (!accounts) {
            fail(QStringLiteral("%1: %2").arg(file.fileName(), error));
            return 2;
        }
        for (const StandInAccount& account : *accounts) {
            standIn.accounts().add(account);
        }
    } else {
        // The demo account exists only without an accounts file; its user also owns the demo
        // vocabulary and shortcuts, and its password is printed in the ready lines.
        demo = StandInAccount();
        demo->user = QStringLiteral("demo");
        demo->password = demoPassword();
        demo->properties.insert(QStringLiteral("topicEngine"), QStringLiteral("General Medicine"));
        standIn.accounts().add(*demo);
        SubstitutionVocabularyRoutes::addDemoEntries(standIn, demo->user);
        // One shortcut of each kind, so the picker, the list window and voice shortcuts have something to show.
        ShortcutRoutes::store(standIn).setShortcuts(
            demo->user, {ShortcutStore::shortcut(1, QStringLiteral("Insert"), QStringLiteral("sign off"),
                                                 QStringLiteral("Kind regards, Dr. Demo")),
                         ShortcutStore::shortcut(2, QStringLiteral("Template"), QStringLiteral("follow up"),
                                                 QStringLiteral("Follow-up visit for [[Name]] in [[Weeks]] weeks."))});
    }

    // An empty --ca-out value makes start() write the CA into a private temporary folder.
    if (!standIn.start(static_cast<quint16>(port), parser.value(caOption))) {
        fail(standIn.errorString());
        return 1;
    }

    // Dictations get partial texts that grow with the audio and the final text once the client is done.
    const auto player = DictationScriptPlayer::install(standIn);
    DictationScript script;
    script.finalText = parser.value(finalTextOption);
    const QStringList words = script.finalText.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // The partials grow one word per 16000 bytes of audio. With the default text of seven words,
    // the loop (i = 1 to 6) adds "This" at 16000 bytes up to the first six words at 96000; the
    // full sentence arrives only as finalText. A one-word or empty text adds no partials.
    constexpr qint64 kHalfSecondOfAudio = 16000;
    for (int i = 1; i < words.size(); ++i) {
        DictationScript::Event partial;
        partial.afterAudioBytes = kHalfSecondOfAudio * i;
        partial.kind = DictationScript::Event::Kind::Hypothesis;
        partial.text = words.mid(0, i).join(QLatin1Char(' '));
        script.events.append(partial);
    }
    player->setDefaultScript(script);

    // The phone microphone: destinations and their event queues (a poll waits up to 10 s for an event, as a long
    // poll), phone dictations followed over HTTP or over the observer socket.
    const auto phoneRoutes = PhoneRoutes::install(standIn);
    phoneRoutes->setPollHoldMs(10000);
    ObserverScript observer;
    observer.stepDelayMs = 400;
    const auto observerPlayer = ObserverSocketPlayer::install(standIn);
    observerPlayer->setDefaultScript(observer);
    if (parser.isSet(controlOption)) {
        QString error;
        if (!PhoneControl::install(standIn, phoneRoutes, observerPlayer)
                 ->writeControlFile(parser.value(controlOption), &error)) {
            fail(error);
            return 1;
        }
    }

    // If socketpair fails, no handlers are installed and both signals keep their default action,
    // ending the process without running destructors, so a temporary CA or control file may stay
    // behind.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) == 0) {
        // Parented to the application, so it is deleted with it. quit() makes exec() return, and
        // leaving main destroys standIn and the objects installed on it.
        auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
    }

    // Printed only after every route and player is installed, so a reader that acts on these lines
    // finds the service complete.
    std::printf("port %u\n", static_cast<unsigned>(standIn.port()));
    std::printf("ca %s\n", qPrintable(standIn.caCertificatePath()));
    if (demo) {
        std::printf("account %s %s\n", qPrintable(demo->user), qPrintable(demo->password));
    }
    // Standard output into a pipe is fully buffered; without the flush, a launcher waiting for
    // these lines would block until exit.
    std::fflush(stdout);
    return QCoreApplication::exec();
}
