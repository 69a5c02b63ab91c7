#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

#include "core/HttpClient.h"
#include "core/ListRecords.h"
#include "lists/HTTPStatusCode.h"

// The REST client of the user's shortcuts and of the voice-shortcut resources on the speech service: the shortcut
// list (kept in DataManager's cache and under the plain key "Shortcuts"), adding, changing and deleting a
// shortcut, the grammar of spoken shortcut names, the upload of a recorded name and the request that matches it
// against the grammar. Main thread only; every completion runs exactly once, on the main thread.
//
// The cache, the stored list and the grammar URL belong to one user of one environment: they are forgotten as soon
// as another user or environment is signed in, so one user's spoken names never run another's texts and an old
// grammar URL never gets the new user's password.
class ShortcutNetworkService : public QObject
{
    Q_OBJECT
public:
    using ResponseType = HTTPStatusCode::ResponseType;
    using BoolCompletion = std::function<void(bool)>;
    // (the audio URL, the outcome, a message)
    using UploadCompletion =
        std::function<void(const std::optional<QString>& location, ResponseType code, const QString& message)>;
    // (the reply of a 200, the outcome, a message)
    using MatchCompletion =
        std::function<void(const std::optional<HttpResponse>& reply, ResponseType code, const QString& message)>;

    // The plain user-defaults key of the stored list.
    static const QString storedListKey;
    // The plain user-defaults key naming whose list and grammar are stored (user name and sign-in server).
    static const QString ownerKey;
    static const QString insertKind;
    static const QString templateKind;
    static const QString retrieveErrorMessage;
    static const QString audioLocationError;

    explicit ShortcutNetworkService(HttpClient& client, QObject* parent = nullptr);
    static ShortcutNetworkService& shared();

    // Loads the list: on success the kept shortcuts replace the cache and the stored list and the completion gets
    // true; otherwise the user sees the "Error" alert first and the completion gets false.
    void getShortcuts(BoolCompletion completion);
    // Loads the list as above, then uploads the grammar; a failure does nothing at all.
    void getShortcutsAndGrammar();
    // True only when the service answered with a 2xx status. Neither the cache nor the grammar changes.
    void deleteShortcut(qint64 id, BoolCompletion completion);
    // A delete of that shortcut has been sent and not yet answered.
    bool isDeleting(qint64 id) const { return m_deleting.contains(id); }
    // After a change the service took: loads the list again and, when that worked, uploads the new grammar, so that
    // voice shortcuts match the change whether or not the window that made it is still open. The completion (the
    // load's outcome) lets an open window show the new list.
    void reloadAfterChange(BoolCompletion completion);
    // POST a new shortcut, or PUT a changed one to its id. (sent and answered 2xx, the status or 0 without a reply)
    // A PUT of a record without an id sends nothing and completes with (false, 0).
    void sendShortcut(const Shortcuts& shortcut, HttpMethod method, std::function<void(bool, int)> completion);

    // Uploads the grammar of the cached list and keeps the grammar URL the service answers with; the previous
    // grammar is then deleted. One upload runs at a time: asking during one runs it once more afterwards.
    void getShortcutURL();
    // The same, after the list changed in the list window.
    void refreshShortcutURL();
    // Deletes that grammar on the service; only logged.
    void deleteOldGrammar(const QString& oldShortcutURL);

    // Uploads the recorded file with the JSON headers and no type of its own: (the audio URL, success, "Success")
    // for a reply with a "Location", whatever its status; (none, serverError, audioLocationError) for a reply without
    // one, or none; (none, clientError, why) when the file cannot be read (nothing is sent then).
    void uploadAudioForShortcutName(const QString& filePath, UploadCompletion completion);
    // Asks which spoken name of the grammar the audio holds: (the reply, success, "Success") for a 200 with a body;
    // (none, serverError, "Matching service failed. Error: <status>") for another status with a body, or a 204 or
    // 205; (none, clientError, "Network Error occurred:\n<why>") when no usable reply came (none, or an empty one).
    void getShortcutMatch(const QString& audioUrl, MatchCompletion completion);

    bool isGrammarUploadRunning() const { return m_grammarRunning; }

    // The shortcuts the client keeps: kind exactly "Insert" or "Template", in the service's order.
    static QList<Shortcuts> keptShortcuts(const QList<Shortcuts>& list);
    // Every spoken form of the list followed by a line feed, in list order; a shortcut without one is left out.
    static QByteArray grammar(const QList<Shortcuts>& list);
    // The URL a "Location" stands for, when credentials may go to it: a relative one resolved against the sign-in
    // server, an absolute one only with the server's scheme, host and port. None otherwise.
    static std::optional<QString> trustedLocation(const QString& location, const QString& server);
    // Forgets the cache, the stored list and the grammar URL when they belong to another user or environment than
    // the one signed in now.
    static void forgetOtherAccount();

private:
    void loadList(std::function<void(bool)> done);
    void uploadGrammar(bool refresh);

    HttpClient& m_client;
    QSet<qint64> m_deleting;
    bool m_grammarRunning = false;
    bool m_grammarDirty = false;
};
