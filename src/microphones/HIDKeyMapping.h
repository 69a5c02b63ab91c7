#pragma once

#include <QString>
#include <optional>
#include <utility>
#include <vector>

// The fixed tables that turn a microphone's input report into a button and a button into a command word.
class HIDKeyMapping
{
public:
    using Table = std::vector<std::pair<QString, QString>>;

    // Report key of the 9-byte family → button.
    static const Table& longReportButtons();
    // Report key of the 3-byte family → button.
    static const Table& shortReportButtons();
    // Button → command word; an empty word means no command.
    static const Table& standardCommands();
    // The same buttons with the Quillmarsh button map (setting "quillmarshkeys").
    static const Table& quillmarshCommands();

    // The first row of `table` whose key is `key`.
    static std::optional<QString> lookup(const Table& table, const QString& key);
};
