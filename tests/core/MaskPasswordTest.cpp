#include <QJsonArray>
#include <QJsonObject>
#include <QVariantMap>
#include <gtest/gtest.h>

#include "core/MaskPassword.h"

namespace {

const QString unable = QStringLiteral("UNABLE TO MASK PASSWORD. NOT INCLUDING IN LOG");

QJsonObject startMessage(const QJsonValue& authorization)
{
    return QJsonObject{
        {QStringLiteral("apiVersion"), QStringLiteral("1.1")},
        {QStringLiteral("method"), QStringLiteral("STARTDICTATION")},
        {QStringLiteral("params"),
         QJsonObject{{QStringLiteral("id"), QStringLiteral("abc")},
                     {QStringLiteral("authorization"), authorization},
                     {QStringLiteral("snsContext"), QJsonObject{{QStringLiteral("selectionOffset"), 3}}}}},
    };
}

TEST(MaskPasswordTest, ReplacesOnlyTheAuthorizationWhateverItsValue)
{
    const QJsonValue values[] = {QStringLiteral("Basic dXNlcjpwYXNz"), QJsonValue(42), QJsonValue(QJsonValue::Null),
                                 QJsonArray{1, 2}};
    for (const QJsonValue& value : values) {
        const QJsonObject message = startMessage(value);
        QJsonObject expected = message;
        QJsonObject params = expected.value(QStringLiteral("params")).toObject();
        params.insert(QStringLiteral("authorization"), QStringLiteral("DGHHPU-CYJIZDS"));
        expected.insert(QStringLiteral("params"), params);

        EXPECT_EQ(MaskPassword::maskPassword(message), expected);
        // The map form used by callers that build messages as variants gives the same result.
        EXPECT_EQ(QJsonObject::fromVariantMap(MaskPassword::maskPassword(message.toVariantMap())), expected);
    }
}

TEST(MaskPasswordTest, MessagesWithoutAnAuthorizationAreReplacedByTheMarker)
{
    const QJsonObject cases[] = {
        QJsonObject{{QStringLiteral("params"), QJsonObject{{QStringLiteral("id"), QStringLiteral("abc")}}}},
        QJsonObject{{QStringLiteral("params"), QJsonObject{}}},
        QJsonObject{{QStringLiteral("method"), QStringLiteral("STARTDICTATION")}},
        QJsonObject{{QStringLiteral("params"), QStringLiteral("authorization")}},
        QJsonObject{{QStringLiteral("authorization"), QStringLiteral("top level is not params")}},
    };
    const QJsonObject marker{{unable, QString()}};
    for (const QJsonObject& message : cases) {
        EXPECT_EQ(MaskPassword::maskPassword(message), marker);
        const QVariantMap masked = MaskPassword::maskPassword(message.toVariantMap());
        ASSERT_EQ(masked.size(), 1);
        EXPECT_EQ(masked.value(unable), QVariant(QString()));
    }
}

TEST(MaskPasswordTest, VariantParamsKeepTheirKind)
{
    const QVariantMap params{{QStringLiteral("authorization"), QStringLiteral("secret")},
                             {QStringLiteral("id"), QStringLiteral("7")}};
    const QVariant kinds[] = {QVariant(params), QVariant(QVariantHash{{QStringLiteral("authorization"), 1}}),
                              QVariant(QJsonObject::fromVariantMap(params))};
    for (const QVariant& kind : kinds) {
        const QVariantMap masked = MaskPassword::maskPassword(QVariantMap{{QStringLiteral("params"), kind}});
        const QVariant maskedParams = masked.value(QStringLiteral("params"));
        EXPECT_EQ(maskedParams.typeId(), kind.typeId());
        EXPECT_EQ(maskedParams.toMap().value(QStringLiteral("authorization")).toString(),
                  QStringLiteral("DGHHPU-CYJIZDS"));
    }
}

TEST(MaskPasswordTest, EveryMemberOfASecretNameIsMaskedAtAnyDepth)
{
    const QString mask = QStringLiteral("DGHHPU-CYJIZDS");
    struct Case
    {
        const char* name;
        QJsonValue value;
        bool masked;
    };
    const Case cases[] = {
        {"newPassword", QStringLiteral("New-pw2"), true},
        {"OLD_PASSWORD", QStringLiteral("Old-pw1"), true},
        {"currentPassword", 1234, true},
        {"ecreds", QStringLiteral("00ff"), true},
        {"proxyAuthorization", QStringLiteral("Basic eDp5"), true},
        {"passwordRules", QJsonObject{{QStringLiteral("minLength"), 8}}, true},
        {"passwordStrength", QStringLiteral("strong"), false},
        {"password_strength", QStringLiteral("weak"), false},
        {"text", QStringLiteral("my password is long"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString key = QString::fromLatin1(c.name);
        const QJsonObject nested{{QStringLiteral("list"), QJsonArray{QJsonObject{{key, c.value}}}}};
        const QJsonObject message{
            {QStringLiteral("method"), QStringLiteral("STARTDICTATION")},
            {QStringLiteral("params"), QJsonObject{{QStringLiteral("authorization"), QStringLiteral("pw")},
                                                   {key, c.value},
                                                   {QStringLiteral("snsContext"), nested}}}};
        const QJsonValue expected = c.masked ? QJsonValue(mask) : c.value;

        for (const QJsonObject& masked :
             {MaskPassword::maskPassword(message),
              QJsonObject::fromVariantMap(MaskPassword::maskPassword(message.toVariantMap()))}) {
            const QJsonObject params = masked.value(QStringLiteral("params")).toObject();
            EXPECT_EQ(params.value(QStringLiteral("authorization")), QJsonValue(mask));
            EXPECT_EQ(params.value(key), expected);
            EXPECT_EQ(params[QStringLiteral("snsContext")][QStringLiteral("list")][0][key], expected);
            EXPECT_EQ(masked.value(QStringLiteral("method")), QJsonValue(QStringLiteral("STARTDICTATION")));
        }
    }
}

} // namespace
