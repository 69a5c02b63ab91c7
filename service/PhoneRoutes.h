#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "StandInResponder.h"

class ZeduStandIn;
struct StandInRequest;

// How the stand-in plays a phone dictation that a client follows over HTTP: what each text poll answers, and
// when the dictation is done.
struct PhoneDictationScript
{
    // One per text poll, in order, each with the done header "false".
    QStringList partials{QStringLiteral("hello"), QStringLiteral("hello from")};
    QString finalText = QStringLiteral("hello from the phone");
    // Defaults to finalText.
    std::optional<QString> substitutedText;
    // The dictation is done only once the client has sent audio done (and the partials are used up).
    bool waitForAudioDone = true;
    // The name the done header goes out under.
    QByteArray doneHeader = "x-zedu-done";
    // The dictation is done only this long after it could have been (its audio done, its partials used up): a
    // final text that comes late.
    int finalDelayMs = 0;
};

// The phone-microphone routes of the stand-in, under "/SCDictation": each account's event destinations and their
// event queues (a poll is held open while nothing is queued, then answered 204), and the phone dictation followed
// over HTTP (factory page, text polls with the done header, audio done, observer deregistration). Every route
// checks HTTP Basic credentials (401 when they are wrong) and obeys the stand-in's faults by its route name.
// Tests push phone events with pushEvent(). Thread-safe: use it from the test's thread while the stand-in runs on
// its own.
class PhoneRoutes
{
public:
    // Route names, for requests(), lastRequest() and setFault().
    static const QString Register;           // POST   /SCDictation/rest/zEdu/events/registration
    static const QString Deregister;         // DELETE /SCDictation/rest/zEdu/events/registration/{id}
    static const QString NextEvent;          // POST   /SCDictation/rest/zEdu/events/destination/{id}/next
    static const QString DeleteEvents;       // DELETE /SCDictation/rest/zedu/events/destination/{id}
    static const QString Factory;            // POST   /SCDictation/rest/zedu/factory/dictations
    static const QString AudioDone;          // POST   /SCDictation/rest/zEdu/dictations/{id}/audio/done
    static const QString Text;               // GET    /SCDictation/rest/zEdu/dictations/{id}/text
    static const QString SubstitutedText;    // GET    /SCDictation/rest/zEdu/dictations/{id}/substitutedText
    static const QString ObserverDeregister; // POST   /SCDictation/rest/zEdu/observers/{id}/{observer}/deregister

    struct Destination
    {
        QString user;
        QString destinationId;
        QString displayName;
        QString features;
    };

    struct HttpDictation
    {
        QString id;
        QString user;
        // The factory form as the client sent it.
        QList<QPair<QString, QString>> form;
        bool audioDone = false;
        int textPolls = 0;
        // When it could first have been done (milliseconds since 1970; 0 not yet), for the script's final delay.
        qint64 readyAtMs = 0;
        bool done = false;
        bool observerDeregistered = false;
    };

    // Serves the phone routes from now on. Keep the returned object to push events and read records.
    static std::shared_ptr<PhoneRoutes> install(ZeduStandIn& standIn);

    // How long a poll with nothing queued is held open before 204 (0: answered at once).
    void setPollHoldMs(int ms);
    void setDictationScript(const PhoneDictationScript& script);

    QList<Destination> destinations() const;
    bool isRegistered(const QString& user, const QString& destinationId) const;
    // Registers a destination as the registration route would (for tests that start from a registered state).
    void addDestination(const Destination& destination);
    int queuedCount(const QString& user, const QString& destinationId) const;
    // Polls held open now, waiting for an event.
    int heldPollCount() const;
    // Queues an event for a registered destination of the account; a poll held open for it is answered at once.
    // False when the destination is not registered.
    bool pushEvent(const QString& user, const QString& destinationId, const QJsonObject& event);
    QList<HttpDictation> dictations() const;

    // A complete event record as the service queues it; `statistics` become its "statsAsProperties".
    static QJsonObject phoneEvent(const QString& user, const QString& destinationId, const QString& eventClass,
                                  const QString& event, const QJsonObject& statistics = {},
                                  const QString& id = QStringLiteral("event-1"));

private:
    explicit PhoneRoutes(ZeduStandIn& standIn) : m_standIn(standIn) {}
    struct Waiting
    {
        QString key;
        StandInResponder responder;
        quint64 serial = 0;
    };

    void installRoutes(const std::shared_ptr<PhoneRoutes>& self);
    void onNextEvent(const StandInRequest& request, const StandInResponder& responder, const QString& user);
    // Answers a held poll of the destination with its next event (stand-in thread).
    void serveWaiting(const QString& key);
    void expireWaiting(quint64 serial);
    static QString keyOf(const QString& user, const QString& destinationId);

    ZeduStandIn& m_standIn;
    mutable QMutex m_mutex; // guards everything below
    int m_pollHoldMs = 0;
    PhoneDictationScript m_script;
    QHash<QString, Destination> m_destinations;
    QHash<QString, QList<QJsonObject>> m_queues;
    QList<Waiting> m_waiting;
    quint64 m_nextSerial = 1;
    QList<HttpDictation> m_dictations;
};
