/*
 * Tests how sign-in replies are decoded by LoginCodable::fromJson and written back by toJson.
 * fullReply gives one complete reply, and edited changes a single nested object inside a fresh
 * copy of it. Each row of the case table then states whether that altered reply must still decode.
 * Every decode also fills an error string, which must be empty exactly when a record comes back
 * and otherwise starts with the dotted path of the failing field.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <functional>

#include "core/SignInRecords.h"

namespace {

// A full reply as the service sends it for an enabled account.
QJsonObject fullReply()
{
    // Roles, ids and millisecond values arrive as strings, while the two organization timestamps
    // sit at the exact 32-bit limits (2147483647 and -2147483648). The "unlisted" key is not part
    // of the record, so decoding has to ignore keys it does not know.
    const QByteArray body = R"({
        "error_text": "",
        "user_roles": {"dictation": "true", "customeradmin": "false", "matching": "true"},
        "user_id": "u-1001",
        "compatible_version": "3.2",
        "server_current_millis": "1700000000123",
        "credential": {"password_strength": "medium", "expiration_millis": "1800000000000",
                       "expiration_notification_days": "14"},
        "login-flags": {"accepted_eula": true, "accepted_voice_eula": false, "eulas": ["base", "voice"],
                        "password_change_required": false, "settings_initialized": true,
                        "mfa_url": "https://mfa.example/"},
        "organizations": {"name": "Clinic", "id": "o-1", "identifier": "clinic", "enabled": true, "level": "1",
                          "creationTimestamp": 2147483647,
                          "children": [{"name": "Ward", "id": "o-2", "identifier": "ward", "enabled": false,
                                        "level": "2", "creationDateTimestamp": -2147483648}],
                          "parent": ["root"]},
        "unlisted": {"anything": [1, 2, 3]}
    })";
    // A body that fails to parse would give an empty object here, which DecodesAFullReply would
    // then catch as a failed decode.
    return QJsonDocument::fromJson(body).object();
}

// Applies `edit` to the object found by following `path` (keys, or "[i]" for array elements) from the root.
QJsonObject edited(const QStringList& path, const std::function<void(QJsonObject&)>& edit)
{
    // This is a std::function so the lambda can call itself. value() hands back copies, so each
    // level edits its child's copy and inserts it back on the way out, rebuilding the chain up to
    // the root.
    std::function<void(QJsonObject&, qsizetype)> walk = [&](QJsonObject& object, qsizetype depth) {
        // An empty path, such as kRoot, applies the edit to the root itself.
        if (depth == path.size()) {
            edit(object);
            return;
        }
        const QString step = path.at(depth);
        const QString next = depth + 1 < path.size() ? path.at(depth + 1) : QString();
        // A "[i]" step names an element of the array under the current key, so two steps are used
        // at once. For kChild, depth 0 enters "organizations", and depth 1 sees "children"
        // followed by "[0]", so it walks element 0 at depth 3, which equals the path size and runs
        // the edit.
        if (next.startsWith(QLatin1Char('['))) {
            QJsonArray array = object.value(step).toArray();
            // Strips the brackets, so "[0]" becomes mid(1, 1), which is "0", and then index 0.
            const int index = next.mid(1, next.size() - 2).toInt();
            QJsonObject element = array.at(index).toObject();
            walk(element, depth + 2);
            array.replace(index, element);
            object.insert(step, array);
            return;
        }
        QJsonObject child = object.value(step).toObject();
        walk(child, depth + 1);
        object.insert(step, child);
    };
    QJsonObject root = fullReply();
    walk(root, 0);
    return root;
}

std::function<void(QJsonObject&)> setTo(const QString& key, const QJsonValue& value)
{
    return [key, value](QJsonObject& o) { o.insert(key, value); };
}

std::function<void(QJsonObject&)> drop(const QString& key)
{
    return [key](QJsonObject& o) { o.remove(key); };
}

// One row of the table: the label printed on failure, where to edit, the edit itself, and whether
// the result must decode.
struct Case
{
    const char* name;
    QStringList path;
    std::function<void(QJsonObject&)> edit;
    bool decodes;
};

// An empty path means the edit applies at the root of the reply.
const QStringList kRoot;
const QStringList kOrg{QStringLiteral("organizations")};
// The path reaches the first child organization, through the "[0]" array step that edited
// understands.
const QStringList kChild{QStringLiteral("organizations"), QStringLiteral("children"), QStringLiteral("[0]")};
const QStringList kFlags{QStringLiteral("login-flags")};
const QStringList kCredential{QStringLiteral("credential")};
const QStringList kRoles{QStringLiteral("user_roles")};

} // namespace

TEST(SignInRecords, DecodesAFullReply)
{
    QString error;
    const auto record = LoginCodable::fromJson(fullReply(), &error);
    ASSERT_TRUE(record) << error.toStdString();
    EXPECT_EQ(record->credential.password_strength, QStringLiteral("medium"));
    EXPECT_EQ(record->user_roles.customeradmin, QStringLiteral("false"));
    ASSERT_TRUE(record->login_flags);
    EXPECT_EQ(record->login_flags->eulas, (QStringList{QStringLiteral("base"), QStringLiteral("voice")}));
    EXPECT_EQ(record->login_flags->mfa_url, QStringLiteral("https://mfa.example/"));
    ASSERT_TRUE(record->organizations);
    // The largest 32-bit value must come through exactly.
    EXPECT_EQ(record->organizations->creationTimestamp, 2147483647);
    ASSERT_TRUE(record->organizations->children);
    ASSERT_EQ(record->organizations->children->size(), 1);
    // The literal is written as long long, because -2147483648 does not fit as a plain int literal
    // before it is negated.
    EXPECT_EQ(record->organizations->children->at(0).creationDateTimestamp, -2147483648LL);
    EXPECT_FALSE(record->organizations->children->at(0).enabled);
    EXPECT_EQ(record->organizations->parent, QStringList{QStringLiteral("root")});
}

TEST(SignInRecords, RepliesThatDecodeOrFail)
{
    const Case cases[] = {
        // Optional parts may be absent or null.
        {"no login-flags", kRoot, drop(QStringLiteral("login-flags")), true},
        {"underscore login_flags is not the key", kRoot,
         [](QJsonObject& o) {
             // Only the hyphenated key is read, so an underscore key holding a wrong-typed number
             // is ignored and the reply still decodes without flags.
             o.insert(QStringLiteral("login_flags"), QJsonValue(42));
             o.remove(QStringLiteral("login-flags"));
         },
         true},
        {"organizations null", kRoot, setTo(QStringLiteral("organizations"), QJsonValue::Null), true},
        {"no organizations", kRoot, drop(QStringLiteral("organizations")), true},
        {"empty user_roles", kRoot, setTo(QStringLiteral("user_roles"), QJsonObject()), true},
        {"empty password_strength", kCredential, setTo(QStringLiteral("password_strength"), QString()), true},
        {"empty children list", kOrg, setTo(QStringLiteral("children"), QJsonArray()), true},
        {"children null", kOrg, setTo(QStringLiteral("children"), QJsonValue::Null), true},
        {"mfa_url null", kFlags, setTo(QStringLiteral("mfa_url"), QJsonValue::Null), true},
        {"empty eulas", kFlags, setTo(QStringLiteral("eulas"), QJsonArray()), true},
        {"lowest timestamp", kOrg, setTo(QStringLiteral("creationTimestamp"), -2147483648.0), true},
        {"extra key in a child", kChild, setTo(QStringLiteral("extra"), QJsonValue::Null), true},

        // Required keys.
        {"missing user_roles", kRoot, drop(QStringLiteral("user_roles")), false},
        {"missing error_text", kRoot, drop(QStringLiteral("error_text")), false},
        {"null user_id", kRoot, setTo(QStringLiteral("user_id"), QJsonValue::Null), false},
        {"missing credential", kRoot, drop(QStringLiteral("credential")), false},
        {"missing expiration_millis", kCredential, drop(QStringLiteral("expiration_millis")), false},
        {"missing settings_initialized", kFlags, drop(QStringLiteral("settings_initialized")), false},
        {"missing eulas", kFlags, drop(QStringLiteral("eulas")), false},
        {"organization without level", kOrg, drop(QStringLiteral("level")), false},
        {"child without creationDateTimestamp", kChild, drop(QStringLiteral("creationDateTimestamp")), false},
        {"child with the organization's timestamp key", kChild,
         [](QJsonObject& o) {
             // Moves the child's timestamp under the key that organizations use. Because children
             // require creationDateTimestamp, the same value under this other key fails.
             o.insert(QStringLiteral("creationTimestamp"), o.take(QStringLiteral("creationDateTimestamp")));
         },
         false},

        // Wrong types.
        {"numeric user_id", kRoot, setTo(QStringLiteral("user_id"), 1001), false},
        {"numeric server_current_millis", kRoot, setTo(QStringLiteral("server_current_millis"), 1700000000123.0),
         false},
        {"organizations as an array", kRoot, setTo(QStringLiteral("organizations"), QJsonArray()), false},
        {"user_roles as text", kRoot, setTo(QStringLiteral("user_roles"), QStringLiteral("dictation")), false},
        {"role as a Boolean", kRoles, setTo(QStringLiteral("dictation"), true), false},
        {"accepted_eula as text", kFlags, setTo(QStringLiteral("accepted_eula"), QStringLiteral("true")), false},
        {"accepted_eula as 1", kFlags, setTo(QStringLiteral("accepted_eula"), 1), false},
        {"eulas with a number", kFlags, setTo(QStringLiteral("eulas"), QJsonArray{QStringLiteral("a"), 2}), false},
        {"mfa_url as a number", kFlags, setTo(QStringLiteral("mfa_url"), 3), false},
        {"parent as text", kOrg, setTo(QStringLiteral("parent"), QStringLiteral("root")), false},
        {"children as an object", kOrg, setTo(QStringLiteral("children"), QJsonObject()), false},
        {"child enabled as text", kChild, setTo(QStringLiteral("enabled"), QStringLiteral("yes")), false},
        {"timestamp as text", kOrg, setTo(QStringLiteral("creationTimestamp"), QStringLiteral("1")), false},

        // The 32-bit edge.
        {"timestamp 2^31", kOrg, setTo(QStringLiteral("creationTimestamp"), 2147483648.0), false},
        {"timestamp below -2^31", kOrg, setTo(QStringLiteral("creationTimestamp"), -2147483649.0), false},
        {"child timestamp 2^31", kChild, setTo(QStringLiteral("creationDateTimestamp"), 2147483648.0), false},
        {"fractional timestamp", kOrg, setTo(QStringLiteral("creationTimestamp"), 1.5), false},
    };
    // Each case starts again from a fresh full reply, so edits never add up between cases.
    for (const Case& c : cases) {
        QString error;
        const auto record = LoginCodable::fromJson(edited(c.path, c.edit), &error);
        // Both checks run for every case: success must come with an empty error, and failure with
        // a non-empty one.
        EXPECT_EQ(record.has_value(), c.decodes) << c.name << ": " << error.toStdString();
        EXPECT_EQ(error.isEmpty(), c.decodes) << c.name;
    }
}

TEST(SignInRecords, OptionalPartsAbsentWhenMissingOrNull)
{
    // Three optional parts are removed at once: flags dropped, organizations set to null, and
    // roles left as an empty object.
    QJsonObject reply = fullReply();
    reply.remove(QStringLiteral("login-flags"));
    reply.insert(QStringLiteral("organizations"), QJsonValue::Null);
    reply.insert(QStringLiteral("user_roles"), QJsonObject());
    const auto record = LoginCodable::fromJson(reply);
    ASSERT_TRUE(record);
    EXPECT_FALSE(record->login_flags);
    EXPECT_FALSE(record->organizations);
    // An empty roles object decodes to default-built UserRoles rather than failing.
    EXPECT_EQ(record->user_roles, UserRoles{});
}

TEST(SignInRecords, BodiesThatAreNotOneObject)
{
    // These are raw byte bodies, so the byte overload of fromJson must reject parse errors,
    // truncated JSON, non-object documents and objects lacking required keys, and say why in each
    // case.
    const QByteArray bodies[] = {
        "",
        "not json",
        R"({"error_text": "PasswordExpiredException"})", // a bare 403 reply lacks the other required keys
        "[]",
        "null",
        R"({"error_text": "x",)",
    };
    for (const QByteArray& body : bodies) {
        QString error;
        EXPECT_FALSE(LoginCodable::fromJson(body, &error)) << body.constData();
        EXPECT_FALSE(error.isEmpty()) << body.constData();
    }
}

TEST(SignInRecords, ErrorNamesTheFailingField)
{
    QString error;
    ASSERT_FALSE(LoginCodable::fromJson(edited(kChild, drop(QStringLiteral("creationDateTimestamp"))), &error));
    // The error begins with the full dotted path, array index included, so a log line points
    // straight at the field.
    EXPECT_TRUE(error.startsWith(QStringLiteral("organizations.children[0].creationDateTimestamp")))
        << error.toStdString();
}

TEST(SignInRecords, WrittenFormReadsBackEqual)
{
    const auto record = LoginCodable::fromJson(fullReply());
    ASSERT_TRUE(record);
    // The written form must carry the hyphenated key again, so that fromJson can read its own
    // output.
    const QByteArray written = QJsonDocument(record->toJson()).toJson(QJsonDocument::Compact);
    EXPECT_TRUE(written.contains("\"login-flags\""));
    const auto again = LoginCodable::fromJson(written);
    ASSERT_TRUE(again);
    // A full round trip gives a record equal to the first, which relies on the record's
    // operator==.
    EXPECT_EQ(*again, *record);

    // Absent optional fields are left out rather than written as null.
    LoginCodable bare = *record;
    bare.login_flags.reset();
    bare.organizations.reset();
    bare.user_roles = {};
    // Empty roles are still written as an empty object, because user_roles is required on reading.
    const QJsonObject json = bare.toJson();
    EXPECT_FALSE(json.contains(QStringLiteral("login-flags")));
    EXPECT_FALSE(json.contains(QStringLiteral("organizations")));
    EXPECT_TRUE(json.value(QStringLiteral("user_roles")).toObject().isEmpty());
}
