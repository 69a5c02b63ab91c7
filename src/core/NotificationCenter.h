#pragma once

#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QObject;

struct Notification
{
    QString name;
    QVariantMap userInfo;
    // The sender; app-wide notifications carry none.
    QVariant object;
};

// Synchronous, in-process notifications. Observers run in the order they were added, on the posting thread. An
// observer tied to an owner is never called once the owner is destroyed. Main thread only: other threads hand their
// work to the main thread before they post.
class NotificationCenter
{
public:
    using Handler = std::function<void(const Notification&)>;
    using ObserverToken = std::uint64_t;

    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    static NotificationCenter& shared();

    // Delivers to every observer of `name` registered when the post starts. Observers removed during the
    // delivery (by themselves or by an earlier observer) are skipped.
    void post(const QString& name, const QVariantMap& userInfo = {}, const QVariant& object = {});

    // `owner` may be null: the observer then stays until removed by its token. Tokens are never 0.
    ObserverToken addObserver(const QString& name, QObject* owner, Handler handler);
    void removeObserver(ObserverToken token);
    void removeObservers(QObject* owner);

    int observerCount(const QString& name) const;

private:
    struct Observer
    {
        ObserverToken token = 0;
        QString name;
        bool hasOwner = false;
        QPointer<QObject> owner;
        QMetaObject::Connection ownerDeath;
        std::shared_ptr<Handler> handler;
    };
    std::vector<Observer>::iterator find(ObserverToken token);

    std::vector<Observer> m_observers;
    ObserverToken m_nextToken = 1;
    // Receiver of the owners' destroyed signals, so those connections end with the centre.
    std::unique_ptr<QObject> m_context;
};
