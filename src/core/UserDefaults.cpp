/*
 * Implements the settings store: values live in memory under m_mutex and are written as JSON to a
 * file that other running copies may also write. Reads go through objectLocked, which falls back
 * on registered defaults or runs a provider unlocked; the typed readers then convert the result.
 * Every write records a SettingsChange per key in m_pending. writePending, serialised by
 * m_writeMutex, takes those changes, and save() puts them on top of the file's current content
 * under a lock file; failed changes are queued again. Change and fault handlers are called only
 * after the locks are released, and faults met before a fault handler exists are queued for it.
 */
#include "core/UserDefaults.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QtGlobal>
#include <algorithm>
#include <cmath>
#include <limits>

#include "core/Paths.h"
#include "core/SettingsKeys.h"
#include "core/SettingsValues.h"

namespace {

// How long a write waits for another copy of the program to finish its own, in milliseconds; a write takes a few.
constexpr int kLockWait = 5000;

// Integer and floating kinds of every width count; Bool does not, so the readers test Bool before
// calling this.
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

// Only a Double keeps a fractional part, printed in its shortest round-trip form (0.25 as "0.25");
// every other kind is printed through toLongLong.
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
    // Optional sign, then digits with an optional point or a point followed by digits, then an
    // optional exponent: "  3.5e2kg" gives 350, "1e" gives 1, and "." or "abc" give 0.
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
    // Only the leading digits count: "12abc" gives 12, " -7.9" gives -7.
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
    // Digits past the long long range fail toLongLong, so the result saturates by sign:
    // "99999999999999999999" gives the maximum, a leading minus the minimum.
    return match.captured(1).startsWith(QLatin1Char('-')) ? std::numeric_limits<long long>::min()
                                                          : std::numeric_limits<long long>::max();
}

// Truncates toward zero (-2.7 gives -2); NaN reads 0, and values at or beyond the long long
// limits, infinities included, are held at those limits because casting them would be undefined.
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
    // Another copy's user name beside this one's service would send a password to a service it was never meant for.
    m_together.append(SettingsKeys::accountKeys());
    // An unparsable file is set aside here and its fault queued until a fault handler is set; the
    // store then starts empty.
    loadLocked();
}

UserDefaults::~UserDefaults() = default;

UserDefaults& UserDefaults::standard()
{
    static UserDefaults* instance = [] {
        // Never destroyed: settings may be read while other singletons shut down.
        auto* store = new UserDefaults(Paths::settingsFile());
        // Runs inside the static initialiser, so a concurrent first caller waits until every typed
        // default is registered.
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
    // Bool is checked before the number kinds; a list, map or bytes, or an unset key with no
    // default, gives nullopt.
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
    // A Double is clamped and truncated (3.9 gives 3, 1e300 the maximum) instead of converting
    // directly.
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
        // Text is trimmed first, so " YES " is true; other text falls back on its leading number,
        // so "0.0" is false and "2x" true. Lists, maps and bytes read false.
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
        // " 1.5s" reads 1.5; lists, maps and bytes read 0.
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
        // All or nothing: one non-text element makes the whole result nullopt rather than a
        // shorter list; an empty list gives an empty QStringList.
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
    setValues({{key, value}});
}

void UserDefaults::setValues(const QVariantMap& values)
{
    QStringList changed;
    // Writers queue on the write lock so the file follows the order of the changes; readers only wait for the
    // change itself, never for the disk.
    {
        std::lock_guard writing(m_writeMutex);
        {
            std::unique_lock lock(m_mutex);
            for (auto it = values.begin(); it != values.end(); ++it) {
                // Normalising turns an unsupported value into an invalid one, which removes the
                // key; removing a key that is not stored is skipped, so it neither writes nor
                // notifies.
                const QVariant stored = SettingsValues::normalised(it.value());
                if (!stored.isValid()) {
                    if (m_values.remove(it.key()) == 0) {
                        continue;
                    }
                } else {
                    m_values.insert(it.key(), stored);
                }
                // A plain replacement, composed after any deferred change already waiting for the
                // key; writePending then writes every waiting change, deferred ones included.
                recordLocked(it.key(), SettingsChange{});
                changed.append(it.key());
            }
            // Nothing changed: returning here releases both locks without touching the file.
            if (changed.isEmpty()) {
                return;
            }
        }
        // A failed write leaves the changes queued in m_pending; handlers are still notified,
        // since memory already holds the new values.
        writePending();
    }
    // Outside the write lock: a handler may write in turn.
    for (const QString& key : std::as_const(changed)) {
        notifyChange(key);
    }
}

// Same removal rules as setValues, but only m_mutex is taken and no write happens, so this never
// waits for a save in progress.
void UserDefaults::setDeferred(const QString& key, const QVariant& value)
{
    const QVariant stored = SettingsValues::normalised(value);
    {
        std::unique_lock lock(m_mutex);
        if (!stored.isValid()) {
            if (m_values.remove(key) == 0) {
                return;
            }
        } else {
            m_values.insert(key, stored);
        }
        recordLocked(key, SettingsChange{});
    }
    notifyChange(key);
}

void UserDefaults::prependDeferred(const QString& key, const QVariantList& entries, int limit)
{
    QVariantList normalisedEntries;
    for (const QVariant& entry : entries) {
        normalisedEntries.append(SettingsValues::normalised(entry));
    }
    {
        std::unique_lock lock(m_mutex);
        // registeredLocked may drop m_mutex briefly to run a provider. A list default becomes the
        // base the entries go in front of when nothing is stored; any other default gives an empty
        // base.
        const QVariant fallback = registeredLocked(lock, key);
        SettingsChange change;
        change.kind = SettingsChange::Kind::prepend;
        change.entries = normalisedEntries;
        change.limit = limit;
        change.emptyList = fallback.typeId() == QMetaType::QVariantList ? fallback.toList() : QVariantList();
        // The same change is recorded, so save() prepends the entries again onto the file's list,
        // keeping entries another copy added meanwhile.
        m_values.insert(key, change.applyTo(m_values.value(key), {}));
        recordLocked(key, change);
    }
    notifyChange(key);
}

void UserDefaults::appendText(const QString& key, const QString& text, const QString& separator)
{
    {
        std::lock_guard writing(m_writeMutex);
        {
            std::unique_lock lock(m_mutex);
            SettingsChange change;
            change.kind = SettingsChange::Kind::append;
            change.text = text;
            change.separator = separator;
            // Applied to memory now and recorded, so save() appends the text again onto the file's
            // current text and another copy's text stays.
            m_values.insert(key, change.applyTo(m_values.value(key), {}));
            recordLocked(key, change);
        }
        writePending();
    }
    notifyChange(key);
}

std::optional<QVariant> UserDefaults::take(const QString& key)
{
    QVariant mine;
    std::optional<SettingsChange> unwritten;
    Written written;
    {
        std::lock_guard writing(m_writeMutex);
        {
            std::unique_lock lock(m_mutex);
            // Nothing to take here or in the file (the usual case at a start): no write.
            if (!m_values.contains(key) && !m_pending.contains(key) && !fileHolds(key)) {
                return std::nullopt;
            }
            // The stored value leaves memory at once; a change not yet written is kept aside so it
            // can be replayed onto the file's value below.
            mine = m_values.take(key);
            if (m_pending.contains(key)) {
                unwritten = m_pending.take(key);
            }
            // insert overwrites rather than composes: the queued default change writes this copy's
            // value, now absent, so save() removes the key from the file.
            m_pending.insert(key, SettingsChange{});
        }
        written = writePending();
        if (!written.ok) {
            // Tried again later, the removal could take a value another copy leaves in the meantime, unread.
            std::unique_lock lock(m_mutex);
            // A set from another thread during the write keeps its own queued change; otherwise
            // the removal is dropped, so a retry cannot remove a value this call never handed
            // over.
            if (!m_values.contains(key)) {
                m_pending.remove(key);
            }
        }
    }
    QVariant value = mine;
    // When save read the file, the result is the file's value before the removal with this copy's
    // unwritten change replayed on top; otherwise the value held in memory is handed over.
    if (written.before) {
        const QVariant onFile = written.before->value(key);
        value = unwritten ? unwritten->applyTo(onFile, mine) : onFile;
    }
    // Handlers hear only of a change to this copy's stored value; a key found only in the file
    // changes nothing they can read.
    if (mine.isValid()) {
        notifyChange(key);
    }
    if (!value.isValid()) {
        return std::nullopt;
    }
    return value;
}

// Reads and parses the whole file without the lock file; a missing, unreadable or unparsable file
// counts as not holding the key.
bool UserDefaults::fileHolds(const QString& key) const
{
    if (m_file.isEmpty()) {
        return false;
    }
    QFile file(m_file);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const std::optional<QHash<QString, QVariant>> values = valuesFromFile(file.readAll());
    return values && values->contains(key);
}

void UserDefaults::recordLocked(const QString& key, const SettingsChange& change)
{
    const auto earlier = m_pending.constFind(key);
    // A waiting change is combined with the new one through then(), in that order, so each key
    // keeps a single pending entry.
    m_pending.insert(key, earlier == m_pending.constEnd() ? change : earlier->then(change));
}

QHash<QString, SettingsChange> UserDefaults::takeChangesLocked()
{
    QHash<QString, SettingsChange> changes;
    // Swapping empties m_pending, so changes made during the write queue afresh for the next one.
    changes.swap(m_pending);
    for (const QStringList& group : std::as_const(m_together)) {
        const bool touched =
            std::any_of(group.begin(), group.end(), [&changes](const QString& key) { return changes.contains(key); });
        if (!touched) {
            continue;
        }
        // If any key of a group changed, each key of the group is queued as a plain replacement,
        // overriding a pending prepend or append; a key this copy does not hold is thus removed
        // from the file.
        for (const QString& key : group) {
            // This copy's value of every key of the group, none included (it removes the other copy's).
            changes.insert(key, SettingsChange{});
        }
    }
    return changes;
}

UserDefaults::Written UserDefaults::writePending()
{
    // The snapshot is copied under m_mutex, but save() runs without it so readers and deferred
    // writers go on; only m_writeMutex keeps two saves apart.
    QHash<QString, QVariant> snapshot;
    QHash<QString, SettingsChange> changes;
    {
        std::unique_lock lock(m_mutex);
        if (m_pending.isEmpty()) {
            // Nothing waiting: a success with no file read.
            return {true, std::nullopt, {}};
        }
        snapshot = m_values;
        changes = takeChangesLocked();
    }
    Written written = save(changes, snapshot);
    std::unique_lock lock(m_mutex);
    if (!written.ok) {
        // Before, every write carried the whole store, so the next one made up for a failed one: the changes of a
        // failed write wait for the next write now, in front of any made since.
        for (auto it = changes.constBegin(); it != changes.constEnd(); ++it) {
            const auto newer = m_pending.constFind(it.key());
            // The failed change goes first and then() replays any change made during the save on
            // top of it.
            m_pending.insert(it.key(), newer == m_pending.constEnd() ? it.value() : it.value().then(*newer));
        }
        return written;
    }
    // A merged value now holds the other copy's part too; this copy reads it from now on.
    for (auto it = changes.constBegin(); it != changes.constEnd(); ++it) {
        // A replacement already matches memory. A merged key takes the file's merged result, with
        // a newer merge change reapplied on top; a newer replacement already holds the right value
        // and is left alone.
        if (it.value().kind == SettingsChange::Kind::replace || !written.after.contains(it.key())) {
            continue;
        }
        const auto newer = m_pending.constFind(it.key());
        if (newer == m_pending.constEnd()) {
            m_values.insert(it.key(), written.after.value(it.key()));
        } else if (newer->kind != SettingsChange::Kind::replace) {
            m_values.insert(it.key(), newer->applyTo(written.after.value(it.key()), {}));
        }
    }
    return written;
}

bool UserDefaults::hasDeferredChanges() const
{
    std::unique_lock lock(m_mutex);
    return !m_pending.isEmpty();
}

void UserDefaults::flushDeferred()
{
    // Taking m_writeMutex keeps this write from interleaving with an immediate one.
    std::lock_guard writing(m_writeMutex);
    writePending();
}

int UserDefaults::addChangeHandler(ChangeHandler handler)
{
    std::lock_guard lock(m_handlersMutex);
    // Ids count up from 1, so removing a stale id cannot drop a handler added later.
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
        // Handlers are copied and called unlocked, so one may add or remove handlers or write
        // settings; a handler removed during the loop may still be called once.
        handlers = m_changeHandlers.values();
    }
    for (const ChangeHandler& handler : handlers) {
        handler(key);
    }
}

// An invalid QVariant makes setValues drop the key, write and notify; a key not stored causes
// nothing.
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
        const QVariant value = SettingsValues::normalised(it.value());
        if (value.isValid()) {
            m_registered.insert(it.key(), value);
            // A static default replaces any provider for the key, and registerDefaultProvider
            // drops a static default, so each key has at most one source.
            m_providers.remove(it.key());
        }
    }
}

void UserDefaults::registerDefaultProvider(const QString& key, DefaultProvider provider)
{
    std::unique_lock lock(m_mutex);
    // This also discards a value an earlier provider computed, so the new provider runs on the
    // next read; a null provider leaves the key without a default.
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

// Takes the unique_lock itself because registeredLocked may release and retake it while a provider
// runs.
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
    const QVariant value = SettingsValues::normalised(compute());
    lock.lock();
    if (!value.isValid()) {
        return {};
    }
    // Another thread may have settled the default while the lock was released; that value is
    // returned so every reader sees the same one.
    const auto settled = m_registered.constFind(key);
    if (settled != m_registered.constEnd()) {
        return *settled;
    }
    // A provider withdrawn while it ran has its result dropped, and the read has no default.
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
    // Cleared first, so reloading from a missing or unreadable file leaves the store empty rather
    // than stale.
    m_values.clear();
    if (m_file.isEmpty()) {
        return;
    }
    QFile file(m_file);
    if (!file.exists()) {
        return;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        // A file that exists but cannot be opened is only logged; it is neither set aside nor
        // reported as a fault.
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
    // Two set-asides within the same second get "-2", "-3" and so on after the stamp.
    for (int n = 2; QFileInfo::exists(aside); ++n) {
        aside = m_file + QStringLiteral(".unreadable-%1-%2").arg(stamp).arg(n);
    }
    const bool moved = QFile::rename(m_file, aside);
    // Blank or white-space-only bytes are described as "empty" instead of with the parser's
    // message.
    const QString reason = bytes.trimmed().isEmpty() ? QStringLiteral("empty") : error;
    return moved
               ? QStringLiteral("Settings file %1 was unreadable (%2); set aside as %3").arg(m_file, reason, aside)
               : QStringLiteral("Settings file %1 was unreadable (%2) and could not be set aside").arg(m_file, reason);
}

UserDefaults::Written UserDefaults::save(const QHash<QString, SettingsChange>& changes,
                                         const QHash<QString, QVariant>& all)
{
    Written written;
    // Memory-only store: success with no before or after, so writePending merges nothing back.
    if (m_file.isEmpty()) {
        written.ok = true;
        return written;
    }
    const auto failed = [this](const QString& reason) {
        const QString text = QStringLiteral("Settings could not be saved to %1: %2").arg(m_file, reason);
        qWarning("%s", qUtf8Printable(text));
        report({Fault::Kind::unwritable, text});
    };
    const QString folder = QFileInfo(m_file).absolutePath();
    if (!Paths::ensurePrivateFolder(folder)) {
        failed(QStringLiteral("the folder could not be made private"));
        return written;
    }
    // Another copy of the program may write the same file: between reading it and putting the new one in place,
    // nobody else may. A holder that has died leaves a stale lock, which is taken over.
    QLockFile lock(m_file + QStringLiteral(".lock"));
    // The lock file is held until the function returns, on every path, through QLockFile's
    // destructor.
    if (!lock.tryLock(kLockWait)) {
        // A live holder this slow is stuck; the change still goes in, whole, as the file is replaced atomically.
        qWarning("Settings file %s stayed locked; writing without the lock", qUtf8Printable(m_file));
    }
    // `all` is written as is when the file is missing or unreadable; otherwise the file's values
    // are the base and each change gets the file's value and this copy's.
    QHash<QString, QVariant> values = all;
    QFile current(m_file);
    if (current.exists()) {
        if (!current.open(QIODevice::ReadOnly)) {
            failed(current.errorString());
            return written;
        }
        const QByteArray bytes = current.readAll();
        current.close();
        QString error;
        if (std::optional<QHash<QString, QVariant>> stored = valuesFromFile(bytes, &error)) {
            written.before = *stored;
            values = std::move(*stored);
            for (auto it = changes.constBegin(); it != changes.constEnd(); ++it) {
                const QVariant value = it.value().applyTo(values.value(it.key()), all.value(it.key()));
                // An invalid result removes the key, so a replacement for a key this copy does not
                // hold deletes it from the file.
                if (value.isValid()) {
                    values.insert(it.key(), value);
                } else {
                    values.remove(it.key());
                }
            }
        } else {
            // The rename frees the path, so the save below creates the file afresh with this
            // copy's whole store.
            const QString text = setAside(bytes, error) + QStringLiteral("; this run's settings written in its place");
            qWarning("%s", qUtf8Printable(text));
            report({Fault::Kind::setAside, text});
        }
    }
    QSaveFile file(m_file);
    if (!file.open(QIODevice::WriteOnly)) {
        failed(file.errorString());
        return written;
    }
    // Private before the first byte goes in.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // QSaveFile writes to a temporary file and commit() renames it into place, so an interrupted
    // write leaves the old file whole.
    file.write(fileFromValues(values));
    if (!file.commit()) {
        failed(file.errorString());
        return written;
    }
    // Permissions are set again on the final path once the renamed file is in place.
    Paths::makePrivateFile(m_file);
    written.ok = true;
    // The merged content, which writePending copies back into memory for merged keys.
    written.after = std::move(values);
    return written;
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
            // Only resetForTests clears this flag.
            m_writeFaultReported = true;
        }
        // Without a handler the fault waits for setFaultHandler; with one, it is called after
        // m_faultMutex is released, so the handler may itself cause another report.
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
        // Queued faults go only to a non-null handler; setting null keeps them queued. They are
        // delivered outside the lock, on the calling thread.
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
        // Waiting changes are discarded, not written, before the file is read again; the defaults
        // are registered once m_mutex is released.
        store.m_pending.clear();
        store.loadLocked();
    }
    SettingsKeys::registerDefaults(store);
}

void UserDefaults::resetForTests()
{
    UserDefaults& store = standard();
    {
        // m_writeMutex is taken before m_mutex, the order the writers use, so a write in progress
        // finishes first; the file is then deleted and a write fault may be reported again.
        std::lock_guard writing(store.m_writeMutex);
        std::unique_lock lock(store.m_mutex);
        store.clearRegistrationLocked();
        store.m_values.clear();
        store.m_pending.clear();
        {
            std::lock_guard faults(store.m_faultMutex);
            store.m_writeFaultReported = false;
        }
        if (!store.m_file.isEmpty()) {
            QFile::remove(store.m_file);
        }
    }
    SettingsKeys::registerDefaults(store);
}
