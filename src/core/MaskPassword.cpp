#include "core/MaskPassword.h"

#include <QJsonValue>
#include <QMetaType>

QString MaskPassword::mask()
{
    return QStringLiteral("DGHHPU-CYJIZDS");
}

QString MaskPassword::unableToMaskKey()
{
    return QStringLiteral("UNABLE TO MASK PASSWORD. NOT INCLUDING IN LOG");
}

QVariantMap MaskPassword::maskPassword(const QVariantMap& message)
{
    const QVariant params = message.value(QStringLiteral("params"));
    const QString key = QStringLiteral("authorization");
    const int type = params.typeId();
    if (type == QMetaType::QVariantMap) {
        QVariantMap masked = params.toMap();
        if (masked.contains(key)) {
            masked.insert(key, mask());
            QVariantMap result = message;
            result.insert(QStringLiteral("params"), masked);
            return result;
        }
    } else if (type == QMetaType::QVariantHash) {
        QVariantHash masked = params.toHash();
        if (masked.contains(key)) {
            masked.insert(key, mask());
            QVariantMap result = message;
            result.insert(QStringLiteral("params"), masked);
            return result;
        }
    } else if (type == QMetaType::QJsonObject) {
        QJsonObject masked = params.toJsonObject();
        if (masked.contains(key)) {
            masked.insert(key, mask());
            QVariantMap result = message;
            result.insert(QStringLiteral("params"), masked);
            return result;
        }
    }
    return {{unableToMaskKey(), QString()}};
}

QJsonObject MaskPassword::maskPassword(const QJsonObject& message)
{
    const QJsonValue params = message.value(QStringLiteral("params"));
    const QString key = QStringLiteral("authorization");
    if (params.isObject() && params.toObject().contains(key)) {
        QJsonObject masked = params.toObject();
        masked.insert(key, mask());
        QJsonObject result = message;
        result.insert(QStringLiteral("params"), masked);
        return result;
    }
    return {{unableToMaskKey(), QString()}};
}
