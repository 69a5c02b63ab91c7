#include "ObserverSocketPlayer.h"

#include <QJsonDocument>
#include <QMutexLocker>
#include <QPointer>
#include <QTimer>
#include <QWebSocket>
#include <algorithm>
#include <functional>

#include "StandInMessages.h"
#include "ZeduStandIn.h"

namespace {

// Every frame this player builds, start answers and texts alike, carries this apiVersion.
const QString kApiVersion = QStringLiteral("1.1");

// The compact form is both what goes on the wire and what Session::sent records, so tests compare
// against frames with no whitespace.
QString compact(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Partials pass the same string as text and substituted text; only the final text may carry a
// different substituted form.
QString textMessage(const QString& kind, const QString& text, const QString& substituted, bool done)
{
    return compact(QJsonObject{
        {QStringLiteral("apiVersion"), kApiVersion},
        {QStringLiteral("method"), QStringLiteral("TEXT")},
        {QStringLiteral("data"), QJsonObject{{QStringLiteral("kind"), kind},
                                             {QStringLiteral("textDone"), done},
                                             {QStringLiteral("text"), text},
                                             {QStringLiteral("substitutedText"), substituted}}},
    });
}

// Without an error the answer holds only apiVersion and method, which tells the client the start
// was accepted; with one, the pair becomes the error's reason and message, e.g. ("AUTH_FAILED",
// "Invalid credentials").
QString startAnswer(const std::optional<std::pair<QString, QString>>& error)
{
    QJsonObject answer{{QStringLiteral("apiVersion"), kApiVersion},
                       {QStringLiteral("method"), QStringLiteral("STARTDICTATION")}};
    if (error) {
        answer.insert(QStringLiteral("error"), QJsonObject{{QStringLiteral("reason"), error->first},
                                                           {QStringLiteral("message"), error->second}});
    }
    return compact(answer);
}

} // namespace

// The handler keeps a copy of the shared pointer, so the player stays alive as long as the handler
// is kept, even if the test drops its own copy.
std::shared_ptr<ObserverSocketPlayer> ObserverSocketPlayer::install(ZeduStandIn& standIn)
{
    std::shared_ptr<ObserverSocketPlayer> player(new ObserverSocketPlayer(standIn));
    standIn.setWebSocketHandler(ZeduStandIn::RouterSocket, [player](const StandInRequest& upgrade, QWebSocket* socket) {
        player->attach(upgrade, socket);
    });
    return player;
}

void ObserverSocketPlayer::setScript(const QString& key, const ObserverScript& script)
{
    QMutexLocker lock(&m_mutex);
    // A later script for the same key replaces the earlier one. Scripts are read when a start
    // message arrives, so a change reaches only start messages that come after it.
    m_scripts.insert(key, script);
}

void ObserverSocketPlayer::setDefaultScript(const ObserverScript& script)
{
    QMutexLocker lock(&m_mutex);
    m_defaultScript = script;
}

QList<ObserverSocketPlayer::Session> ObserverSocketPlayer::sessions() const
{
    QMutexLocker lock(&m_mutex);
    return m_sessions;
}

std::optional<ObserverSocketPlayer::Session> ObserverSocketPlayer::lastSession() const
{
    QMutexLocker lock(&m_mutex);
    if (m_sessions.isEmpty()) {
        return std::nullopt;
    }
    return m_sessions.last();
}

int ObserverSocketPlayer::sessionCount() const
{
    QMutexLocker lock(&m_mutex);
    return static_cast<int>(m_sessions.size());
}

// An index out of range is ignored without a word, so a late signal can never write outside the
// list.
template <typename Change> void ObserverSocketPlayer::update(int index, Change change)
{
    QMutexLocker lock(&m_mutex);
    if (index >= 0 && index < m_sessions.size()) {
        change(m_sessions[index]);
    }
}

// Sessions are only ever appended, so the index taken here keeps pointing at this connection's
// record for both signal handlers.
void ObserverSocketPlayer::attach(const StandInRequest& upgrade, QWebSocket* socket)
{
    int index = 0;
    {
        QMutexLocker lock(&m_mutex);
        Session session;
        // The key is the upgrade's path parameter; it selects the script and names any held
        // ending.
        session.key = upgrade.params.value(QStringLiteral("key"));
        m_sessions.append(session);
        index = static_cast<int>(m_sessions.size()) - 1;
    }
    // The socket is the connection's context, so the handlers run on its thread and go away with
    // it.
    QObject::connect(socket, &QWebSocket::textMessageReceived, socket,
                     [this, index, socket](const QString& text) { onText(index, socket, text); });
    QObject::connect(socket, &QWebSocket::disconnected, socket, [this, index, socket] {
        const int code = static_cast<int>(socket->closeCode());
        update(index, [code](Session& session) {
            session.disconnected = true;
            // 1006 means no close frame came: the connection just ended.
            if (code != QWebSocketProtocol::CloseCodeAbnormalDisconnection) {
                session.closeCode = code;
            }
        });
    });
}

// Only "STARTDICTATION" frames count; any other frame, including text that is not a JSON object
// (it parses to an empty object), is ignored and left out of the record.
void ObserverSocketPlayer::onText(int index, QWebSocket* socket, const QString& text)
{
    const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
    if (message.value(QStringLiteral("method")).toString() != QLatin1String("STARTDICTATION")) {
        return;
    }
    const QJsonObject params = message.value(QStringLiteral("params")).toObject();
    const QString user = params.value(QStringLiteral("id")).toString();
    const QString password = params.value(QStringLiteral("authorization")).toString();
    const std::optional<StandInAccount> account = m_standIn.accounts().find(user);
    // Accepted only for an existing, enabled account whose password matches exactly.
    const bool accepted = account && account->enabled && account->password == password;
    ObserverScript script;
    {
        QMutexLocker lock(&m_mutex);
        // A session record that is not there leaves the frame unanswered.
        if (index >= m_sessions.size()) {
            return;
        }
        Session& session = m_sessions[index];
        session.startMessage = message;
        session.startFrame = text;
        session.credentialsAccepted = accepted;
        script = m_scripts.value(session.key, m_defaultScript);
    }
    // Wrong credentials win over every scripted answer: a Ready script with a bad password still
    // gets "AUTH_FAILED" and plays no texts.
    if (!accepted || script.answer == ObserverScript::Answer::AuthFailed) {
        send(index, socket,
             startAnswer(std::make_pair(QStringLiteral("AUTH_FAILED"), QStringLiteral("Invalid credentials"))));
        return;
    }
    switch (script.answer) {
    case ObserverScript::Answer::Error:
        send(index, socket, startAnswer(std::make_pair(script.errorReason, script.errorMessage)));
        return;
    case ObserverScript::Answer::Never:
        return;
    default:
        break;
    }
    send(index, socket, startAnswer(std::nullopt));
    play(index, socket, script);
}

// Example: partials "hello" and "hello from" with the final text and stepDelayMs 100 go out at
// 100, 200 and 300 ms (plus endingDelayMs on the last).
void ObserverSocketPlayer::play(int index, QWebSocket* socket, const ObserverScript& script)
{
    // Each step is one frame or the ending; they go out in order, stepDelayMs apart.
    QList<std::function<void(QWebSocket*)>> steps;
    for (const QString& partial : script.partials) {
        steps.append([this, index, partial, kind = script.partialKind](QWebSocket* s) {
            send(index, s, textMessage(kind, partial, partial, false));
        });
    }
    // Drop, close and final text are tried in that order and only one becomes the ending; with
    // none of them there is no ending step.
    if (script.dropAfterPartials) {
        steps.append([](QWebSocket* s) {
            // What was sent goes out first; then the connection ends without a close frame.
            s->flush();
            s->abort();
        });
    } else if (script.closeAfterPartials) {
        steps.append([code = *script.closeAfterPartials](QWebSocket* s) {
            s->close(static_cast<QWebSocketProtocol::CloseCode>(code), QStringLiteral("The dictation failed"));
        });
    } else if (script.sendFinalText) {
        steps.append([this, index, script](QWebSocket* s) {
            send(index, s,
                 textMessage(QStringLiteral("HYPOTHESISTEXT"), script.finalText,
                             script.finalSubstitutedText.value_or(script.finalText), true));
        });
    }
    QPointer<QWebSocket> target(socket);
    // True only when an ending step was appended after the partials.
    const bool hasEnding = steps.size() > script.partials.size();
    // A start equal to the count means nothing is held.
    qsizetype heldFrom = steps.size();
    if (script.holdFromPartial) {
        // holdFromPartial beats holdEnding. With two partials and a final text, holdFromPartial 1
        // holds the second partial and the final text, so only "hello" goes out on a timer; a
        // negative value clamps to 0 and holds everything.
        heldFrom = std::clamp<qsizetype>(*script.holdFromPartial, 0, steps.size());
    } else if (script.holdEnding && hasEnding) {
        // holdEnding with no ending step holds nothing.
        heldFrom = steps.size() - 1;
    }
    std::function<void(QWebSocket*)> ending;
    if (heldFrom < steps.size()) {
        // Played together, in their order, when the test lets them go.
        ending = [held = steps.mid(heldFrom)](QWebSocket* s) {
            for (const auto& step : held) {
                // Checked before each held step, so a drop or close among them stops the ones
                // after it.
                if (s->state() == QAbstractSocket::ConnectedState) {
                    step(s);
                }
            }
        };
        steps = steps.mid(0, heldFrom);
    }
    for (int i = 0; i < steps.size(); ++i) {
        // endingDelayMs only delays an ending that is played on a timer, never a held one.
        const bool lastOne = hasEnding && !ending && i == steps.size() - 1;
        const int delay = script.stepDelayMs * (i + 1) + (lastOne ? script.endingDelayMs : 0);
        QTimer::singleShot(delay, socket, [target, step = steps.at(i)] {
            if (target && target->state() == QAbstractSocket::ConnectedState) {
                step(target);
            }
        });
    }
    if (ending) {
        // Held only once the texts before it are out, so that the test's release keeps the order.
        const QString key = sessions().value(index).key;
        // Parked at the same delay as the last unheld text. A later session with the same key
        // replaces an ending still parked under it.
        QTimer::singleShot(script.stepDelayMs * static_cast<int>(steps.size()), socket,
                           [this, target, key, ending = std::move(ending)] {
                               QMutexLocker lock(&m_mutex);
                               m_heldEndings.insert(key, {target, ending});
                           });
    }
}

// True only after the parking timer has fired and until endSession takes the ending.
bool ObserverSocketPlayer::isEndingHeld(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    return m_heldEndings.contains(key);
}

bool ObserverSocketPlayer::endSession(const QString& key)
{
    HeldEnding held;
    {
        QMutexLocker lock(&m_mutex);
        if (!m_heldEndings.contains(key)) {
            return false;
        }
        // Taken out under the lock, so each held ending plays at most once, even when endSession
        // is called twice.
        held = m_heldEndings.take(key);
    }
    if (!held.socket) {
        // A socket already gone drops the ending and reports false.
        return false;
    }
    // Played on the socket's own thread.
    QMetaObject::invokeMethod(
        held.socket.data(),
        [socket = held.socket, step = std::move(held.step)] {
            if (socket && socket->state() == QAbstractSocket::ConnectedState) {
                step(socket);
            }
        },
        Qt::QueuedConnection);
    // True once queued, before the steps have run; the test still has to wait for the frames.
    return true;
}

void ObserverSocketPlayer::send(int index, QWebSocket* socket, const QString& text)
{
    update(index, [&](Session& session) { session.sent.append(text); });
    m_standIn.sendText(socket, text);
}
