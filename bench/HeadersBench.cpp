#include <QVariantMap>
#include <benchmark/benchmark.h>

#include "core/DataManager.h"
#include "core/HttpClient.h"
#include "core/NetworkHeadersHelper.h"
#include "core/NetworkService.h"

namespace {

void signIn()
{
    DataManager::shared().userCredentials =
        UserData{QStringLiteral("dr.smith@clinic.example"), QStringLiteral("Secret-123!A"), QStringLiteral("strong")};
}

// Every REST call builds its header list at the moment it is sent, from the stored credentials.
void BM_JSONContentHeaders(benchmark::State& state)
{
    signIn();
    for (auto _ : state) {
        benchmark::DoNotOptimize(NetworkHeadersHelper::getJSONContentHeaders());
    }
    DataManager::shared().resetForTesting();
}
BENCHMARK(BM_JSONContentHeaders);

void BM_JSONHeaders(benchmark::State& state)
{
    signIn();
    for (auto _ : state) {
        benchmark::DoNotOptimize(NetworkHeadersHelper::getJSONHeaders());
    }
    DataManager::shared().resetForTesting();
}
BENCHMARK(BM_JSONHeaders);

// The whole request record of the account-property stamp that each dictation start sends, short of the network.
void BM_AccountPropertyRequest(benchmark::State& state)
{
    signIn();
    const QString user = DataManager::shared().userCredentials->userName;
    for (auto _ : state) {
        HttpRequest request;
        request.url = QStringLiteral("https://speech.us.zedu.example") + NetworkService::accountPath(user) +
                      QStringLiteral("/properties");
        request.method = HttpMethod::Post;
        request.encoding = ParameterEncoding::Json;
        request.parameters = {{NetworkService::lastActivityProperty(), QStringLiteral("1700000000457")}};
        request.headers = NetworkHeadersHelper::getJSONContentHeaders();
        benchmark::DoNotOptimize(request);
    }
    DataManager::shared().resetForTesting();
}
BENCHMARK(BM_AccountPropertyRequest);

void BM_FormEncode(benchmark::State& state)
{
    const QVariantMap fields{{QStringLiteral("audio-url"), QStringLiteral("https://h/SCFileserver/audio/7f3a?x=1&y=2")},
                             {QStringLiteral("grammar-url"), QStringLiteral("https://h/scgrammar/NUANCE/19")},
                             {QStringLiteral("reco-type"), QStringLiteral("NUANCE")}};
    for (auto _ : state) {
        benchmark::DoNotOptimize(HttpClient::formEncode(fields));
    }
}
BENCHMARK(BM_FormEncode);

} // namespace
