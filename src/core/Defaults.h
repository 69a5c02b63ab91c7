#pragma once

// Typed settings keys over UserDefaults.
//
//   DefaultsKey<T> names one setting: its stored name, its value type and its default (a fixed value, or one
//   worked out when the setting is first read in a run). Every key of the application is declared once, in
//   SettingsKeys.h. Reading and writing:
//
//     int size = Defaults::get(SettingsKeys::bufferSize);
//     Defaults::set(SettingsKeys::bufferSize, 8000);
//     Defaults::remove(SettingsKeys::bufferSize);     // back to the default
//
//   A stored value that cannot be read as the key's type reads as the default. Values are stored as plain values
//   under the key's name (enumerations as their raw values), so plain reads of UserDefaults::standard() see the
//   same values; optional keys register no default and read std::nullopt when nothing is stored.
//
// Supported value types: bool, int, quint64, double, QString, QStringList, QUrl (as its text), enumerations with
// a RawRepresentable specialisation, and std::optional of any of these.

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <concepts>
#include <limits>
#include <optional>
#include <type_traits>

#include "core/UserDefaults.h"

// Specialise for an enumeration stored by its raw value: `using Raw = int` (or QString), `static Raw raw(E)` and
// `static std::optional<E> fromRaw(const Raw&)`.
template <typename E> struct RawRepresentable;

template <typename E>
concept IsRawRepresentable = requires
{
    typename RawRepresentable<E>::Raw;
};

// How a value type is kept in the store. `read` is strict: anything that is not that type gives std::nullopt.
template <typename T> struct DefaultsBridge;

namespace DefaultsBridging {
std::optional<bool> readBool(const QVariant& stored);
std::optional<long long> readInteger(const QVariant& stored);
std::optional<quint64> readUnsigned(const QVariant& stored);
std::optional<double> readDouble(const QVariant& stored);
std::optional<QString> readString(const QVariant& stored);
std::optional<QStringList> readStringList(const QVariant& stored);
std::optional<QUrl> readUrl(const QVariant& stored);
} // namespace DefaultsBridging

template <> struct DefaultsBridge<bool>
{
    static std::optional<bool> read(const QVariant& v) { return DefaultsBridging::readBool(v); }
    static QVariant write(bool value) { return value; }
};

template <> struct DefaultsBridge<int>
{
    static std::optional<int> read(const QVariant& v)
    {
        const auto n = DefaultsBridging::readInteger(v);
        if (!n || *n < std::numeric_limits<int>::min() || *n > std::numeric_limits<int>::max()) {
            return std::nullopt;
        }
        return static_cast<int>(*n);
    }
    static QVariant write(int value) { return static_cast<qlonglong>(value); }
};

template <> struct DefaultsBridge<quint64>
{
    static std::optional<quint64> read(const QVariant& v) { return DefaultsBridging::readUnsigned(v); }
    // Kept as a signed 64-bit integer like every other integer of the store (hot-key values fit with room to spare).
    static QVariant write(quint64 value)
    {
        if (value <= static_cast<quint64>(std::numeric_limits<qlonglong>::max())) {
            return static_cast<qlonglong>(value);
        }
        return static_cast<qulonglong>(value);
    }
};

template <> struct DefaultsBridge<double>
{
    static std::optional<double> read(const QVariant& v) { return DefaultsBridging::readDouble(v); }
    static QVariant write(double value) { return value; }
};

template <> struct DefaultsBridge<QString>
{
    static std::optional<QString> read(const QVariant& v) { return DefaultsBridging::readString(v); }
    static QVariant write(const QString& value) { return value; }
};

template <> struct DefaultsBridge<QStringList>
{
    static std::optional<QStringList> read(const QVariant& v) { return DefaultsBridging::readStringList(v); }
    static QVariant write(const QStringList& value) { return value; }
};

template <> struct DefaultsBridge<QUrl>
{
    static std::optional<QUrl> read(const QVariant& v) { return DefaultsBridging::readUrl(v); }
    static QVariant write(const QUrl& value) { return value.toString(QUrl::FullyEncoded); }
};

template <IsRawRepresentable E> struct DefaultsBridge<E>
{
    using Raw = typename RawRepresentable<E>::Raw;
    static std::optional<E> read(const QVariant& v)
    {
        const std::optional<Raw> raw = DefaultsBridge<Raw>::read(v);
        return raw ? RawRepresentable<E>::fromRaw(*raw) : std::nullopt;
    }
    static QVariant write(E value) { return DefaultsBridge<Raw>::write(RawRepresentable<E>::raw(value)); }
};

template <typename T> struct IsOptional : std::false_type
{
};
template <typename T> struct IsOptional<std::optional<T>> : std::true_type
{
    using Wrapped = T;
};

// The untyped face of a key, which lets the store register every default when it is created.
class DefaultsKeyBase
{
public:
    const QString& name() const { return m_name; }
    // Puts this key's default into the store's registration domain (nothing for optional keys).
    virtual void registerDefault(UserDefaults& store) const = 0;

protected:
    explicit DefaultsKeyBase(QString name) : m_name(std::move(name)) {}
    ~DefaultsKeyBase() = default;

private:
    QString m_name;
};

template <typename T> class DefaultsKey final : public DefaultsKeyBase
{
public:
    using Value = T;
    using Compute = T (*)();

    DefaultsKey(QString name, T defaultValue) : DefaultsKeyBase(std::move(name)), m_default(std::move(defaultValue)) {}
    // The default is `compute()`, worked out when the setting is first read in the run and kept until it ends.
    DefaultsKey(QString name, Compute compute) : DefaultsKeyBase(std::move(name)), m_compute(compute) {}

    bool hasComputedDefault() const { return m_compute != nullptr; }

    // The default as the store sees it now (for a computed default: the value kept for this run).
    T defaultValue(const UserDefaults& store) const
    {
        if (!m_compute) {
            return m_default;
        }
        const std::optional<T> kept = readStored(store.registeredDefault(name()));
        return kept ? *kept : m_compute();
    }

    static std::optional<T> readStored(const QVariant& stored)
    {
        if constexpr (IsOptional<T>::value) {
            using W = typename IsOptional<T>::Wrapped;
            const std::optional<W> value = DefaultsBridge<W>::read(stored);
            return value ? std::optional<T>(T(*value)) : std::nullopt;
        } else {
            return DefaultsBridge<T>::read(stored);
        }
    }

    static QVariant toStored(const T& value)
    {
        if constexpr (IsOptional<T>::value) {
            using W = typename IsOptional<T>::Wrapped;
            return value ? DefaultsBridge<W>::write(*value) : QVariant();
        } else {
            return DefaultsBridge<T>::write(value);
        }
    }

    void registerDefault(UserDefaults& store) const override
    {
        if (m_compute) {
            const Compute compute = m_compute;
            store.registerDefaultProvider(name(), [compute] { return toStored(compute()); });
            return;
        }
        const QVariant stored = toStored(m_default);
        if (stored.isValid()) {
            store.registerDefaults({{name(), stored}});
        }
    }

private:
    T m_default{};
    Compute m_compute = nullptr;
};

namespace Defaults {

template <typename T> T get(const DefaultsKey<T>& key, const UserDefaults& store = UserDefaults::standard())
{
    const std::optional<T> stored = DefaultsKey<T>::readStored(store.storedValue(key.name()));
    return stored ? *stored : key.defaultValue(store);
}

// Stores the value at once. For an optional key, std::nullopt removes what is stored.
template <typename T>
void set(const DefaultsKey<T>& key, const std::type_identity_t<T>& value,
         UserDefaults& store = UserDefaults::standard())
{
    store.set(key.name(), DefaultsKey<T>::toStored(value));
}

// Removes the stored value, so the setting reads its default again.
template <typename T> void remove(const DefaultsKey<T>& key, UserDefaults& store = UserDefaults::standard())
{
    store.remove(key.name());
}

template <typename T>
bool hasStoredValue(const DefaultsKey<T>& key, const UserDefaults& store = UserDefaults::standard())
{
    return store.hasStoredValue(key.name());
}

} // namespace Defaults
