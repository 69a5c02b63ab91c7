#include "PhoneRoutes.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QPointer>
#include <QTimer>

#include "AccountRoutes.h"
#include "StandInMessages.h"
#include "ZeduStandIn.h"

// The names the routes are added under, one for each route in installRoutes.
const QString PhoneRoutes::Register = QStringLiteral("phone.register");
const QString PhoneRoutes::Deregister = QStringLiteral("phone.deregister");
const QString PhoneRoutes::NextEvent = QStringLiteral("phone.nextEvent");
const QString PhoneRoutes::DeleteEvents = QStringLiteral("phone.deleteEvents");
const QString PhoneRoutes::Factory = QStringLiteral("phone.factory");
const QString PhoneRoutes::AudioDone = QStringLiteral("phone.audioDone");
const QString PhoneRoutes::Text = QStringLiteral("phone.text");
const QString PhoneRoutes::SubstitutedText = QStringLiteral("phone.substitutedText");
const QString PhoneRoutes::ObserverDeregister = QStringLiteral("phone.observerDeregister");

namespace {

QByteArray compact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// A failed authentication is answered with the same text as AccountRoutes::InvalidCredentials.
StandInReply unauthorized()
{
    return StandInReply::text(401, AccountRoutes::InvalidCredentials);
}

// For example notFound("Destination") gives 404 with the body "Destination not found".
StandInReply notFound(const QByteArray& what)
{
    return StandInReply::text(404, what + " not found");
}

// The Host header comes from the client, so escaping keeps it from breaking the factory page's
// markup.
QByteArray htmlEscaped(const QString& text)
{
    return text.toHtmlEscaped().toUtf8();
}

// Whether a dictation that could be done now may be: a script with a final delay keeps it going that long first.
bool finalTextDue(PhoneRoutes::HttpDictation& dictation, const PhoneDictationScript& script)
{
    // Without a final delay the final text is due as soon as it could be sent.
    if (script.finalDelayMs <= 0) {
        return true;
    }
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // readyAtMs 0 means "not ready yet". The first poll that finds the dictation otherwise
    // finished stamps the time, and the delay counts from there. With finalDelayMs 3000 and the
    // stamp at t=10000, a poll at 12000 is not yet due, while one at 13000 is.
    if (dictation.readyAtMs == 0) {
        dictation.readyAtMs = now;
    }
    return now - dictation.readyAtMs >= script.finalDelayMs;
}

} // namespace

std::shared_ptr<PhoneRoutes> PhoneRoutes::install(ZeduStandIn& standIn)
{
    // The routes get their own shared pointer, so every route handler holds the object.
    std::shared_ptr<PhoneRoutes> routes(new PhoneRoutes(standIn));
    routes->installRoutes(routes);
    return routes;
}

QString PhoneRoutes::keyOf(const QString& user, const QString& destinationId)
{
    // For example user "u1" and destination "pc" give "u1\npc". This key indexes m_destinations
    // and m_queues and tags held polls.
    return user + QLatin1Char('\n') + destinationId;
}

void PhoneRoutes::setPollHoldMs(int ms)
{
    QMutexLocker lock(&m_mutex);
    // Applies to polls that arrive later; polls already held keep the timer they were given.
    m_pollHoldMs = ms;
}

void PhoneRoutes::setDictationScript(const PhoneDictationScript& script)
{
    QMutexLocker lock(&m_mutex);
    // The script is read again on every text request, so a change also affects dictations already
    // under way.
    m_script = script;
}

QList<PhoneRoutes::Destination> PhoneRoutes::destinations() const
{
    QMutexLocker lock(&m_mutex);
    return m_destinations.values();
}

bool PhoneRoutes::isRegistered(const QString& user, const QString& destinationId) const
{
    QMutexLocker lock(&m_mutex);
    return m_destinations.contains(keyOf(user, destinationId));
}

void PhoneRoutes::addDestination(const Destination& destination)
{
    QMutexLocker lock(&m_mutex);
    // Registering the same account and id again replaces the destination but keeps its queue.
    m_destinations.insert(keyOf(destination.user, destination.destinationId), destination);
}

int PhoneRoutes::queuedCount(const QString& user, const QString& destinationId) const
{
    QMutexLocker lock(&m_mutex);
    // value() gives an empty list for an unknown key without adding it, so this reads 0.
    return static_cast<int>(m_queues.value(keyOf(user, destinationId)).size());
}

int PhoneRoutes::heldPollCount() const
{
    QMutexLocker lock(&m_mutex);
    return static_cast<int>(m_waiting.size());
}

QList<PhoneRoutes::HttpDictation> PhoneRoutes::dictations() const
{
    QMutexLocker lock(&m_mutex);
    return m_dictations;
}

bool PhoneRoutes::pushEvent(const QString& user, const QString& destinationId, const QJsonObject& event)
{
    const QString key = keyOf(user, destinationId);
    {
        QMutexLocker lock(&m_mutex);
        // Events for a destination that is not registered are dropped, and false tells the caller.
        if (!m_destinations.contains(key)) {
            return false;
        }
        m_queues[key].append(event);
    }
    // Held polls are answered on the stand-in's own thread.
    QPointer<ZeduStandIn> standIn(&m_standIn);
    QMetaObject::invokeMethod(
        &m_standIn,
        [this, standIn, key] {
            if (standIn) {
                serveWaiting(key);
            }
        },
        Qt::QueuedConnection);
    return true;
}

QJsonObject PhoneRoutes::phoneEvent(const QString& user, const QString& destinationId, const QString& eventClass,
                                    const QString& event, const QJsonObject& statistics, const QString& id)
{
    // "profile" repeats the user. The statistics go out twice, as compact JSON text and as an
    // object, and "queuedTime" is milliseconds since the epoch.
    return QJsonObject{
        {QStringLiteral("destinationId"), destinationId},
        {QStringLiteral("user"), user},
        {QStringLiteral("eventClass"), eventClass},
        {QStringLiteral("event"), event},
        {QStringLiteral("id"), id},
        {QStringLiteral("profile"), user},
        {QStringLiteral("statsString"), QString::fromUtf8(compact(statistics))},
        {QStringLiteral("queuedTime"), static_cast<double>(QDateTime::currentMSecsSinceEpoch())},
        {QStringLiteral("statsAsProperties"), statistics},
    };
}

void PhoneRoutes::serveWaiting(const QString& key)
{
    // Each turn pairs the key's first held poll, which is the oldest one, with the oldest queued
    // event. It stops as soon as either side is empty, so several events can serve several held
    // polls in one call.
    while (true) {
        Waiting waiting;
        QJsonObject event;
        {
            QMutexLocker lock(&m_mutex);
            QList<QJsonObject>& queue = m_queues[key];
            auto it = std::find_if(m_waiting.begin(), m_waiting.end(), [&](const Waiting& w) { return w.key == key; });
            if (queue.isEmpty() || it == m_waiting.end()) {
                return;
            }
            waiting = *it;
            m_waiting.erase(it);
            // A poll whose connection has closed is dropped without taking an event, and the loop
            // tries the next held poll.
            if (!waiting.responder.isOpen()) {
                // The client gave up on this poll; the event stays for the next one.
                continue;
            }
            event = queue.takeFirst();
        }
        waiting.responder.send(StandInReply::json(200, compact(event)));
    }
}

// The serial identifies one hold. When serveWaiting has already answered it, nothing is found and
// the timer does nothing.
void PhoneRoutes::expireWaiting(quint64 serial)
{
    StandInResponder responder;
    {
        QMutexLocker lock(&m_mutex);
        auto it =
            std::find_if(m_waiting.begin(), m_waiting.end(), [serial](const Waiting& w) { return w.serial == serial; });
        if (it == m_waiting.end()) {
            return;
        }
        responder = it->responder;
        m_waiting.erase(it);
    }
    responder.send(StandInReply::empty(204));
}

// In order: an unknown destination gets 404, and a queued event is answered at once. Otherwise the
// poll is held for m_pollHoldMs, or answered 204 right away when the hold is 0 or less.
void PhoneRoutes::onNextEvent(const StandInRequest& request, const StandInResponder& responder, const QString& user)
{
    const QString key = keyOf(user, request.params.value(QStringLiteral("id")));
    int hold = 0;
    quint64 serial = 0;
    {
        QMutexLocker lock(&m_mutex);
        if (!m_destinations.contains(key)) {
            lock.unlock();
            responder.send(notFound("Destination"));
            return;
        }
        QList<QJsonObject>& queue = m_queues[key];
        if (!queue.isEmpty()) {
            const QJsonObject event = queue.takeFirst();
            lock.unlock();
            responder.send(StandInReply::json(200, compact(event)));
            return;
        }
        hold = m_pollHoldMs;
        if (hold > 0) {
            // Serials only count up, so a late timer can never match a newer poll.
            serial = m_nextSerial++;
            m_waiting.append({key, responder, serial});
        }
    }
    if (hold <= 0) {
        responder.send(StandInReply::empty(204));
        return;
    }
    // A long poll: held until an event comes or the time is up.
    QTimer::singleShot(hold, &m_standIn, [this, serial] { expireWaiting(serial); });
}

void PhoneRoutes::installRoutes(const std::shared_ptr<PhoneRoutes>& self)
{
    // The routes keep the object alive for as long as the stand-in serves them.
    ZeduStandIn& standIn = m_standIn;
    AccountStore* accounts = &standIn.accounts();
    // Gives the account's user name, or none when the header does not authenticate.
    const auto authenticated = [accounts](const StandInRequest& request) -> std::optional<QString> {
        const auto account = accounts->authenticate(request.header("Authorization"));
        return account ? std::optional<QString>(account->user) : std::nullopt;
    };
    // Each route handler keeps a copy of `self`, and the handlers receive it as a raw pointer.
    // standIn is captured by reference and used only while installRoutes runs.
    const auto route = [self, &standIn, authenticated](const QByteArray& method, const QString& pattern,
                                                       const QString& name, auto handler) {
        standIn.addRoute(method, pattern, name,
                         [self, authenticated, handler](const StandInRequest& request, StandInResponder responder) {
                             const std::optional<QString> user = authenticated(request);
                             if (!user) {
                                 responder.send(unauthorized());
                                 return;
                             }
                             handler(self.get(), request, responder, *user);
                         });
    };

    // destinationId is required, while displayName and features may be empty. The answer echoes
    // the registration, with lastRequestedMinute as whole minutes since the epoch.
    route("POST", QStringLiteral("/SCDictation/rest/zEdu/events/registration"), Register,
          [](PhoneRoutes* self, const StandInRequest& request, const StandInResponder& responder, const QString& user) {
              const auto form = request.formItems();
              Destination destination{user, StandInRequest::formValue(form, QStringLiteral("destinationId")),
                                      StandInRequest::formValue(form, QStringLiteral("displayName")),
                                      StandInRequest::formValue(form, QStringLiteral("features"))};
              if (destination.destinationId.isEmpty()) {
                  responder.send(StandInReply::text(400, "destinationId missing"));
                  return;
              }
              self->addDestination(destination);
              responder.send(StandInReply::json(
                  200, compact(QJsonObject{
                           {QStringLiteral("userSuppliedId"), destination.destinationId},
                           {QStringLiteral("destinationType"), QStringLiteral("microphone")},
                           {QStringLiteral("displayName"), destination.displayName},
                           {QStringLiteral("user"), user},
                           {QStringLiteral("features"), destination.features},
                           {QStringLiteral("lastRequestedMinute"), QDateTime::currentSecsSinceEpoch() / 60},
                       })));
          });

    // Drops the destination together with its queued events. Polls held for it are left to their
    // timers.
    route("DELETE", QStringLiteral("/SCDictation/rest/zEdu/events/registration/{id}"), Deregister,
          [](PhoneRoutes* self, const StandInRequest& request, const StandInResponder& responder, const QString& user) {
              const QString id = request.params.value(QStringLiteral("id"));
              bool removed = false;
              {
                  QMutexLocker lock(&self->m_mutex);
                  removed = self->m_destinations.remove(keyOf(user, id)) > 0;
                  self->m_queues.remove(keyOf(user, id));
              }
              responder.send(removed ? StandInReply::empty(204) : notFound("Destination"));
          });

    route("POST", QStringLiteral("/SCDictation/rest/zEdu/events/destination/{id}/next"), NextEvent,
          [](PhoneRoutes* self, const StandInRequest& request, const StandInResponder& responder, const QString& user) {
              self->onNextEvent(request, responder, user);
          });

    // Clears the destination's queued events but keeps its registration. The answer is 404 when
    // the destination is not registered.
    route("DELETE", QStringLiteral("/SCDictation/rest/zedu/events/destination/{id}"), DeleteEvents,
          [](PhoneRoutes* self, const StandInRequest& request, const StandInResponder& responder, const QString& user) {
              const QString key = keyOf(user, request.params.value(QStringLiteral("id")));
              bool known = false;
              {
                  QMutexLocker lock(&self->m_mutex);
                  known = self->m_destinations.contains(key);
                  self->m_queues.remove(key);
              }
              responder.send(known ? StandInReply::empty(204) : notFound("Destination"));
          });

    // Ids count up with the list's size, so the third dictation created is "dictation-3". The form
    // is stored as posted.
    route("POST", QStringLiteral("/SCDictation/rest/zedu/factory/dictations"), Factory,
          [](PhoneRoutes* self, const StandInRequest& request, const StandInResponder& responder, const QString& user) {
              HttpDictation dictation;
              dictation.user = user;
              dictation.form = request.formItems();
              {
                  QMutexLocker lock(&self->m_mutex);
                  dictation.id = QStringLiteral("dictation-%1").arg(self->m_dictations.size() + 1);
                  self->m_dictations.append(dictation);
              }
              // Links on the host the client asked for, as the service writes them: absolute https addresses.
              const QString base = QStringLiteral("https://") + QString::fromUtf8(request.header("Host")) +
                                   QStringLiteral("/SCDictation/rest/zEdu/");
              const QByteArray page = "<!DOCTYPE html>\n<html><head><title>Dictation created</title></head><body>\n"
                                      "<p>Dictation: <a href=\"" +
                                      htmlEscaped(base + QStringLiteral("dictations/") + dictation.id) + "\">" +
                                      htmlEscaped(dictation.id) + "</a></p>\n<p>Queued jobs: <a href=\"" +
                                      htmlEscaped(base + QStringLiteral("queuedJobs")) +
                                      "\">queued jobs</a></p>\n</body></html>\n";
              // 201 with an HTML page that links the new dictation and the queued jobs.
              responder.send({201, {{"Content-Type", "text/html; charset=utf-8"}}, page});
          });

    // Finds the account's dictation of the request and lets `change` look at it and answer.
    const auto dictationRoute = [route](const QByteArray& method, const QString& pattern, const QString& name,
                                        auto change) {
        route(method, pattern, name,
              [change](PhoneRoutes* self, const StandInRequest& request, const StandInResponder& responder,
                       const QString& user) {
                  const QString id = request.params.value(QStringLiteral("id"));
                  StandInReply reply = notFound("Dictation");
                  {
                      QMutexLocker lock(&self->m_mutex);
                      for (HttpDictation& dictation : self->m_dictations) {
                          if (dictation.id == id && dictation.user == user) {
                              reply = change(dictation, self->m_script, request);
                              break;
                          }
                      }
                  }
                  responder.send(reply);
              });
    };

    dictationRoute("POST", QStringLiteral("/SCDictation/rest/zEdu/dictations/{id}/audio/done"), AudioDone,
                   [](HttpDictation& dictation, const PhoneDictationScript&, const StandInRequest&) {
                       // Marks the audio complete, which lets a script that waits for it move on
                       // to the final text.
                       dictation.audioDone = true;
                       return StandInReply::json(200, compact(QJsonObject{{QStringLiteral("dictationId"), dictation.id},
                                                                          {QStringLiteral("audioDone"), true}}));
                   });

    dictationRoute("GET", QStringLiteral("/SCDictation/rest/zEdu/dictations/{id}/text"), Text,
                   [](HttpDictation& dictation, const PhoneDictationScript& script, const StandInRequest&) {
                       // Each GET moves one step through the script. With partials "a" and "a b",
                       // the 1st poll gets "a" and the 2nd "a b". Later polls repeat "a b" while
                       // the audio is awaited or the final delay runs, and then get the final text
                       // with done true, which every poll after that repeats.
                       const int poll = dictation.textPolls++;
                       QString text;
                       if (poll < script.partials.size()) {
                           text = script.partials.at(poll);
                       } else if (script.waitForAudioDone && !dictation.audioDone) {
                           text = script.partials.isEmpty() ? QString() : script.partials.last();
                       } else if (!finalTextDue(dictation, script)) {
                           text = script.partials.isEmpty() ? QString() : script.partials.last();
                       } else {
                           dictation.done = true;
                           text = script.finalText;
                       }
                       StandInReply reply = StandInReply::text(200, text.toUtf8());
                       // The done flag goes in the header the script names, as "true" or "false".
                       reply.headers.append({script.doneHeader, dictation.done ? "true" : "false"});
                       return reply;
                   });

    dictationRoute("GET", QStringLiteral("/SCDictation/rest/zEdu/dictations/{id}/substitutedText"), SubstitutedText,
                   [](HttpDictation& dictation, const PhoneDictationScript& script, const StandInRequest&) {
                       // The body stays empty until the text route has marked the dictation done.
                       // After that it is the substituted text, or the final text when the script
                       // has none.
                       StandInReply reply = StandInReply::text(
                           200,
                           dictation.done ? script.substitutedText.value_or(script.finalText).toUtf8() : QByteArray());
                       reply.headers.append({script.doneHeader, dictation.done ? "true" : "false"});
                       return reply;
                   });

    // Only {id} picks the dictation; the {observer} part of the path is not read.
    dictationRoute(
        "POST", QStringLiteral("/SCDictation/rest/zEdu/observers/{id}/{observer}/deregister"), ObserverDeregister,
        [](HttpDictation& dictation, const PhoneDictationScript&, const StandInRequest&) {
            dictation.observerDeregistered = true;
            return StandInReply::json(200, compact(QJsonObject{{QStringLiteral("dictationId"), dictation.id}}));
        });
}
