#include "core/UserDefaults.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QtGlobal>
#include <cmath>
#include <limits>

#include "core/Paths.h"
#include "core/SettingsKeys.h"

namespace {

// How long a write waits for another copy of the program to finish its own, in milliseconds; a write takes a few.
constexpr int kLockWait = 5000;

// Bytes have no JSON form of their own: they are kept as an object with this single member.
const QString kDataMember = QStringLiteral("$data");

bool isNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

QVariant normalised(const QVariant& value);

QVariantList normalisedList(const QVariantList& list)
{
    QVariantList out;
    out.reserve(list.size());
    for (const QVariant& item : list) {
        out.append(normalised(item));
    }
    return out;
}

// One in-memory form per kind, so that a value reads the same before and after a trip through the file.
QVariant normalised(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
        return value.toLongLong();
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::UShort:
    case QMetaType::ULongLong: {
        const qulonglong u = value.toULongLong();
        if (u <= static_cast<qulonglong>(std::numeric_limits<qlonglong>::max())) {
            return static_cast<qlonglong>(u);
        }
        return static_cast<double>(u);
    }
    case QMetaType::Float:
    case QMetaType::Double: {
        const double d = value.toDouble();
        return std::isfinite(d) ? QVariant(d) : QVariant();
    }
    case QMetaType::QString:
        return value.toString();
    case QMetaType::QByteArray:
        return value.toByteArray();
    case QMetaType::QStringList: {
        QVariantList out;
        for (const QString& s : value.toStringList()) {
            out.append(s);
        }
        return out;
    }
    case QMetaType::QVariantList:
        return normalisedList(value.toList());
    case QMetaType::QVariantMap: {
        QVariantMap out;
        const QVariantMap in = value.toMap();
        for (auto it = in.begin(); it != in.end(); ++it) {
            const QVariant item = normalised(it.value());
            if (item.isValid()) {
                out.insert(it.key(), item);
            }
        }
        return out;
    }
    case QMetaType::QUrl:
        return value.toUrl().toString(QUrl::FullyEncoded);
    default:
        return {};
    }
}

QJsonValue toJson(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::LongLong:
        return value.toLongLong();
    case QMetaType::Double:
        return value.toDouble();
    case QMetaType::QString:
        return value.toString();
    case QMetaType::QByteArray:
        return QJsonObject{{kDataMember, QString::fromLatin1(value.toByteArray().toBase64())}};
    case QMetaType::QVariantList: {
        QJsonArray array;
        for (const QVariant& item : value.toList()) {
            array.append(toJson(item));
        }
        return array;
    }
    case QMetaType::QVariantMap: {
        QJsonObject object;
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it) {
            object.insert(it.key(), toJson(it.value()));
        }
        return object;
    }
    default:
        return QJsonValue::Null;
    }
}

QVariant fromJson(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        return value.toBool();
    case QJsonValue::Double: {
        const double d = value.toDouble();
        // Whole numbers come back as integers: JSON does not tell 16 from 16.0, and neither do the reads.
        if (std::trunc(d) == d && std::fabs(d) < 9007199254740992.0) {
            return value.toInteger();
        }
        return d;
    }
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Array: {
        QVariantList list;
        for (const QJsonValue& item : value.toArray()) {
            const QVariant v = fromJson(item);
            if (v.isValid()) {
                list.append(v);
            }
        }
        return list;
    }
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        if (object.size() == 1 && object.contains(kDataMember) && object.value(kDataMember).isString()) {
            return QByteArray::fromBase64(object.value(kDataMember).toString().toLatin1());
        }
        QVariantMap map;
        for (auto it = object.begin(); it != object.end(); ++it) {
            const QVariant v = fromJson(it.value());
            if (v.isValid()) {
                map.insert(it.key(), v);
            }
        }
        return map;
    }
    default:
        return {};
    }
}

QString numberText(const QVariant& value)
{
    if (value.typeId() == QMetaType::Double) {
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    }
    return QString::number(value.toLongLong());
}

// The leading number of a text, as the macOS text-to-number reads do: surrounding white space is
// skipped, and whatever follows the number is ignored.
double leadingNumber(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^\\s*([+-]?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][+-]?\\d+)?)"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch()) {
        return 0.0;
    }
    bool ok = false;
    const double d = match.captured(1).toDouble(&ok);
    return ok ? d : 0.0;
}

long long leadingInteger(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^\\s*([+-]?\\d+)"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch()) {
        return 0;
    }
    bool ok = false;
    const long long n = match.captured(1).toLongLong(&ok);
    if (ok) {
        return n;
    }
    return match.captured(1).startsWith(QLatin1Char('-')) ? std::numeric_limits<long long>::min()
                                                          : std::numeric_limits<long long>::max();
}

long long clampedInteger(double d)
{
    if (std::isnan(d)) {
        return 0;
    }
    if (d >= 9223372036854775807.0) {
        return std::numeric_limits<long long>::max();
    }
    if (d <= -9223372036854775808.0) {
        return std::numeric_limits<long long>::min();
    }
    return static_cast<long long>(d);
}

} // namespace

UserDefaults::UserDefaults(QString file) : m_file(std::move(file))
{
    std::unique_lock lock(m_mutex);
    loadLocked();
}

UserDefaults::~UserDefaults() = default;

UserDefaults& UserDefaults::standard()
{
    static UserDefaults* instance = [] {
        // Never destroyed: settings may be read while other singletons shut down.
        auto* store = new UserDefaults(Paths::settingsFile());
        SettingsKeys::registerDefaults(*store);
        return store;
    }();
    return *instance;
}

QVariant UserDefaults::object(const QString& key) const
{
    std::unique_lock lock(m_mutex);
    return objectLocked(lock, key);
}

std::optional<QString> UserDefaults::string(const QString& key) const
{
    const QVariant value = object(key);
    if (value.typeId() == QMetaType::QString) {
        return value.toString();
    }
    if (value.typeId() == QMetaType::Bool) {
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    }
    if (isNumber(value)) {
        return numberText(value);
    }
    return std::nullopt;
}

long long UserDefaults::integer(const QString& key) const
{
    const QVariant value = object(key);
    if (value.typeId() == QMetaType::Bool) {
        return value.toBool() ? 1 : 0;
    }
    if (value.typeId() == QMetaType::Double) {
        return clampedInteger(value.toDouble());
    }
    if (isNumber(value)) {
        return value.toLongLong();
    }
    if (value.typeId() == QMetaType::QString) {
        return leadingInteger(value.toString());
    }
    return 0;
}

bool UserDefaults::boolean(const QString& key) const
{
    const QVariant value = object(key);
    if (value.typeId() == QMetaType::Bool) {
        return value.toBool();
    }
    if (isNumber(value)) {
        return value.toDouble() != 0.0;
    }
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString().trimmed();
        if (text.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0 ||
            text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
            return true;
        }
        if (text.compare(QLatin1String("no"), Qt::CaseInsensitive) == 0 ||
            text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
            return false;
        }
        return leadingNumber(text) != 0.0;
    }
    return false;
}

double UserDefaults::doubleValue(const QString& key) const
{
    const QVariant value = object(key);
    if (value.typeId() == QMetaType::Bool) {
        return value.toBool() ? 1.0 : 0.0;
    }
    if (isNumber(value)) {
        return value.toDouble();
    }
    if (value.typeId() == QMetaType::QString) {
        return leadingNumber(value.toString());
    }
    return 0.0;
}

std::optional<QStringList> UserDefaults::stringList(const QString& key) const
{
    const QVariant value = object(key);
    if (value.typeId() != QMetaType::QVariantList) {
        return std::nullopt;
    }
    QStringList out;
    for (const QVariant& item : value.toList()) {
        if (item.typeId() != QMetaType::QString) {
            return std::nullopt;
        }
        out.append(item.toString());
    }
    return out;
}

std::optional<QByteArray> UserDefaults::data(const QString& key) const
{
    const QVariant value = object(key);
    if (value.typeId() != QMetaType::QByteArray) {
        return std::nullopt;
    }
    return value.toByteArray();
}

void UserDefaults::set(const QString& key, const QVariant& value)
{
    const QVariant stored = normalised(value);
    // Writers queue on the write lock so the file follows the order of the changes; readers only wait for the
    // change itself, never for the disk.
    {
        std::lock_guard writing(m_writeMutex);
        QHash<QString, QVariant> snapshot;
        QHash<QString, QVariant> changes;
        {
            std::unique_lock lock(m_mutex);
            if (!stored.isValid()) {
                if (m_values.remove(key) == 0) {
                    return;
                }
            } else {
                m_values.insert(key, stored);
            }
            m_unwritten.insert(key);
            snapshot = m_values;
            changes = takeChangesLocked();
        }
        save(changes, snapshot);
    }
    // Outside the write lock: a handler may write in turn.
    notifyChange(key);
}

void UserDefaults::setDeferred(const QString& key, const QVariant& value)
{
    const QVariant stored = normalised(value);
    {
        std::unique_lock lock(m_mutex);
        if (!stored.isValid()) {
            if (m_values.remove(key) == 0) {
                return;
            }
        } else {
            m_values.insert(key, stored);
        }
        m_unwritten.insert(key);
        m_deferred = true;
    }
    notifyChange(key);
}

QHash<QString, QVariant> UserDefaults::takeChangesLocked()
{
    QHash<QString, QVariant> changes;
    for (const QString& key : std::as_const(m_unwritten)) {
        changes.insert(key, m_values.value(key));
    }
    m_unwritten.clear();
    m_deferred = false;
    return changes;
}

bool UserDefaults::hasDeferredChanges() const
{
    std::unique_lock lock(m_mutex);
    return m_deferred;
}

void UserDefaults::flushDeferred()
{
    std::lock_guard writing(m_writeMutex);
    QHash<QString, QVariant> snapshot;
    QHash<QString, QVariant> changes;
    {
        std::unique_lock lock(m_mutex);
        if (!m_deferred) {
            return;
        }
        snapshot = m_values;
        changes = takeChangesLocked();
    }
    save(changes, snapshot);
}

int UserDefaults::addChangeHandler(ChangeHandler handler)
{
    std::lock_guard lock(m_handlersMutex);
    const int id = m_nextHandler++;
    m_changeHandlers.insert(id, std::move(handler));
    return id;
}

void UserDefaults::removeChangeHandler(int id)
{
    std::lock_guard lock(m_handlersMutex);
    m_changeHandlers.remove(id);
}

void UserDefaults::notifyChange(const QString& key)
{
    QList<ChangeHandler> handlers;
    {
        std::lock_guard lock(m_handlersMutex);
        handlers = m_changeHandlers.values();
    }
    for (const ChangeHandler& handler : handlers) {
        handler(key);
    }
}

void UserDefaults::remove(const QString& key)
{
    set(key, QVariant());
}

bool UserDefaults::hasStoredValue(const QString& key) const
{
    std::unique_lock lock(m_mutex);
    return m_values.contains(key);
}

QVariant UserDefaults::storedValue(const QString& key) const
{
    std::unique_lock lock(m_mutex);
    return m_values.value(key);
}

void UserDefaults::registerDefaults(const QVariantMap& defaults)
{
    std::unique_lock lock(m_mutex);
    for (auto it = defaults.begin(); it != defaults.end(); ++it) {
        const QVariant value = normalised(it.value());
        if (value.isValid()) {
            m_registered.insert(it.key(), value);
            m_providers.remove(it.key());
        }
    }
}

void UserDefaults::registerDefaultProvider(const QString& key, DefaultProvider provider)
{
    std::unique_lock lock(m_mutex);
    m_registered.remove(key);
    if (provider) {
        m_providers.insert(key, std::move(provider));
    } else {
        m_providers.remove(key);
    }
}

QVariant UserDefaults::registeredDefault(const QString& key) const
{
    std::unique_lock lock(m_mutex);
    return registeredLocked(lock, key);
}

QVariant UserDefaults::objectLocked(std::unique_lock<std::mutex>& lock, const QString& key) const
{
    const auto it = m_values.constFind(key);
    if (it != m_values.constEnd()) {
        return *it;
    }
    return registeredLocked(lock, key);
}

QVariant UserDefaults::registeredLocked(std::unique_lock<std::mutex>& lock, const QString& key) const
{
    const auto it = m_registered.constFind(key);
    if (it != m_registered.constEnd()) {
        return *it;
    }
    const auto provider = m_providers.constFind(key);
    if (provider == m_providers.constEnd()) {
        return {};
    }
    // The provider may read settings itself, so it runs unlocked; the first value worked out wins.
    const DefaultProvider compute = *provider;
    lock.unlock();
    const QVariant value = normalised(compute());
    lock.lock();
    if (!value.isValid()) {
        return {};
    }
    const auto settled = m_registered.constFind(key);
    if (settled != m_registered.constEnd()) {
        return *settled;
    }
    if (!m_providers.contains(key)) {
        return {};
    }
    m_registered.insert(key, value);
    return value;
}

void UserDefaults::clearRegistrationLocked()
{
    m_registered.clear();
    m_providers.clear();
}

void UserDefaults::loadLocked()
{
    m_values.clear();
    if (m_file.isEmpty()) {
        return;
    }
    QFile file(m_file);
    if (!file.exists()) {
        return;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning("Settings file could not be read: %s", qUtf8Printable(file.errorString()));
        return;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    QString error;
    std::optional<QHash<QString, QVariant>> values = valuesFromFile(bytes, &error);
    if (!values) {
        const QString text = setAside(bytes, error) + QStringLiteral(", defaults in use");
        qWarning("%s", qUtf8Printable(text));
        // Kept for the fault handler: reporting from here would call out while the store is locked.
        std::lock_guard faults(m_faultMutex);
        m_pendingFaults.append({Fault::Kind::setAside, text});
        return;
    }
    m_values = std::move(*values);
}

QString UserDefaults::setAside(const QByteArray& bytes, const QString& error)
{
    // Keep the unreadable file beside the new one rather than overwrite it at the next write; an earlier one set
    // aside stays as well, as it may be the one that still holds the user's settings.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = m_file + QStringLiteral(".unreadable-") + stamp;
    for (int n = 2; QFileInfo::exists(aside); ++n) {
        aside = m_file + QStringLiteral(".unreadable-%1-%2").arg(stamp).arg(n);
    }
    const bool moved = QFile::rename(m_file, aside);
    const QString reason = bytes.trimmed().isEmpty() ? QStringLiteral("empty") : error;
    return moved
               ? QStringLiteral("Settings file %1 was unreadable (%2); set aside as %3").arg(m_file, reason, aside)
               : QStringLiteral("Settings file %1 was unreadable (%2) and could not be set aside").arg(m_file, reason);
}

std::optional<QHash<QString, QVariant>> UserDefaults::valuesFromFile(const QByteArray& bytes, QString* error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (!document.isObject()) {
        if (error) {
            *error = parseError.error == QJsonParseError::NoError ? QStringLiteral("not a JSON object")
                                                                  : parseError.errorString();
        }
        return std::nullopt;
    }
    QHash<QString, QVariant> values;
    const QJsonObject root = document.object();
    for (auto it = root.begin(); it != root.end(); ++it) {
        const QVariant value = fromJson(it.value());
        if (value.isValid()) {
            values.insert(it.key(), value);
        }
    }
    return values;
}

QByteArray UserDefaults::fileFromValues(const QHash<QString, QVariant>& values)
{
    QJsonObject root;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        root.insert(it.key(), toJson(it.value()));
    }
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

QVariant UserDefaults::normalisedValue(const QVariant& value)
{
    return normalised(value);
}

void UserDefaults::save(const QHash<QString, QVariant>& changes, const QHash<QString, QVariant>& all)
{
    if (m_file.isEmpty()) {
        return;
    }
    const auto failed = [this](const QString& reason) {
        const QString text = QStringLiteral("Settings could not be saved to %1: %2").arg(m_file, reason);
        qWarning("%s", qUtf8Printable(text));
        report({Fault::Kind::unwritable, text});
    };
    const QString folder = QFileInfo(m_file).absolutePath();
    if (!Paths::ensurePrivateFolder(folder)) {
        failed(QStringLiteral("the folder could not be made private"));
        return;
    }
    // Another copy of the program may write the same file: between reading it and putting the new one in place,
    // nobody else may. A holder that has died leaves a stale lock, which is taken over.
    QLockFile lock(m_file + QStringLiteral(".lock"));
    if (!lock.tryLock(kLockWait)) {
        // A live holder this slow is stuck; the change still goes in, whole, as the file is replaced atomically.
        qWarning("Settings file %s stayed locked; writing without the lock", qUtf8Printable(m_file));
    }
    QHash<QString, QVariant> values = all;
    QFile current(m_file);
    if (current.exists()) {
        if (!current.open(QIODevice::ReadOnly)) {
            failed(current.errorString());
            return;
        }
        const QByteArray bytes = current.readAll();
        current.close();
        QString error;
        if (std::optional<QHash<QString, QVariant>> stored = valuesFromFile(bytes, &error)) {
            values = std::move(*stored);
            for (auto it = changes.constBegin(); it != changes.constEnd(); ++it) {
                if (it.value().isValid()) {
                    values.insert(it.key(), it.value());
                } else {
                    values.remove(it.key());
                }
            }
        } else {
            const QString text = setAside(bytes, error) + QStringLiteral("; this run's settings written in its place");
            qWarning("%s", qUtf8Printable(text));
            report({Fault::Kind::setAside, text});
        }
    }
    QSaveFile file(m_file);
    if (!file.open(QIODevice::WriteOnly)) {
        failed(file.errorString());
        return;
    }
    // Private before the first byte goes in.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(fileFromValues(values));
    if (!file.commit()) {
        failed(file.errorString());
        return;
    }
    Paths::makePrivateFile(m_file);
}

void UserDefaults::report(const Fault& fault)
{
    FaultHandler handler;
    {
        std::lock_guard lock(m_faultMutex);
        if (fault.kind == Fault::Kind::unwritable) {
            // Every later change fails the same way; once is enough to know.
            if (m_writeFaultReported) {
                return;
            }
            m_writeFaultReported = true;
        }
        if (!m_faultHandler) {
            m_pendingFaults.append(fault);
            return;
        }
        handler = m_faultHandler;
    }
    handler(fault);
}

void UserDefaults::setFaultHandler(FaultHandler handler)
{
    QList<Fault> pending;
    {
        std::lock_guard lock(m_faultMutex);
        m_faultHandler = handler;
        if (handler) {
            pending.swap(m_pendingFaults);
        }
    }
    for (const Fault& fault : pending) {
        handler(fault);
    }
}

void UserDefaults::reloadForTests()
{
    UserDefaults& store = standard();
    {
        std::unique_lock lock(store.m_mutex);
        store.clearRegistrationLocked();
        store.m_unwritten.clear();
        store.m_deferred = false;
        store.loadLocked();
    }
    SettingsKeys::registerDefaults(store);
}

void UserDefaults::resetForTests()
{
    UserDefaults& store = standard();
    {
        std::lock_guard writing(store.m_writeMutex);
        std::unique_lock lock(store.m_mutex);
        store.clearRegistrationLocked();
        store.m_values.clear();
        store.m_unwritten.clear();
        store.m_deferred = false;
        if (!store.m_file.isEmpty()) {
            QFile::remove(store.m_file);
        }
    }
    SettingsKeys::registerDefaults(store);
}
