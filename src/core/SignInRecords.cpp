/*
 * Decodes the service's sign-in reply into nested records and encodes them back to JSON. Each
 * record's fromJson calls decode, which builds a FieldReader over the object and runs that
 * record's readFields overload. readFields asks the reader for each key in turn, and each nested
 * object or array of objects gets its own reader whose path extends the parent's. All readers
 * write into the one caller-supplied error string, so the caller sees the first failure anywhere,
 * with its dotted path. The toJson methods write the same keys back and leave out any optional
 * field that is absent.
 */
#include "core/SignInRecords.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <cmath>
#include <limits>

namespace {

// Reads the fields of one JSON object, stopping at the first failure and describing it with the field's path.
class FieldReader
{
public:
    // path is this object's dotted position inside the reply and is empty at the top. error may be
    // null, and every nested reader made from this one shares it.
    FieldReader(const QJsonObject& json, QString path, QString* error)
        : m_json(json), m_path(std::move(path)), m_error(error)
    {
    }

    // Overload resolution on out's type picks the rule: plain types go through required, and
    // std::optional types go through optional.
    bool text(const char* key, QString& out) { return required(key, out, &FieldReader::asText); }
    bool text(const char* key, std::optional<QString>& out) { return optional(key, out, &FieldReader::asText); }
    bool boolean(const char* key, bool& out) { return required(key, out, &FieldReader::asBool); }
    bool int32(const char* key, qint32& out) { return required(key, out, &FieldReader::asInt32); }
    bool textList(const char* key, QStringList& out) { return required(key, out, &FieldReader::asTextList); }
    bool textList(const char* key, std::optional<QStringList>& out)
    {
        return optional(key, out, &FieldReader::asTextList);
    }
    // Nested objects are decoded by asRecord, which hands them to the readFields overload for T.
    template <typename T> bool record(const char* key, T& out) { return required(key, out, &FieldReader::asRecord<T>); }
    template <typename T> bool record(const char* key, std::optional<T>& out)
    {
        return optional(key, out, &FieldReader::asRecord<T>);
    }
    template <typename T> bool recordList(const char* key, std::optional<QList<T>>& out)
    {
        return optional(key, out, &FieldReader::asRecordList<T>);
    }

private:
    // A pointer to one of the as* converters, so that required and optional can share the missing
    // and null handling and differ only in the conversion.
    template <typename T> using Convert = bool (FieldReader::*)(const QJsonValue&, const QString&, T&);

    // Missing and null get separate messages, and both fail before the converter runs. The
    // converter writes straight into out, so a failed read can leave it partly filled; decode then
    // throws the whole record away.
    template <typename T> bool required(const char* key, T& out, Convert<T> convert)
    {
        const QString name = QString::fromLatin1(key);
        const QJsonValue value = m_json.value(name);
        if (value.isUndefined()) {
            return fail(fieldPath(name), QStringLiteral("required key is missing"));
        }
        if (value.isNull()) {
            return fail(fieldPath(name), QStringLiteral("required value is null"));
        }
        return (this->*convert)(value, fieldPath(name), out);
    }

    // A missing or null value resets out and succeeds. Any other value must convert, and it is
    // decoded into a temporary, so a value that fails leaves out as it was.
    template <typename T> bool optional(const char* key, std::optional<T>& out, Convert<T> convert)
    {
        const QString name = QString::fromLatin1(key);
        const QJsonValue value = m_json.value(name);
        if (value.isUndefined() || value.isNull()) {
            out.reset();
            return true;
        }
        T decoded{};
        if (!(this->*convert)(value, fieldPath(name), decoded)) {
            return false;
        }
        out = std::move(decoded);
        return true;
    }

    bool asText(const QJsonValue& value, const QString& path, QString& out)
    {
        if (!value.isString()) {
            return fail(path, QStringLiteral("expected a string"));
        }
        out = value.toString();
        return true;
    }

    bool asBool(const QJsonValue& value, const QString& path, bool& out)
    {
        if (!value.isBool()) {
            return fail(path, QStringLiteral("expected true or false"));
        }
        out = value.toBool();
        return true;
    }

    // JSON numbers arrive as double. 3.0 gives 3, 2.5 fails because trunc gives 2, and 2147483648
    // fails because it is above the qint32 maximum of 2147483647.
    bool asInt32(const QJsonValue& value, const QString& path, qint32& out)
    {
        if (!value.isDouble()) {
            return fail(path, QStringLiteral("expected a number"));
        }
        const double number = value.toDouble();
        if (std::trunc(number) != number || number < std::numeric_limits<qint32>::min() ||
            number > std::numeric_limits<qint32>::max()) {
            return fail(path, QStringLiteral("expected a whole number that fits 32 bits"));
        }
        out = static_cast<qint32>(number);
        return true;
    }

    // An empty array gives an empty list and succeeds. A non-string at index 2 of "eulas" under
    // "login-flags" fails with the path "login-flags.eulas[2]".
    bool asTextList(const QJsonValue& value, const QString& path, QStringList& out)
    {
        if (!value.isArray()) {
            return fail(path, QStringLiteral("expected an array"));
        }
        const QJsonArray array = value.toArray();
        out.clear();
        for (qsizetype i = 0; i < array.size(); ++i) {
            QString element;
            if (!asText(array.at(i), elementPath(path, i), element)) {
                return false;
            }
            out.append(element);
        }
        return true;
    }

    // Declared here but defined after the readFields overloads, so that its call to readFields can
    // find them.
    template <typename T> bool asRecord(const QJsonValue& value, const QString& path, T& out);

    // One element that fails fails the whole list, and its index is added to the path.
    template <typename T> bool asRecordList(const QJsonValue& value, const QString& path, QList<T>& out)
    {
        if (!value.isArray()) {
            return fail(path, QStringLiteral("expected an array"));
        }
        const QJsonArray array = value.toArray();
        out.clear();
        for (qsizetype i = 0; i < array.size(); ++i) {
            T element{};
            if (!asRecord(array.at(i), elementPath(path, i), element)) {
                return false;
            }
            out.append(std::move(element));
        }
        return true;
    }

    // At the top the path is empty, so the key stands alone. Inside "organizations", the key "id"
    // becomes "organizations.id".
    QString fieldPath(const QString& key) const { return m_path.isEmpty() ? key : m_path + QLatin1Char('.') + key; }
    static QString elementPath(const QString& path, qsizetype index)
    {
        return path + QLatin1Char('[') + QString::number(index) + QLatin1Char(']');
    }

    // Always returns false, so that callers can write "return fail(...)". With a null error
    // pointer nothing is recorded.
    bool fail(const QString& path, const QString& what)
    {
        if (m_error) {
            *m_error = path + QStringLiteral(": ") + what;
        }
        return false;
    }

    // A reference and not a copy: the object must outlive the reader. asRecord keeps its local
    // copy alive while the nested reader uses it.
    const QJsonObject& m_json;
    QString m_path;
    QString* m_error;
};

// Each record's field list, with the path of the object it is read from.
bool readFields(FieldReader& r, UserRoles& out)
{
    // All three fields are optional, so an empty object decodes to a UserRoles with every field
    // absent.
    return r.text("dictation", out.dictation) && r.text("customeradmin", out.customeradmin) &&
           r.text("matching", out.matching);
}

bool readFields(FieldReader& r, Credential& out)
{
    // All three fields are required and must be JSON strings. A number under "expiration_millis"
    // fails with "expected a string".
    return r.text("password_strength", out.password_strength) && r.text("expiration_millis", out.expiration_millis) &&
           r.text("expiration_notification_days", out.expiration_notification_days);
}

bool readFields(FieldReader& r, LoginFlags& out)
{
    // mfa_url is the only optional field here. Because && stops at the first false, the order of
    // these reads decides which key is reported when several are wrong.
    return r.boolean("accepted_eula", out.accepted_eula) && r.boolean("accepted_voice_eula", out.accepted_voice_eula) &&
           r.textList("eulas", out.eulas) && r.boolean("password_change_required", out.password_change_required) &&
           r.boolean("settings_initialized", out.settings_initialized) && r.text("mfa_url", out.mfa_url);
}

bool readFields(FieldReader& r, Children& out)
{
    // creationDateTimestamp must be a whole number that fits in 32 bits.
    return r.text("name", out.name) && r.text("id", out.id) && r.text("identifier", out.identifier) &&
           r.boolean("enabled", out.enabled) && r.text("level", out.level) &&
           r.int32("creationDateTimestamp", out.creationDateTimestamp);
}

bool readFields(FieldReader& r, Organizations& out)
{
    // children and parent are optional. One bad element in children fails the whole organization,
    // and with it the whole reply.
    return r.text("name", out.name) && r.text("id", out.id) && r.text("identifier", out.identifier) &&
           r.boolean("enabled", out.enabled) && r.text("level", out.level) &&
           r.int32("creationTimestamp", out.creationTimestamp) && r.recordList("children", out.children) &&
           r.textList("parent", out.parent);
}

bool readFields(FieldReader& r, LoginCodable& out)
{
    // user_roles and credential are required objects: a missing "user_roles" fails even though
    // every field inside it is optional. "login-flags" and "organizations" may be missing or null.
    return r.text("error_text", out.error_text) && r.record("user_roles", out.user_roles) &&
           r.text("user_id", out.user_id) && r.text("compatible_version", out.compatible_version) &&
           r.text("server_current_millis", out.server_current_millis) && r.record("credential", out.credential) &&
           r.record("login-flags", out.login_flags) && r.record("organizations", out.organizations);
}

// The nested reader starts at this value's path. For example, element 1 of children under
// organizations reads "id" as "organizations.children[1].id".
template <typename T> bool FieldReader::asRecord(const QJsonValue& value, const QString& path, T& out)
{
    if (!value.isObject()) {
        return fail(path, QStringLiteral("expected an object"));
    }
    const QJsonObject object = value.toObject();
    FieldReader nested(object, path, m_error);
    return readFields(nested, out);
}

// out is filled in place and returned only if every field read. The error path starts empty, so
// top-level keys carry no prefix.
template <typename T> std::optional<T> decode(const QJsonObject& json, QString* error)
{
    T out{};
    FieldReader reader(json, QString(), error);
    if (!readFields(reader, out)) {
        return std::nullopt;
    }
    return out;
}

// An absent value writes no key at all (not null), so decoding the output leaves the field absent
// again.
void insertIfPresent(QJsonObject& json, const char* key, const std::optional<QString>& value)
{
    if (value) {
        json.insert(QString::fromLatin1(key), *value);
    }
}

} // namespace

std::optional<UserRoles> UserRoles::fromJson(const QJsonObject& json, QString* error)
{
    return decode<UserRoles>(json, error);
}

// An all-absent UserRoles encodes as {}, which decodes back to the same record.
QJsonObject UserRoles::toJson() const
{
    QJsonObject json;
    insertIfPresent(json, "dictation", dictation);
    insertIfPresent(json, "customeradmin", customeradmin);
    insertIfPresent(json, "matching", matching);
    return json;
}

std::optional<Credential> Credential::fromJson(const QJsonObject& json, QString* error)
{
    return decode<Credential>(json, error);
}

QJsonObject Credential::toJson() const
{
    // Required fields are always written, even when empty, because decoding needs every one of
    // them.
    return {{QStringLiteral("password_strength"), password_strength},
            {QStringLiteral("expiration_millis"), expiration_millis},
            {QStringLiteral("expiration_notification_days"), expiration_notification_days}};
}

std::optional<LoginFlags> LoginFlags::fromJson(const QJsonObject& json, QString* error)
{
    return decode<LoginFlags>(json, error);
}

QJsonObject LoginFlags::toJson() const
{
    // eulas is always written as an array, [] when empty, because it is required on decoding.
    QJsonObject json{{QStringLiteral("accepted_eula"), accepted_eula},
                     {QStringLiteral("accepted_voice_eula"), accepted_voice_eula},
                     {QStringLiteral("eulas"), QJsonArray::fromStringList(eulas)},
                     {QStringLiteral("password_change_required"), password_change_required},
                     {QStringLiteral("settings_initialized"), settings_initialized}};
    insertIfPresent(json, "mfa_url", mfa_url);
    return json;
}

std::optional<Children> Children::fromJson(const QJsonObject& json, QString* error)
{
    return decode<Children>(json, error);
}

QJsonObject Children::toJson() const
{
    return {{QStringLiteral("name"), name},
            {QStringLiteral("id"), id},
            {QStringLiteral("identifier"), identifier},
            {QStringLiteral("enabled"), enabled},
            {QStringLiteral("level"), level},
            {QStringLiteral("creationDateTimestamp"), creationDateTimestamp}};
}

std::optional<Organizations> Organizations::fromJson(const QJsonObject& json, QString* error)
{
    return decode<Organizations>(json, error);
}

QJsonObject Organizations::toJson() const
{
    QJsonObject json{{QStringLiteral("name"), name},
                     {QStringLiteral("id"), id},
                     {QStringLiteral("identifier"), identifier},
                     {QStringLiteral("enabled"), enabled},
                     {QStringLiteral("level"), level},
                     {QStringLiteral("creationTimestamp"), creationTimestamp}};
    // children is written only when present. An empty list is written as [], so it decodes back as
    // present and empty rather than absent.
    if (children) {
        QJsonArray array;
        for (const Children& child : *children) {
            array.append(child.toJson());
        }
        json.insert(QStringLiteral("children"), array);
    }
    if (parent) {
        json.insert(QStringLiteral("parent"), QJsonArray::fromStringList(*parent));
    }
    return json;
}

// Three stages each fail with their own message: the text must parse, the top level must be an
// object, and then the fields must decode. A body of "[1]" parses but fails the object check.
std::optional<LoginCodable> LoginCodable::fromJson(const QByteArray& body, QString* error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        if (error) {
            *error = QStringLiteral("not JSON: %1 at offset %2").arg(parseError.errorString()).arg(parseError.offset);
        }
        return std::nullopt;
    }
    if (!document.isObject()) {
        if (error) {
            *error = QStringLiteral("expected a JSON object");
        }
        return std::nullopt;
    }
    return fromJson(document.object(), error);
}

std::optional<LoginCodable> LoginCodable::fromJson(const QJsonObject& json, QString* error)
{
    return decode<LoginCodable>(json, error);
}

QJsonObject LoginCodable::toJson() const
{
    // user_roles and credential are always nested, while the two optional records are added only
    // when present.
    QJsonObject json{{QStringLiteral("error_text"), error_text},
                     {QStringLiteral("user_roles"), user_roles.toJson()},
                     {QStringLiteral("user_id"), user_id},
                     {QStringLiteral("compatible_version"), compatible_version},
                     {QStringLiteral("server_current_millis"), server_current_millis},
                     {QStringLiteral("credential"), credential.toJson()}};
    if (login_flags) {
        json.insert(QStringLiteral("login-flags"), login_flags->toJson());
    }
    if (organizations) {
        json.insert(QStringLiteral("organizations"), organizations->toJson());
    }
    return json;
}
