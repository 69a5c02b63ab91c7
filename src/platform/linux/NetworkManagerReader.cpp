/*
 * Keeps NetworkManager's latest State, Metered and PrimaryConnectionType values, read over D-Bus.
 * The constructor first watches the service's owner, then subscribes to PropertiesChanged, then
 * starts an asynchronous GetAll. A new owner triggers another GetAll, and a lost owner clears
 * everything through forget(). A generation counter, raised by both readAll and forget, lets late
 * answers be dropped. onChange runs on each update while the service is present, and once more
 * when it goes away.
 */
#include "platform/linux/NetworkManagerReader.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>

namespace {
const QString stateProperty = QStringLiteral("State");
const QString meteredProperty = QStringLiteral("Metered");
const QString primaryTypeProperty = QStringLiteral("PrimaryConnectionType");
} // namespace

const QString NetworkManagerReader::service = QStringLiteral("org.freedesktop.NetworkManager");
const QString NetworkManagerReader::path = QStringLiteral("/org/freedesktop/NetworkManager");
const QString NetworkManagerReader::interface = QStringLiteral("org.freedesktop.NetworkManager");

NetworkStatus::Status NetworkManagerReader::statusFor(uint state)
{
    // Any state not listed here maps to Unknown, including Connecting and Disconnecting: 40 gives
    // Unknown, 50 gives Satisfied.
    switch (state) {
    case ConnectedGlobal:
    case ConnectedSite:
    case ConnectedLocal:
        return NetworkStatus::Status::Satisfied;
    case Disconnected:
    case Asleep:
        return NetworkStatus::Status::Unsatisfied;
    default:
        return NetworkStatus::Status::Unknown;
    }
}

bool NetworkManagerReader::isCellular(uint metered, const QString& primaryConnectionType)
{
    // Either sign suffices, so a gsm connection reported as not metered (2) still counts as
    // cellular.
    return metered == MeteredYes || metered == MeteredGuessYes || primaryConnectionType == QLatin1String("gsm") ||
           primaryConnectionType == QLatin1String("cdma");
}

NetworkManagerReader::NetworkManagerReader(QDBusConnection bus, std::function<void()> onChange)
    : m_bus(std::move(bus)), m_onChange(std::move(onChange))
{
    // Without a connected bus nothing is watched or read, so the reader stays absent and onChange
    // never runs.
    if (!m_bus.isConnected()) {
        return;
    }
    // Watch before the first reading, so that a service starting meanwhile is not missed.
    auto* watcher = new QDBusServiceWatcher(service, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& newOwner) {
                // An empty new owner means the service has left the bus.
                if (newOwner.isEmpty()) {
                    forget();
                } else {
                    readAll();
                }
            });
    // The D-Bus API names its receiver slot by text; there is no typed form of this call.
    m_bus.connect(service, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"),
                  this, SLOT(onPropertiesChanged(QString, QVariantMap)));
    readAll();
}

void NetworkManagerReader::readAll()
{
    // Each reading takes a fresh generation: if a reading is asked at 3 and forget() then raises
    // it to 4, the answer for 3 is ignored.
    const quint64 generation = ++m_generation;
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                       QStringLiteral("GetAll"));
    call << interface;
    // Asking must not start a NetworkManager that its administrator left off.
    call.setAutoStartService(false);
    auto* pending = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this, generation](QDBusPendingCallWatcher* answer) {
        answer->deleteLater();
        if (generation != m_generation) {
            return;
        }
        const QDBusPendingReply<QVariantMap> reply = *answer;
        // An error, such as no running service since auto-start is off, counts as the service
        // being absent.
        if (reply.isError()) {
            forget();
            return;
        }
        // Set before apply so that this first full reading reaches onChange.
        m_present = true;
        apply(reply.value());
    });
}

void NetworkManagerReader::onPropertiesChanged(const QString& changedInterface, const QVariantMap& changed)
{
    // The signal also reports properties of other interfaces on the same object; those are
    // ignored.
    if (changedInterface == interface) {
        apply(changed);
    }
}

void NetworkManagerReader::apply(const QVariantMap& properties)
{
    // Partial maps only overwrite the keys they carry; the rest keep their earlier values.
    if (properties.contains(stateProperty)) {
        m_state = properties.value(stateProperty).toUInt();
    }
    if (properties.contains(meteredProperty)) {
        m_metered = properties.value(meteredProperty).toUInt();
    }
    if (properties.contains(primaryTypeProperty)) {
        m_primaryConnectionType = properties.value(primaryTypeProperty).toString();
    }
    // Changes arriving before GetAll has answered are stored silently; the GetAll answer then
    // reports them.
    if (m_present && m_onChange) {
        m_onChange();
    }
}

void NetworkManagerReader::forget()
{
    // Raised so that a reading still in flight cannot mark the service present again.
    ++m_generation;
    const bool wasPresent = m_present;
    m_present = false;
    m_state = Unknown;
    m_metered = MeteredUnknown;
    m_primaryConnectionType.clear();
    // Only a real loss is reported; forgetting while already absent stays silent.
    if (wasPresent && m_onChange) {
        m_onChange();
    }
}
