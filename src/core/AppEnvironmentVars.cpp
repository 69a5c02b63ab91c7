/*
 * Builds the built-in environment record and converts it to and from a JSON object. A table pairs
 * each text field's JSON key with a pointer to its member, so toJson and fromJson walk the same
 * seven keys in the same order. Only supportURL is handled on its own, because it is a QUrl rather
 * than a QString. fromJson rejects the whole object at the first missing or non-string key, or
 * when the support address does not parse as a valid QUrl.
 */
#include "core/AppEnvironmentVars.h"

#include <QJsonValue>
#include <array>

namespace {
// The maker's web presence. Deployment values: change them here when the brand's addresses move.
constexpr auto kSupportURL = "https://www.quillmarsh.example/support";
constexpr auto kDictationPortalURL = "https://portal.quillmarsh.example/login/";

// One text field: its JSON key and the member it fills. A new text field needs only a row in the
// table below.
struct TextField
{
    const char* key;
    QString AppEnvironmentVars::*member;
};

// The declared count must match the number of rows. Adding a row means raising it.
constexpr std::array<TextField, 7> kTextFields{{
    {"dictationPortalURL", &AppEnvironmentVars::dictationPortalURL},
    {"helpMenuLabel", &AppEnvironmentVars::helpMenuLabel},
    {"aboutMenuLabel", &AppEnvironmentVars::aboutMenuLabel},
    {"hideAppMenuLabel", &AppEnvironmentVars::hideAppMenuLabel},
    {"quitAppMenuLabel", &AppEnvironmentVars::quitAppMenuLabel},
    {"urlScheme", &AppEnvironmentVars::urlScheme},
    {"productName", &AppEnvironmentVars::productName},
}};
} // namespace

// Every field is set here, so this record passes fromJson's checks after a trip through toJson.
AppEnvironmentVars AppEnvironmentVars::standard()
{
    AppEnvironmentVars vars;
    vars.supportURL = QUrl(QString::fromLatin1(kSupportURL));
    vars.dictationPortalURL = QString::fromLatin1(kDictationPortalURL);
    vars.helpMenuLabel = QStringLiteral("Quillmarsh Help");
    vars.aboutMenuLabel = QStringLiteral("About Quillmarsh");
    vars.hideAppMenuLabel = QStringLiteral("Hide Quillmarsh");
    vars.quitAppMenuLabel = QStringLiteral("Quit Quillmarsh");
    vars.urlScheme = QStringLiteral("qmmm://");
    vars.productName = QStringLiteral("Quillmarsh");
    return vars;
}

QJsonObject AppEnvironmentVars::toJson() const
{
    // The URL is stored in its string form, and fromJson parses it back through QUrl.
    QJsonObject json{{QStringLiteral("supportURL"), supportURL.toString()}};
    for (const TextField& field : kTextFields) {
        json.insert(QString::fromLatin1(field.key), this->*field.member);
    }
    return json;
}

std::optional<AppEnvironmentVars> AppEnvironmentVars::fromJson(const QJsonObject& json)
{
    const QJsonValue support = json.value(QStringLiteral("supportURL"));
    if (!support.isString()) {
        return std::nullopt;
    }
    AppEnvironmentVars vars;
    vars.supportURL = QUrl(support.toString());
    if (!vars.supportURL.isValid()) {
        return std::nullopt;
    }
    for (const TextField& field : kTextFields) {
        const QJsonValue value = json.value(QString::fromLatin1(field.key));
        if (!value.isString()) {
            return std::nullopt;
        }
        // Fields are filled in table order. A bad key partway through discards the partly filled
        // record.
        vars.*field.member = value.toString();
    }
    return vars;
}
