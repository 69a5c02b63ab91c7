#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The service environments a user can sign in to, in their list order. The base URLs come from the build
// configuration; the environment variables QUILLMARSH_URL_USA, QUILLMARSH_URL_CANADA and QUILLMARSH_URL_TEST
// override them at run time (the demo and the tests point TEST at the local stand-in).
namespace ServiceEnvironments {

struct Environment
{
    QString name;
    QString baseUrl;
};

// "USA", "CANADA", "TEST", in this order.
QList<Environment> all();
QStringList names();
// The base URL of the named environment; empty for an unknown name.
QString baseUrl(const QString& name);
// The host of the TEST environment's base URL, with ":" and the port when the URL names one.
QString testHost();

} // namespace ServiceEnvironments
