// The settings file as it is found on disk (an older version, another program or a damaged disk may have written
// it), and the clipboard history it holds: decoded, read through every typed and plain read, and written back.
#include <QStringList>

#include "FuzzCheck.h"
#include "core/Defaults.h"
#include "core/SettingsKeys.h"
#include "core/UserDefaults.h"

namespace {

// Every typed reading of a stored value answers a value of its type or none.
void readTyped(const QVariant& value)
{
    (void)DefaultsBridge<bool>::read(value);
    (void)DefaultsBridge<int>::read(value);
    (void)DefaultsBridge<quint64>::read(value);
    (void)DefaultsBridge<double>::read(value);
    (void)DefaultsBridge<QString>::read(value);
    (void)DefaultsBridge<QUrl>::read(value);
    (void)DefaultsBridge<DictationModes>::read(value);
    (void)DefaultsBridge<RecordingBehaviour>::read(value);
    (void)DefaultsBridge<LoggingLevel>::read(value);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The store's complaints about odd values would flood the fuzzer's output.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QString error;
    const std::optional<QHash<QString, QVariant>> values =
        UserDefaults::valuesFromFile(FuzzCheck::bytes(data, size), &error);
    if (!values) {
        FUZZ_CHECK(!error.isEmpty());
        return 0;
    }

    // A store in memory holding what the file held, with every default registered as at start-up.
    UserDefaults store{QString()};
    SettingsKeys::registerDefaults(store);
    for (auto it = values->constBegin(); it != values->constEnd(); ++it) {
        // What is read from the file is already in the one form the store keeps, so it reads the same before and
        // after the next write.
        FUZZ_CHECK(UserDefaults::normalisedValue(it.value()) == it.value());
        store.set(it.key(), it.value());
        readTyped(it.value());
        (void)store.string(it.key());
        (void)store.integer(it.key());
        (void)store.boolean(it.key());
        (void)store.doubleValue(it.key());
        (void)store.stringList(it.key());
        (void)store.data(it.key());
    }

    // What a write puts in the file reads back as the same values.
    const std::optional<QHash<QString, QVariant>> again =
        UserDefaults::valuesFromFile(UserDefaults::fileFromValues(*values));
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(*again == *values);

    // The clipboard history as the typed key reads it: a list of texts or, for anything else, the default.
    const QVariant history = values->value(SettingsKeys::clipboardHistory.name());
    if (const std::optional<QStringList> list = DefaultsBridge<QStringList>::read(history)) {
        FUZZ_CHECK(list->size() == history.toList().size());
    }
    return 0;
}
