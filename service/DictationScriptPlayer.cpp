#include "DictationScriptPlayer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QTimer>
#include <QWebSocket>

#include "StandInMessages.h"
#include "ZeduStandIn.h"

// Per-connection playback state. nextEvent indexes the script's events, answered gates event
// playback, and waitingForAnswer marks a connection held until answer() is called. socket turns
// null once the socket is destroyed.
struct DictationScriptPlayer::Live
{
    DictationScript script;
    QPointer<QWebSocket> socket;
    int nextEvent = 0;
    bool waitingForAnswer = false;
    bool answered = false;
};

namespace {
const QString kApiVersion = QStringLiteral("1.1");

QString compact(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// A TEXT message: its kind and text, textDone telling whether the text is final, an empty markers
// array and one alternate.
QString textMessage(const QString& id, const QString& kind, const QString& text, const QString& substituted, bool done)
{
    return compact(QJsonObject{
        {QStringLiteral("apiVersion"), kApiVersion},
        {QStringLiteral("method"), QStringLiteral("TEXT")},
        {QStringLiteral("id"), id},
        {QStringLiteral("data"), QJsonObject{{QStringLiteral("kind"), kind},
                                             {QStringLiteral("textDone"), done},
                                             {QStringLiteral("text"), text},
                                             {QStringLiteral("substitutedText"), substituted},
                                             {QStringLiteral("markers"), QJsonArray()},
                                             {QStringLiteral("maxAlternates"), 1}}},
    });
}
} // namespace

std::shared_ptr<DictationScriptPlayer> DictationScriptPlayer::install(ZeduStandIn& standIn)
{
    std::shared_ptr<DictationScriptPlayer> player(new DictationScriptPlayer(standIn));
    standIn.setWebSocketHandler(
        ZeduStandIn::DictationSocket,
        [player](const StandInRequest& upgrade, QWebSocket* socket) { player->attach(upgrade, socket); });
    return player;
}

// Scripts are read when a STARTDICTATION arrives, so a change applies to later starts, not to
// sessions already playing.
void DictationScriptPlayer::setScript(const QString& user, const DictationScript& script)
{
    QMutexLocker lock(&m_mutex);
    m_scripts.insert(user, script);
}

void DictationScriptPlayer::setDefaultScript(const DictationScript& script)
{
    QMutexLocker lock(&m_mutex);
    m_defaultScript = script;
}

// A user without a script of their own gets the default.
DictationScript DictationScriptPlayer::scriptFor(const QString& user) const
{
    QMutexLocker lock(&m_mutex);
    return m_scripts.value(user, m_defaultScript);
}

QList<DictationScriptPlayer::Session> DictationScriptPlayer::sessions() const
{
    QMutexLocker lock(&m_mutex);
    return m_sessions;
}

std::optional<DictationScriptPlayer::Session> DictationScriptPlayer::lastSession() const
{
    QMutexLocker lock(&m_mutex);
    if (m_sessions.isEmpty()) {
        return std::nullopt;
    }
    return m_sessions.last();
}

int DictationScriptPlayer::sessionCount() const
{
    QMutexLocker lock(&m_mutex);
    return static_cast<int>(m_sessions.size());
}

// Session indices start again at zero afterwards, since each new session's index is its position
// in m_sessions.
void DictationScriptPlayer::clear()
{
    QMutexLocker lock(&m_mutex);
    m_sessions.clear();
    m_live.clear();
}

// Holds the mutex while change runs and skips an index that no longer exists, as after clear();
// change must not take the mutex itself.
template <typename Change> void DictationScriptPlayer::update(int index, Change change)
{
    QMutexLocker lock(&m_mutex);
    if (index >= 0 && index < m_sessions.size()) {
        change(m_sessions[index]);
    }
}

// Flags are cleared while the mutex is held, so a second call does not answer the same connection
// twice. Each send is queued to its socket's own thread, and the pointer is checked again there,
// because the socket may have gone in between.
void DictationScriptPlayer::answer()
{
    QList<std::pair<int, QPointer<QWebSocket>>> waiting;
    {
        QMutexLocker lock(&m_mutex);
        for (auto it = m_live.cbegin(); it != m_live.cend(); ++it) {
            if (it.value()->waitingForAnswer && it.value()->socket) {
                it.value()->waitingForAnswer = false;
                waiting.append({it.key(), it.value()->socket});
            }
        }
    }
    for (const auto& [index, socket] : waiting) {
        QMetaObject::invokeMethod(
            socket,
            [this, index = index, socket = socket] {
                if (socket) {
                    sendAnswer(index, socket, false);
                }
            },
            Qt::QueuedConnection);
    }
}

// Each connection's index is its position in m_sessions and also keys its Live state. Every
// handler is connected with the socket as context, so it runs in the socket's thread and stops
// once the socket is destroyed.
void DictationScriptPlayer::attach(const StandInRequest& upgrade, QWebSocket* socket)
{
    int index = 0;
    {
        QMutexLocker lock(&m_mutex);
        Session session;
        session.topic = upgrade.params.value(QStringLiteral("topic"));
        m_sessions.append(session);
        index = static_cast<int>(m_sessions.size()) - 1;
        auto live = std::make_shared<Live>();
        live->socket = socket;
        m_live.insert(index, live);
    }
    QObject::connect(socket, &QWebSocket::textMessageReceived, socket,
                     [this, index, socket](const QString& text) { onText(index, socket, text); });
    QObject::connect(socket, &QWebSocket::binaryMessageReceived, socket,
                     [this, index, socket](const QByteArray& data) { onBinary(index, socket, data); });
    QObject::connect(socket, &QWebSocket::disconnected, socket, [this, index, socket] {
        // For an abnormal end the session's closeCode is left as it was, so it holds only codes
        // that a close frame carried.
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

void DictationScriptPlayer::onText(int index, QWebSocket* socket, const QString& text)
{
    // Text that is not a JSON object yields an empty object and an empty method; it is logged in
    // the timeline as "text" and otherwise ignored.
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    const QJsonObject message = document.object();
    const QString method = message.value(QStringLiteral("method")).toString();
    update(index,
           [&](Session& session) { session.timeline.append(method.isEmpty() ? QStringLiteral("text") : method); });

    if (method == QLatin1String("STARTDICTATION")) {
        const QJsonObject params = message.value(QStringLiteral("params")).toObject();
        const QString user = params.value(QStringLiteral("id")).toString();
        const QString password = params.value(QStringLiteral("authorization")).toString();
        // The credentials are the params' id and authorization fields; a disabled account is
        // refused even with the right password.
        const std::optional<StandInAccount> account = m_standIn.accounts().find(user);
        const bool accepted = account && account->enabled && account->password == password;
        // The script is fetched before the mutex is taken, because scriptFor takes the mutex too.
        const DictationScript script = scriptFor(user);
        std::shared_ptr<Live> live;
        {
            QMutexLocker lock(&m_mutex);
            live = m_live.value(index);
            if (!live || index >= m_sessions.size()) {
                return;
            }
            live->script = script;
            Session& session = m_sessions[index];
            session.user = user;
            session.startMessage = message;
            session.credentialsAccepted = accepted;
        }
        // A refusal goes out at once, whatever the script's timing, and leaves live->answered
        // false, so no scripted event ever plays.
        if (!accepted || script.answer == DictationScript::Answer::AuthFailed) {
            sendAnswer(index, socket, true);
            return;
        }
        // Ready answers after answerDelayMs, and OnRequest waits for answer(). Any other answer
        // kind sends nothing, so the client is never answered.
        switch (script.answer) {
        case DictationScript::Answer::Ready:
            QTimer::singleShot(script.answerDelayMs, socket,
                               [this, index, socket] { sendAnswer(index, socket, false); });
            break;
        case DictationScript::Answer::OnRequest: {
            QMutexLocker lock(&m_mutex);
            live->waitingForAnswer = true;
            break;
        }
        default:
            break;
        }
        return;
    }
    if (method == QLatin1String("AUDIODONE")) {
        // Marked before onAudioDone, so any audio arriving later is flagged in onBinary.
        update(index, [](Session& session) { session.audioDone = true; });
        onAudioDone(index, socket);
    }
}

void DictationScriptPlayer::onBinary(int index, QWebSocket* socket, const QByteArray& data)
{
    // Events wait on the byte count, so each frame may make more of them due.
    update(index, [&](Session& session) {
        session.timeline.append(QStringLiteral("audio %1").arg(data.size()));
        session.audioFrames.append(data);
        session.audioBytes += data.size();
        if (session.audioDone) {
            session.audioAfterAudioDone = true;
        }
    });
    runDueEvents(index, socket);
}

void DictationScriptPlayer::sendAnswer(int index, QWebSocket* socket, bool refused)
{
    QJsonObject answer{{QStringLiteral("apiVersion"), kApiVersion},
                       {QStringLiteral("method"), QStringLiteral("STARTDICTATION")}};
    if (refused) {
        answer.insert(QStringLiteral("error"),
                      QJsonObject{{QStringLiteral("reason"), QStringLiteral("AUTH_FAILED")},
                                  {QStringLiteral("message"), QStringLiteral("Invalid credentials")}});
    }
    send(index, socket, compact(answer));
    update(index, [](Session& session) { session.answered = true; });
    // Both kinds of answer set the session's answered flag, but only an accepted answer marks the
    // Live state and starts events. Events with afterAudioBytes 0 then play at once.
    if (!refused) {
        {
            QMutexLocker lock(&m_mutex);
            if (auto live = m_live.value(index)) {
                live->answered = true;
            }
        }
        runDueEvents(index, socket);
    }
}

// Sends events in script order until the script ends, the connection is not yet answered, or the
// next event needs more audio than has arrived; a waiting event holds back all later ones. With
// events at 0 and 32000 bytes and 10000 received, the first goes now and the second on the frame
// that brings the count to 32000. Each event is taken and nextEvent advanced under the mutex; it
// is sent after the mutex is released.
void DictationScriptPlayer::runDueEvents(int index, QWebSocket* socket)
{
    while (true) {
        DictationScript::Event event;
        QString id;
        {
            QMutexLocker lock(&m_mutex);
            const std::shared_ptr<Live> live = m_live.value(index);
            if (!live || !live->answered || live->nextEvent >= live->script.events.size() ||
                index >= m_sessions.size()) {
                return;
            }
            const DictationScript::Event& next = live->script.events[live->nextEvent];
            if (next.afterAudioBytes > m_sessions[index].audioBytes) {
                return;
            }
            event = next;
            ++live->nextEvent;
            // Message ids are the topic, a dash and the one-based index: topic "report" at index 0
            // gives "report-1".
            id = m_sessions[index].topic + QStringLiteral("-%1").arg(index + 1);
        }
        switch (event.kind) {
        case DictationScript::Event::Kind::Hypothesis:
            send(index, socket, textMessage(id, QStringLiteral("HYPOTHESISTEXT"), event.text, event.text, false));
            break;
        case DictationScript::Event::Kind::Stable:
            send(index, socket, textMessage(id, QStringLiteral("STABLETEXT"), event.text, event.text, false));
            break;
        case DictationScript::Event::Kind::Command: {
            // Spaces in the command word become underscores for its id, so "new line" gives
            // "new_line". audio_offset is afterAudioBytes divided by 32000, so 64000 gives 2.0.
            QString commandId = event.text;
            commandId.replace(QLatin1Char(' '), QLatin1Char('_'));
            send(index, socket,
                 compact(QJsonObject{{QStringLiteral("apiVersion"), kApiVersion},
                                     {QStringLiteral("method"), QStringLiteral("COMMAND")},
                                     {QStringLiteral("commandData"),
                                      QJsonObject{{QStringLiteral("word"), event.text},
                                                  {QStringLiteral("id"), commandId},
                                                  {QStringLiteral("audio_offset"), event.afterAudioBytes / 32000.0},
                                                  {QStringLiteral("audio_length"), 0.5}}}}));
            break;
        }
        // Garbage text goes out unchanged, without any JSON wrapping.
        case DictationScript::Event::Kind::Garbage:
            send(index, socket, event.text);
            break;
        // Drop and Close both end playback, so later events are never sent.
        case DictationScript::Event::Kind::Drop:
            update(index, [](Session& session) { session.droppedByService = true; });
            socket->abort();
            return;
        case DictationScript::Event::Kind::Close:
            update(index, [](Session& session) { session.droppedByService = true; });
            socket->close(static_cast<QWebSocketProtocol::CloseCode>(event.closeCode));
            return;
        }
    }
}

// The script is copied under the mutex and then used without it; dropOnAudioDone wins over final
// text.
void DictationScriptPlayer::onAudioDone(int index, QWebSocket* socket)
{
    DictationScript script;
    {
        QMutexLocker lock(&m_mutex);
        const std::shared_ptr<Live> live = m_live.value(index);
        if (!live) {
            return;
        }
        script = live->script;
    }
    if (script.dropOnAudioDone) {
        update(index, [](Session& session) { session.droppedByService = true; });
        socket->abort();
        return;
    }
    if (!script.sendFinalText) {
        return;
    }
    // The id is read when the timer fires. If the sessions were cleared by then, value gives a
    // default Session and the id starts with an empty topic. The substituted text falls back to
    // the final text.
    QTimer::singleShot(script.finalDelayMs, socket, [this, index, socket, script] {
        QString id;
        {
            QMutexLocker lock(&m_mutex);
            id = m_sessions.value(index).topic + QStringLiteral("-%1").arg(index + 1);
        }
        send(index, socket,
             textMessage(id, QStringLiteral("HYPOTHESISTEXT"), script.finalText,
                         script.finalSubstitutedText.value_or(script.finalText), true));
    });
}

void DictationScriptPlayer::send(int index, QWebSocket* socket, const QString& text)
{
    update(index, [&](Session& session) { session.sent.append(text); });
    m_standIn.sendText(socket, text);
}
