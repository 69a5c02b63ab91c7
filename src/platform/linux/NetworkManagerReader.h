#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>

#include "platform/NetworkStatus.h"

// NetworkManager's view of the network, read over D-Bus: its overall state, whether the connection is metered and
// what kind the primary connection is. The first reading is asynchronous, so nothing waits on the bus; the service's
// coming and going is followed while the reader lives.
class NetworkManagerReader : public QObject
{
    Q_OBJECT
public:
    static const QString service;
    static const QString path;
    static const QString interface;

    // NMState values as NetworkManager publishes them.
    enum State : uint {
        Unknown = 0,
        Asleep = 10,
        Disconnected = 20,
        Disconnecting = 30,
        Connecting = 40,
        ConnectedLocal = 50,
        ConnectedSite = 60,
        ConnectedGlobal = 70,
    };
    // NMMetered values.
    enum Metered : uint { MeteredUnknown = 0, MeteredYes = 1, MeteredNo = 2, MeteredGuessYes = 3, MeteredGuessNo = 4 };

    static NetworkStatus::Status statusFor(uint state);
    static bool isCellular(uint metered, const QString& primaryConnectionType);

    // onChange runs on the main thread whenever the service comes, goes or publishes a new value.
    NetworkManagerReader(QDBusConnection bus, std::function<void()> onChange);

    // Whether NetworkManager answered and still runs.
    bool isPresent() const { return m_present; }
    NetworkStatus::Status status() const { return statusFor(m_state); }
    bool isCellular() const { return isCellular(m_metered, m_primaryConnectionType); }

private Q_SLOTS:
    // NetworkManager sends new values, never bare invalidations, so the list of those is not read.
    void onPropertiesChanged(const QString& changedInterface, const QVariantMap& changed);

private:
    void readAll();
    void apply(const QVariantMap& properties);
    void forget();

    QDBusConnection m_bus;
    std::function<void()> m_onChange;
    bool m_present = false;
    // Answers to earlier readings are dropped once the service has changed hands since they were asked.
    quint64 m_generation = 0;
    uint m_state = Unknown;
    uint m_metered = MeteredUnknown;
    QString m_primaryConnectionType;
};
