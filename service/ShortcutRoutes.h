#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <optional>

class ZeduStandIn;

// What the stand-in keeps for the shortcut routes: each user's shortcuts, the uploaded grammars and recordings, and
// the answer the matching route gives. Safe from any thread.
class ShortcutStore : public QObject
{
    Q_OBJECT
public:
    // The match reply a test asks for. Match answers `text` as the recognised name; Default answers the first line
    // of the grammar the request names (a no-match when it is empty).
    enum class Reply { Default, Match, NoMatch, NoInput, Garbage, EmptyBody };

    using QObject::QObject;

    // Replaces the user's list. Records without "id" get the next free one.
    void setShortcuts(const QString& user, const QList<QJsonObject>& shortcuts);
    QList<QJsonObject> shortcuts(const QString& user) const;
    // A record as the service would make it: id, kind, name, text, owner and the three flags.
    static QJsonObject shortcut(qint64 id, const QString& kind, const QString& spokenForm, const QString& writtenForm,
                                const QString& ownerType = QStringLiteral("user"));

    // Grammars on the service by id, and their texts.
    QHash<QString, QByteArray> grammars() const;
    QHash<QString, QByteArray> recordings() const;

    void setMatchReply(Reply reply, const QString& text = {});
    // The status the audio upload answers with, its "Location" always given (201 unless a test asks otherwise).
    void setAudioUploadStatus(int status);
    int audioUploadStatus() const;

    // Used by the routes.
    qint64 add(const QString& user, QJsonObject shortcut);
    // 200, 403 (not the user's own) or 404.
    int update(const QString& user, qint64 id, QJsonObject shortcut);
    int remove(const QString& user, qint64 id);
    QString addGrammar(const QByteArray& text);
    bool removeGrammar(const QString& id);
    QString addRecording(const QByteArray& audio);
    std::optional<QByteArray> grammar(const QString& id) const;
    bool hasRecording(const QString& id) const;
    std::pair<Reply, QString> matchReply() const;

private:
    mutable QMutex m_mutex;
    QHash<QString, QList<QJsonObject>> m_shortcuts;
    QHash<QString, QByteArray> m_grammars;
    QHash<QString, QByteArray> m_recordings;
    qint64 m_nextId = 1001;
    int m_nextResource = 1;
    Reply m_reply = Reply::Default;
    QString m_replyText;
    int m_audioUploadStatus = 201;
};

// The stand-in's shortcut routes: the list, add, change and delete of a user's shortcuts, the grammar upload
// (answered with a "Location" per upload) and its DELETE, the audio upload and the matching request, whose XML
// reply the test chooses. Every route checks HTTP Basic credentials (401 when they are wrong).
class ShortcutRoutes
{
public:
    static const QString List;          // GET    /SCVmcServices/rest/shortcuts?show=above
    static const QString Add;           // POST   /SCVmcServices/rest/shortcuts
    static const QString Update;        // PUT    /SCVmcServices/rest/shortcuts/{id}
    static const QString Delete;        // DELETE /SCVmcServices/rest/shortcuts/{id}
    static const QString GrammarUpload; // POST   /scgrammar/NUANCE
    static const QString GrammarDelete; // DELETE /scgrammar/grammars/{id}
    static const QString AudioUpload;   // POST   /SCFileserver/audio
    static const QString Match;         // POST   /matchingwebservice/form

    static void install(ZeduStandIn& standIn);
    static ShortcutStore& store(ZeduStandIn& standIn);

    // The matching service's XML answers.
    static QByteArray matchXml(const QString& name);
    static QByteArray noMatchXml();
    static QByteArray noInputXml();
};
