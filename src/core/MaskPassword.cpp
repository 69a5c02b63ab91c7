/*
 * Masks secrets in a message before it is logged. MaskPassword::maskPassword first checks that
 * "params" holds the exact key "authorization", then passes the whole message to the recursive
 * maskSecrets overloads. These walk JSON objects and arrays and variant maps, hashes and lists.
 * They replace the value of every member whose name isSecretName accepts with mask(), whatever
 * that value is, and copy everything else unchanged. A message that fails the check is replaced
 * whole by a single unableToMaskKey() member, so none of it reaches the log.
 */
#include "core/MaskPassword.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QMetaType>
#include <QRegularExpression>

namespace {

// Declared ahead because the object overload and the value overload call each other.
QJsonValue maskSecrets(const QJsonValue& value);

QJsonObject maskSecrets(const QJsonObject& object)
{
    QJsonObject masked;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        // A secret member's whole value, even an object or array, becomes the mask string; other
        // values recurse, so {"a":{"Password":1}} gives {"a":{"Password":mask()}}.
        masked.insert(it.key(), MaskPassword::isSecretName(it.key()) ? QJsonValue(MaskPassword::mask())
                                                                     : maskSecrets(it.value()));
    }
    return masked;
}

QJsonValue maskSecrets(const QJsonValue& value)
{
    if (value.isObject()) {
        return maskSecrets(value.toObject());
    }
    if (value.isArray()) {
        QJsonArray masked;
        for (const QJsonValue& item : value.toArray()) {
            masked.append(maskSecrets(item));
        }
        return masked;
    }
    return value;
}

QVariant maskSecrets(const QVariant& value);

// A map or hash of variants, masked member by member.
template <typename Members> QVariant maskMembers(Members masked)
{
    for (auto it = masked.begin(); it != masked.end(); ++it) {
        // The container arrives by value, so the caller's copy is untouched; returning it as a
        // QVariant keeps it a map or a hash.
        it.value() = MaskPassword::isSecretName(it.key()) ? QVariant(MaskPassword::mask()) : maskSecrets(it.value());
    }
    return masked;
}

// The same for variants, each container keeping its kind.
QVariant maskSecrets(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QVariantMap:
        return maskMembers(value.toMap());
    case QMetaType::QVariantHash:
        return maskMembers(value.toHash());
    case QMetaType::QVariantList: {
        QVariantList masked = value.toList();
        for (QVariant& item : masked) {
            item = maskSecrets(item);
        }
        return masked;
    }
    case QMetaType::QJsonObject:
        return maskSecrets(value.toJsonObject());
    case QMetaType::QJsonArray:
        // A QJsonArray goes through the QJsonValue overload and back, so it comes out as a
        // QJsonArray and not as a variant list.
        return maskSecrets(QJsonValue(value.toJsonArray())).toArray();
    default:
        // Scalars and other types pass unchanged; a value is only masked by the name of its member
        // one level up.
        return value;
    }
}

} // namespace

QString MaskPassword::mask()
{
    return QStringLiteral("DGHHPU-CYJIZDS");
}

QString MaskPassword::unableToMaskKey()
{
    return QStringLiteral("UNABLE TO MASK PASSWORD. NOT INCLUDING IN LOG");
}

bool MaskPassword::isSecretName(QStringView name)
{
    // The account's password-strength rule names the password but is no secret, and support reads it.
    static const QRegularExpression strength(QStringLiteral("^password[_-]?strength$"),
                                             QRegularExpression::CaseInsensitiveOption);
    // Anchored and case-insensitive: "Password_Strength" and "passwordStrength" are not secret,
    // but "passwordStrengthRule" and "newPassword" still are.
    if (strength.match(name).hasMatch()) {
        return false;
    }
    return name.contains(QLatin1String("password"), Qt::CaseInsensitive) ||
           name.contains(QLatin1String("ecreds"), Qt::CaseInsensitive) ||
           name.contains(QLatin1String("authorization"), Qt::CaseInsensitive);
}

QVariantMap MaskPassword::maskPassword(const QVariantMap& message)
{
    const QVariant params = message.value(QStringLiteral("params"));
    const QString key = QStringLiteral("authorization");
    const int type = params.typeId();
    // The key must be exactly "authorization" in lower case; an "Authorization" key counts as not
    // found, although isSecretName would mask it.
    const bool found = (type == QMetaType::QVariantMap && params.toMap().contains(key)) ||
                       (type == QMetaType::QVariantHash && params.toHash().contains(key)) ||
                       (type == QMetaType::QJsonObject && params.toJsonObject().contains(key));
    if (!found) {
        // Nothing of the message survives here, not even members that could have been masked.
        return {{unableToMaskKey(), QString()}};
    }
    return maskSecrets(QVariant(message)).toMap();
}

QJsonObject MaskPassword::maskPassword(const QJsonObject& message)
{
    const QJsonValue params = message.value(QStringLiteral("params"));
    if (!params.isObject() || !params.toObject().contains(QStringLiteral("authorization"))) {
        return {{unableToMaskKey(), QString()}};
    }
    return maskSecrets(message);
}
