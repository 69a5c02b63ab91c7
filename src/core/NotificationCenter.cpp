/*
 * Dispatches named notifications to registered handlers. addObserver appends an Observer with a
 * rising token, a handler and an optional QObject owner, and post calls every observer registered
 * under the given name. Observers stay in token order, which lets find use a binary search. An
 * owner's destroyed signal removes its observers, and post also drops any whose owner is already
 * gone. Handlers may add or remove observers while a post runs.
 */
#include "core/NotificationCenter.h"

#include <QObject>
#include <algorithm>

// m_context receives every destroyed-signal connection, so those connections are dropped along
// with it.
NotificationCenter::NotificationCenter() : m_context(std::make_unique<QObject>()) {}

NotificationCenter::~NotificationCenter()
{
    // Cuts the destroyed links before the members go, so a later owner deletion cannot call
    // removeObserver on a destroyed center.
    for (const Observer& observer : m_observers) {
        QObject::disconnect(observer.ownerDeath);
    }
}

NotificationCenter& NotificationCenter::shared()
{
    // Never destroyed: observers' owners may outlive static destruction order.
    static auto* center = new NotificationCenter();
    return *center;
}

void NotificationCenter::post(const QString& name, const QVariantMap& userInfo, const QVariant& object)
{
    // Tokens are collected first because a handler may change m_observers; observers added during
    // this post are not called by it.
    std::vector<ObserverToken> targets;
    for (const Observer& observer : m_observers) {
        if (observer.name == name) {
            targets.push_back(observer.token);
        }
    }
    if (targets.empty()) {
        return;
    }
    const Notification notification{name, userInfo, object};
    for (const ObserverToken token : targets) {
        // Looked up again each time, because an earlier handler may have removed a later target.
        const auto it = find(token);
        if (it == m_observers.end()) {
            continue;
        }
        // An owner deleted before its destroyed link ran is caught here: the entry is erased and
        // never called.
        if (it->hasOwner && it->owner.isNull()) {
            m_observers.erase(it);
            continue;
        }
        // Held by value: the observer may remove itself while it runs.
        const std::shared_ptr<Handler> handler = it->handler;
        (*handler)(notification);
    }
}

NotificationCenter::ObserverToken NotificationCenter::addObserver(const QString& name, QObject* owner, Handler handler)
{
    Observer observer;
    observer.token = m_nextToken++;
    observer.name = name;
    observer.hasOwner = owner != nullptr;
    observer.owner = owner;
    observer.handler = std::make_shared<Handler>(std::move(handler));
    if (owner) {
        const ObserverToken token = observer.token;
        // Removal goes by token and not by iterator, since the vector shifts entries as others are
        // erased.
        observer.ownerDeath =
            QObject::connect(owner, &QObject::destroyed, m_context.get(), [this, token] { removeObserver(token); });
    }
    m_observers.push_back(std::move(observer));
    return m_observers.back().token;
}

void NotificationCenter::removeObserver(ObserverToken token)
{
    const auto it = find(token);
    if (it == m_observers.end()) {
        return;
    }
    QObject::disconnect(it->ownerDeath);
    m_observers.erase(it);
}

void NotificationCenter::removeObservers(QObject* owner)
{
    if (!owner) {
        return;
    }
    std::erase_if(m_observers, [owner](Observer& observer) {
        // Compares the guarded pointer, so entries whose owner is already gone never match.
        if (observer.hasOwner && observer.owner.data() == owner) {
            QObject::disconnect(observer.ownerDeath);
            return true;
        }
        return false;
    });
}

int NotificationCenter::observerCount(const QString& name) const
{
    return static_cast<int>(std::count_if(m_observers.begin(), m_observers.end(), [&name](const Observer& o) {
        // Entries with a dead owner that are still waiting to be erased are not counted.
        return o.name == name && (!o.hasOwner || !o.owner.isNull());
    }));
}

std::vector<NotificationCenter::Observer>::iterator NotificationCenter::find(ObserverToken token)
{
    // Tokens grow with registration order, and so does the vector.
    auto it = std::lower_bound(m_observers.begin(), m_observers.end(), token,
                               [](const Observer& o, ObserverToken t) { return o.token < t; });
    // Returns end() for a token that was never issued or has already been removed.
    return (it != m_observers.end() && it->token == token) ? it : m_observers.end();
}
