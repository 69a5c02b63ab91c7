#pragma once

#include <QJsonValue>
#include <QVariant>

// The kinds of value the settings store keeps, and their form in its JSON file.
namespace SettingsValues {

// The one in-memory form of a value (what the store keeps); an invalid QVariant for kinds it does not keep.
QVariant normalised(const QVariant& value);
// A normalised value as JSON, and back.
QJsonValue toJson(const QVariant& value);
QVariant fromJson(const QJsonValue& value);

} // namespace SettingsValues
