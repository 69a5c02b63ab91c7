#pragma once

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <mutex>
#include <optional>

#include "core/SettingsChange.h"

// The plain key-value store behind the settings, shaped after the platform user defaults the rest of the system
// was written against:
// - values are plain property-list kinds: bool, integer, floating point, text, bytes, lists and maps of those;
// - a registration domain holds defaults that plain reads fall back on; it is never written to disk. A default may
//   be computed: it is then worked out when it is first read in the run and kept for the rest of the run;
// - every write goes to disk at once, atomically, as JSON in a file that only the user can read (0600, in a 0700
//   folder). A write puts only the keys this store changed on top of what the file holds at that moment, under a
//   lock file, so another copy of the program (on another display) keeps its own changes; what that copy changed
//   is read here at the next start. A list that both copies add to (prependDeferred) and a text both may leave
//   behind (appendText, take) are merged with the file's value instead of replacing it. Keys that only make sense
//   together (the account's) are always written together, as this copy holds them;
// - a change whose write failed stays to be written: it goes out with the next write, or at flushDeferred();
// - plain reads convert the way the macOS user defaults do (see the read functions below);
// - an unreadable (or empty) file is set aside as "<file>.unreadable-<time stamp>", each one kept, and the store
//   starts empty;
// - such a set-aside and a write that fails are reported as faults (a failing write once per run).
// All functions may be called from any thread.
class UserDefaults
{
public:
    using DefaultProvider = std::function<QVariant()>;

    // Backed by `file`; an empty name keeps everything in memory only.
    explicit UserDefaults(QString file);
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // The application's store at Paths::settingsFile(). Every typed settings key has registered its default by
    // the time this returns.
    static UserDefaults& standard();

    // The stored value, else the registered default, else an invalid QVariant.
    QVariant object(const QString& key) const;
    // Text as is; a number as its decimal text ("16000", "0.25"); a bool as "1" or "0". Anything else, or
    // nothing at all, is std::nullopt.
    std::optional<QString> string(const QString& key) const;
    // A number truncated toward zero; a bool as 1 or 0; text by its leading integer ("12abc" is 12, "abc" is 0).
    // Nothing reads 0.
    long long integer(const QString& key) const;
    // A number is true when not zero; text "YES"/"true" (any case) is true, "NO"/"false" false, otherwise true
    // when it reads as a non-zero number. Nothing reads false.
    bool boolean(const QString& key) const;
    // A number as is; a bool as 1 or 0; text by its leading number. Nothing reads 0.
    double doubleValue(const QString& key) const;
    // A list whose every element is text; otherwise std::nullopt.
    std::optional<QStringList> stringList(const QString& key) const;
    // Bytes; otherwise std::nullopt.
    std::optional<QByteArray> data(const QString& key) const;

    // Stores the value and writes the file. An invalid QVariant removes the key. A QStringList is kept as a list
    // of text, integers of every width as 64-bit integers.
    void set(const QString& key, const QVariant& value);
    void remove(const QString& key);
    // Several values in one write, so the file never holds some of them without the others. An invalid QVariant
    // removes its key.
    void setValues(const QVariantMap& values);
    // Stores the value for every reader at once, but writes the file later: at flushDeferred(), or with the next
    // immediate write. For values that change on a path that must not wait for the disk.
    void setDeferred(const QString& key, const QVariant& value);
    // Puts `entries` at the front of the list under `key` (newest first; with nothing stored, in front of the
    // registered default), keeping at most `limit` entries, and writes it later, as setDeferred() does. The write
    // puts them in front of the list as the file holds it then: entries another copy added stay.
    void prependDeferred(const QString& key, const QVariantList& entries, int limit);
    // Adds `text` to the text under `key`, after `separator` when there is one, and writes it: on top of the text
    // the file holds then, so another copy's text stays.
    void appendText(const QString& key, const QString& text, const QString& separator);
    // Removes the key and hands over its value as the file holds it at this moment (with what this copy added and
    // has not written yet), so that a value another copy left since this one started is taken too. When the
    // removal cannot be written, the value stays in the file (it is handed over again at the next start).
    std::optional<QVariant> take(const QString& key);
    // Whether changes wait to be written: deferred ones, or ones whose write failed.
    bool hasDeferredChanges() const;
    // Writes the file when changes wait; nothing otherwise.
    void flushDeferred();
    bool hasStoredValue(const QString& key) const;
    // The stored value only (no registered default); an invalid QVariant when nothing is stored.
    QVariant storedValue(const QString& key) const;

    // Adds or replaces registered defaults. Invalid QVariants are ignored.
    void registerDefaults(const QVariantMap& defaults);
    // A default worked out on first read (plain or typed) and then kept for the run.
    void registerDefaultProvider(const QString& key, DefaultProvider provider);
    // The registered default alone (computing it when needed); an invalid QVariant when none is registered.
    QVariant registeredDefault(const QString& key) const;

    struct Fault
    {
        enum class Kind {
            // The file could not be read as settings; it was set aside and the defaults are in use.
            setAside,
            // A change could not be written: it is tried again with the next write and at the end of the program.
            unwritable,
        };
        Kind kind;
        QString text;
    };
    using FaultHandler = std::function<void(const Fault& fault)>;
    // Receives the faults, those found before (the file is read before the log is set up) at once, later ones as
    // they happen, on the thread that met them.
    void setFaultHandler(FaultHandler handler);

    // Called after every change of a stored value (set or remove), on the thread that made it, with the key.
    using ChangeHandler = std::function<void(const QString& key)>;
    int addChangeHandler(ChangeHandler handler);
    void removeChangeHandler(int id);

    // Writes are immediate; kept for callers that want to say so.
    bool synchronize() { return true; }
    QString fileName() const { return m_file; }

    // The stored values a settings file's bytes hold (a value of no supported kind is left out); std::nullopt with
    // the reason when the bytes are not one JSON object. fileFromValues() is what a write puts in the file.
    static std::optional<QHash<QString, QVariant>> valuesFromFile(const QByteArray& bytes, QString* error = nullptr);
    static QByteArray fileFromValues(const QHash<QString, QVariant>& values);
    // The one in-memory form a value is kept in (what set() stores); an invalid QVariant for unsupported kinds.
    static QVariant normalisedValue(const QVariant& value);

    // For tests: starts a new "run" of the standard store: the registration domain is cleared and every typed
    // default registered again, and the stored values are read back from disk (reloadForTests) or erased along
    // with the file (resetForTests).
    static void reloadForTests();
    static void resetForTests();

private:
    void loadLocked();
    void notifyChange(const QString& key);
    // What a write found in the file and left there.
    struct Written
    {
        bool ok = false;
        // The file's values before the write; none when it was missing or unreadable.
        std::optional<QHash<QString, QVariant>> before;
        QHash<QString, QVariant> after;
    };
    // Whether the file holds a value under `key` now.
    bool fileHolds(const QString& key) const;
    // Notes a change of `key` (with m_mutex held).
    void recordLocked(const QString& key, const SettingsChange& change);
    // Writes the changes waiting (with m_writeMutex held); a change whose write failed waits again.
    Written writePending();
    // Takes the changes not yet written (with m_mutex held) for save(), each key with the keys kept together with it.
    QHash<QString, SettingsChange> takeChangesLocked();
    // Puts `changes` on top of the file as it is now (`all` holds this copy's values); `all` stands in for a file
    // that is missing or unreadable.
    Written save(const QHash<QString, SettingsChange>& changes, const QHash<QString, QVariant>& all);
    // Moves an unreadable file aside; the text of the fault.
    QString setAside(const QByteArray& bytes, const QString& error);
    QVariant registeredLocked(std::unique_lock<std::mutex>& lock, const QString& key) const;
    QVariant objectLocked(std::unique_lock<std::mutex>& lock, const QString& key) const;
    void clearRegistrationLocked();
    void report(const Fault& fault);

    QString m_file;
    mutable std::mutex m_mutex;
    std::mutex m_writeMutex;
    QHash<QString, QVariant> m_values;
    mutable QHash<QString, QVariant> m_registered;
    QHash<QString, DefaultProvider> m_providers;
    std::mutex m_faultMutex;
    FaultHandler m_faultHandler;
    QList<Fault> m_pendingFaults;
    bool m_writeFaultReported = false;
    std::mutex m_handlersMutex;
    QHash<int, ChangeHandler> m_changeHandlers;
    int m_nextHandler = 1;
    // Changes made here and not yet written (guarded by m_mutex).
    QHash<QString, SettingsChange> m_pending;
    // Groups of keys written together (guarded by m_mutex).
    QList<QStringList> m_together;
};
