#include "PhoneControl.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ObserverSocketPlayer.h"
#include "PhoneRoutes.h"
#include "StandInMessages.h"
#include "StandInResponder.h"
#include "ZeduStandIn.h"

const QString PhoneControl::PlayDictation = QStringLiteral("control.phoneDictation");
const QString PhoneControl::SendCommand = QStringLiteral("control.phoneCommand");
const QByteArray PhoneControl::TokenHeader = "X-Standin-Control";
const QString PhoneControl::DefaultText = QStringLiteral("This is a dictation from the phone.");
const QString PhoneControl::PhoneApp = QStringLiteral("Quillmarsh Mobile Microphone 1.21.0");
// The values the dictation route takes in its "fault" field; back-to-back chains a second
// dictation that says SecondText.
const QString PhoneControl::AuthFailedFault = QStringLiteral("auth-failed");
const QString PhoneControl::CloseFault = QStringLiteral("close");
const QString PhoneControl::TextErrorFault = QStringLiteral("text-error");
const QString PhoneControl::BackToBackFault = QStringLiteral("back-to-back");
const QString PhoneControl::SecondText = QStringLiteral("And this is the second one.");

namespace {

// A key can stay down up to one interval past the moment its texts were followed.
constexpr int kCheckMs = 50;

QByteArray compact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The same time whatever the guess, so that the answers tell nothing about the token.
bool sameSecret(const QByteArray& given, const QByteArray& secret)
{
    // A different length returns at once; every token from makeToken has the same length, 64 hex
    // characters.
    if (given.size() != secret.size()) {
        return false;
    }
    unsigned char difference = 0;
    for (qsizetype i = 0; i < secret.size(); ++i) {
        // The OR of the XORs stays zero only when every byte matches, and the loop never stops
        // early.
        difference |= static_cast<unsigned char>(given[i] ^ secret[i]);
    }
    return difference == 0;
}

QByteArray makeToken()
{
    // 32 bytes from the system generator, hex-encoded, so the header must carry exactly these 64
    // ASCII characters.
    QByteArray bytes(32, '\0');
    for (char& byte : bytes) {
        byte = static_cast<char>(QRandomGenerator::system()->bounded(256));
    }
    return bytes.toHex();
}

} // namespace

// One phone dictation toward one destination: its ids share one serial, elapsed runs from
// key-down, and followLimitMs caps how long the key stays down when the computer never follows.
struct PhoneControl::Play
{
    PhoneRoutes::Destination destination;
    // Fixed for the whole play: the router-socket way or the HTTP way.
    bool websocket = true;
    QString text;
    QStringList partials;
    QString audioUrl;
    QString observerKey;
    QString phoneDictationId;
    QElapsedTimer elapsed;
    int followLimitMs = 0;
    // Started the moment this one's key goes up.
    std::shared_ptr<Play> next;
};

PhoneControl::PhoneControl(ZeduStandIn& standIn, std::shared_ptr<PhoneRoutes> phone,
                           std::shared_ptr<ObserverSocketPlayer> observer)
    : m_standIn(standIn), m_phone(std::move(phone)), m_observer(std::move(observer)), m_token(makeToken())
{
}

PhoneControl::~PhoneControl()
{
    // The token dies with the stand-in; so does the file that tells it.
    if (!m_controlFile.isEmpty()) {
        QFile::remove(m_controlFile);
    }
}

std::shared_ptr<PhoneControl> PhoneControl::install(ZeduStandIn& standIn, std::shared_ptr<PhoneRoutes> phone,
                                                    std::shared_ptr<ObserverSocketPlayer> observer)
{
    std::shared_ptr<PhoneControl> control(new PhoneControl(standIn, std::move(phone), std::move(observer)));
    control->installRoutes(control);
    return control;
}

void PhoneControl::setStepDelayMs(int ms)
{
    // Read only by makePlay, so a new value applies to plays made afterwards.
    QMutexLocker lock(&m_mutex);
    m_stepDelayMs = ms;
}

void PhoneControl::setFollowLimitMs(int ms)
{
    QMutexLocker lock(&m_mutex);
    m_followLimitMs = ms;
}

bool PhoneControl::writeControlFile(const QString& path, QString* error)
{
    // One line of compact JSON with url, ca and token; readControlFile reads it back.
    const QByteArray content = compact(QJsonObject{
                                   {QStringLiteral("url"), m_standIn.baseUrl().toString()},
                                   {QStringLiteral("ca"), m_standIn.caCertificatePath()},
                                   {QStringLiteral("token"), QString::fromLatin1(m_token)},
                               }) +
                               '\n';
    // Made for the owner alone before the token goes in; an existing file is narrowed first, a link not followed.
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 || ::fchmod(fd, 0600) != 0) {
        if (error) {
            *error = QStringLiteral("cannot write %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        }
        if (fd >= 0) {
            ::close(fd);
        }
        return false;
    }
    qsizetype written = 0;
    while (written < content.size()) {
        const ssize_t n = ::write(fd, content.constData() + written, static_cast<size_t>(content.size() - written));
        // A write cut short by a signal is retried.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A write of zero bytes counts as a failure so the loop cannot spin.
        if (n <= 0) {
            if (error) {
                *error = QStringLiteral("cannot write %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
            }
            ::close(fd);
            return false;
        }
        written += n;
    }
    ::close(fd);
    // Remembered only once every byte is written, so the destructor removes only a file this call
    // completed.
    m_controlFile = path;
    return true;
}

std::optional<PhoneControl::ControlFile> PhoneControl::readControlFile(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) {
            *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        }
        return std::nullopt;
    }
    // Content that is not a JSON object yields an empty object and ends in the "not a control
    // file" error below.
    const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
    ControlFile control{object.value(QStringLiteral("url")).toString(), object.value(QStringLiteral("ca")).toString(),
                        object.value(QStringLiteral("token")).toString().toLatin1()};
    // All three fields must be non-empty.
    if (control.url.isEmpty() || control.caPath.isEmpty() || control.token.isEmpty()) {
        if (error) {
            *error = QStringLiteral("%1 is not a control file of the stand-in").arg(path);
        }
        return std::nullopt;
    }
    return control;
}

bool PhoneControl::authorised(const StandInRequest& request) const
{
    // The header value is compared with the hex token byte for byte.
    return sameSecret(request.header(TokenHeader), m_token);
}

// "hello from the phone" gives "hello", "hello from" and "hello from the"; the whole text is left
// for the final text, a single word gives no partials, and runs of spaces count as one.
QStringList PhoneControl::growingPartials(const QString& text)
{
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QStringList partials;
    for (qsizetype i = 1; i < words.size(); ++i) {
        partials.append(words.mid(0, i).join(QLatin1Char(' ')));
    }
    return partials;
}

// "hello from the phone" gives "hello", " from", " the" and " phone": every piece after the first
// keeps its leading space, so typing them one after another rebuilds the text with single spaces.
QStringList PhoneControl::stablePieces(const QString& text)
{
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QStringList pieces;
    for (qsizetype i = 0; i < words.size(); ++i) {
        pieces.append(i == 0 ? words[i] : QLatin1Char(' ') + words[i]);
    }
    return pieces;
}

void PhoneControl::push(const Play& play, const QString& eventClass, const QString& event,
                        const QJsonObject& statistics, const QString& id)
{
    m_phone->pushEvent(play.destination.user, play.destination.destinationId,
                       PhoneRoutes::phoneEvent(play.destination.user, play.destination.destinationId, eventClass, event,
                                               statistics, id));
}

// Both ways wait for as many partials as growingPartials gives, one fewer than the words; the
// stable-text script has the same count.
bool PhoneControl::followed(const Play& play) const
{
    if (play.websocket) {
        const QList<ObserverSocketPlayer::Session> sessions = m_observer->sessions();
        // The start answer, then every partial text.
        return std::any_of(sessions.begin(), sessions.end(), [&](const ObserverSocketPlayer::Session& session) {
            // With two partials a session must have sent three frames. An "AUTH_FAILED" answer is
            // a single frame, so such a play waits out its follow limit.
            return session.key == play.observerKey && session.sent.size() >= play.partials.size() + 1;
        });
    }
    const QList<PhoneRoutes::HttpDictation> dictations = m_phone->dictations();
    // The computer's HTTP dictation is found by the audio URL it posted and counts as followed
    // once it has polled for text at least once per partial.
    return std::any_of(dictations.begin(), dictations.end(), [&](const PhoneRoutes::HttpDictation& dictation) {
        return StandInRequest::formValue(dictation.form, QStringLiteral("audio-url")).endsWith(play.audioUrl) &&
               dictation.textPolls >= play.partials.size();
    });
}

void PhoneControl::startPlay(const std::shared_ptr<PhoneControl>& self, const std::shared_ptr<Play>& play)
{
    push(*play, QStringLiteral("dictation"), QStringLiteral("key-pressed"),
         {{QStringLiteral("AudioURL"), play->audioUrl},
          {QStringLiteral("microphone"), PhoneApp},
          {QStringLiteral("destinationId"), play->destination.destinationId}},
         play->phoneDictationId);
    if (play->websocket) {
        // Tells the computer which router key to observe this dictation under.
        push(*play, QStringLiteral("dictation"), QStringLiteral("observer-key"),
             {{QStringLiteral("tObserverKey"), play->observerKey}}, play->phoneDictationId);
    }
    // Started after the key-down events, so the follow limit counts from key-down.
    play->elapsed.start();
    // Checked on the stand-in's thread until the computer has followed the words, then the key goes up.
    auto* timer = new QTimer(&m_standIn);
    // The timer's handler holds self and play until the timer is deleted; a chained play starts
    // only after this one's key-up was pushed.
    QObject::connect(timer, &QTimer::timeout, timer, [self, play, timer] {
        if (self->advance(*play)) {
            timer->stop();
            timer->deleteLater();
            if (play->next) {
                self->startPlay(self, play->next);
            }
        }
    });
    timer->start(kCheckMs);
}

int PhoneControl::checksMade() const
{
    QMutexLocker lock(&m_mutex);
    return m_checks;
}

// Every check is counted, finished or not; checksMade reads the count.
bool PhoneControl::advance(Play& play)
{
    const bool over = release(play);
    QMutexLocker lock(&m_mutex);
    ++m_checks;
    return over;
}

bool PhoneControl::release(Play& play)
{
    // The key goes up when the texts were followed or the limit has passed; with followLimitMs 0
    // the first check, after 50 ms, releases it either way.
    if (!followed(play) && play.elapsed.elapsed() < play.followLimitMs) {
        return false;
    }
    push(play, QStringLiteral("dictation"), QStringLiteral("key-released"), {}, play.phoneDictationId);
    if (!play.websocket) {
        // The audio is complete for the dictation the computer made of the phone's audio.
        QString id = play.phoneDictationId;
        for (const PhoneRoutes::HttpDictation& dictation : m_phone->dictations()) {
            if (StandInRequest::formValue(dictation.form, QStringLiteral("audio-url")).endsWith(play.audioUrl)) {
                // The last matching dictation wins; with no match the phone's own id is used.
                id = dictation.id;
            }
        }
        push(play, QStringLiteral("dictation"), QStringLiteral("audio-complete"), {}, id);
    }
    return true;
}

std::shared_ptr<PhoneControl::Play> PhoneControl::makePlay(const PhoneRoutes::Destination& destination,
                                                           const QString& text, const QString& fault, int finalDelayMs)
{
    auto play = std::make_shared<Play>();
    play->destination = destination;
    // The computer said how it follows a phone dictation when it registered.
    play->websocket = destination.features.contains(QLatin1String("preferredCommProtocol:websocket"));
    play->text = text;
    play->partials = growingPartials(text);
    int stepDelayMs = 0;
    {
        QMutexLocker lock(&m_mutex);
        // Ids come from one serial per play, so each play's audio URL, observer key and dictation
        // id are its own within this control.
        const int serial = ++m_plays;
        play->followLimitMs = m_followLimitMs;
        stepDelayMs = m_stepDelayMs;
        play->audioUrl = QStringLiteral("/SCDictation/rest/zEdu/audio/phone-%1").arg(serial);
        play->observerKey = QStringLiteral("phone-observer-%1").arg(serial);
        play->phoneDictationId = QStringLiteral("phone-dictation-%1").arg(serial);
    }
    if (play->websocket) {
        ObserverScript script;
        script.partials = play->partials;
        script.finalText = text;
        script.stepDelayMs = stepDelayMs;
        // The key goes up once the partial texts were followed; the final text comes this much later.
        script.endingDelayMs = finalDelayMs;
        // A computer that types Direct Text asked for the stable text when it registered: each text is then the
        // piece that became stable since the one before, typed as it comes, and the final text the last piece.
        if (destination.features.contains(QLatin1String("textMode:STABLETEXT"))) {
            const QStringList pieces = stablePieces(text);
            script.partialKind = QStringLiteral("STABLETEXT");
            script.partials = pieces.mid(0, pieces.size() - 1);
            script.finalText = pieces.last();
        }
        // auth-failed and close act only on the web-socket way and text-error only on HTTP;
        // back-to-back is the route's business.
        if (fault == AuthFailedFault) {
            script.answer = ObserverScript::Answer::AuthFailed;
        } else if (fault == CloseFault) {
            // The partials go out, then the service closes with 1011 instead of the final text.
            script.closeAfterPartials = 1011;
        }
        m_observer->setScript(play->observerKey, script);
    } else {
        PhoneDictationScript script;
        script.partials = play->partials;
        script.finalText = text;
        script.finalDelayMs = finalDelayMs;
        m_phone->setDictationScript(script);
        if (fault == TextErrorFault) {
            // Only the first text poll gets the 500 reply; later polls are answered normally.
            m_standIn.setFault(PhoneRoutes::Text, StandInFault::reply(500, "Internal error").only(1));
        }
    }
    return play;
}

void PhoneControl::installRoutes(const std::shared_ptr<PhoneControl>& self)
{
    // Destinations of the user named in the form, or of every user, in a stable order.
    const auto destinationsOf = [self](const QList<QPair<QString, QString>>& form) {
        const QString user = StandInRequest::formValue(form, QStringLiteral("user"));
        QList<PhoneRoutes::Destination> chosen;
        for (const PhoneRoutes::Destination& destination : self->m_phone->destinations()) {
            if (user.isEmpty() || destination.user == user) {
                chosen.append(destination);
            }
        }
        // Sorted by user, then destination id, so plays start and computers are listed in the same
        // order each time.
        std::sort(chosen.begin(), chosen.end(), [](const auto& a, const auto& b) {
            return std::make_pair(a.user, a.destinationId) < std::make_pair(b.user, b.destinationId);
        });
        return chosen;
    };
    const auto noComputer = [] {
        return StandInReply::text(409, "No computer is registered for phone events. Sign in to Quillmarsh and choose "
                                       "Smartphone in its preferences first.");
    };
    const auto computer = [](const PhoneRoutes::Destination& destination) {
        return QJsonObject{{QStringLiteral("user"), destination.user},
                           {QStringLiteral("destinationId"), destination.destinationId},
                           {QStringLiteral("displayName"), destination.displayName}};
    };
    // Every handler is reached only with the right token; anything else gets 403 before the form
    // is read.
    const auto route = [self](const QString& pattern, const QString& name, auto handler) {
        self->m_standIn.addSimpleRoute("POST", pattern, name, [self, handler](const StandInRequest& request) {
            if (!self->authorised(request)) {
                return StandInReply::text(403, "The control token is missing or wrong.");
            }
            return handler(request);
        });
    };

    route(QStringLiteral("/standin/control/phone/dictation"), PlayDictation, [=](const StandInRequest& request) {
        const auto form = request.formItems();
        const QList<PhoneRoutes::Destination> destinations = destinationsOf(form);
        if (destinations.isEmpty()) {
            return noComputer();
        }
        // simplified collapses runs of whitespace; an empty text falls back to DefaultText.
        QString text = StandInRequest::formValue(form, QStringLiteral("text")).simplified();
        if (text.isEmpty()) {
            text = DefaultText;
        }
        const QString fault = StandInRequest::formValue(form, QStringLiteral("fault"));
        if (!fault.isEmpty() && fault != AuthFailedFault && fault != CloseFault && fault != TextErrorFault &&
            fault != BackToBackFault) {
            return StandInReply::text(400, "Unknown fault: say auth-failed, close, text-error or back-to-back.");
        }
        int finalDelayMs = 0;
        const QString finalDelay = StandInRequest::formValue(form, QStringLiteral("finalDelay"));
        if (!finalDelay.isEmpty()) {
            bool number = false;
            const double seconds = finalDelay.toDouble(&number);
            // Written as a negation so that a value that is not a number, such as NaN, is refused
            // too. "2.5" becomes 2500 ms and is echoed back as 2.5.
            if (!number || !(seconds >= 0.0 && seconds <= MaxFinalDelaySeconds)) {
                return StandInReply::text(400, "The final delay is a number of seconds from 0 to 600.");
            }
            finalDelayMs = static_cast<int>(seconds * 1000.0);
        }
        QJsonArray computers;
        // Each destination gets its own play with its own ids, started at once, in the sorted
        // order.
        for (const PhoneRoutes::Destination& destination : destinations) {
            // Only this dictation's final text is late; a second one played back to back has its own at once.
            const std::shared_ptr<Play> play = self->makePlay(destination, text, fault, finalDelayMs);
            // Over HTTP the stand-in plays one dictation script at a time: back to back is for the web-socket way.
            if (fault == BackToBackFault && play->websocket) {
                // The chained play carries no fault and no final delay.
                play->next = self->makePlay(destination, SecondText, QString());
            }
            self->startPlay(self, play);
            QJsonObject played = computer(destination);
            played.insert(QStringLiteral("way"),
                          play->websocket ? QStringLiteral("web socket") : QStringLiteral("HTTP"));
            computers.append(played);
        }
        return StandInReply::json(200, compact(QJsonObject{{QStringLiteral("text"), text},
                                                           {QStringLiteral("finalDelay"), finalDelayMs / 1000.0},
                                                           {QStringLiteral("computers"), computers}}));
    });

    route(QStringLiteral("/standin/control/phone/command"), SendCommand, [=](const StandInRequest& request) {
        const auto form = request.formItems();
        const QString data = StandInRequest::formValue(form, QStringLiteral("data"));
        // The text is checked before the computers, so a missing one gets 400 even when no
        // computer is registered.
        if (data.isEmpty()) {
            return StandInReply::text(400, "A key command needs its text.");
        }
        const QList<PhoneRoutes::Destination> destinations = destinationsOf(form);
        if (destinations.isEmpty()) {
            return noComputer();
        }
        QJsonArray computers;
        for (const PhoneRoutes::Destination& destination : destinations) {
            QJsonObject event = PhoneRoutes::phoneEvent(destination.user, destination.destinationId,
                                                        QStringLiteral("key-command"), QStringLiteral("key-pressed"));
            // The command text goes in eventData; no script or play is involved, the event is
            // pushed at once.
            event.insert(QStringLiteral("eventData"), data);
            self->m_phone->pushEvent(destination.user, destination.destinationId, event);
            computers.append(computer(destination));
        }
        return StandInReply::json(
            200, compact(QJsonObject{{QStringLiteral("command"), data}, {QStringLiteral("computers"), computers}}));
    });
}
