#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "FakeDialogs.h"
#include "FakePlatform.h"
#include "FakeScheduler.h"
#include "SpinUntil.h"
#include "StandInHarness.h"
#include "SubstitutionVocabularyRoutes.h"
#include "ZeduStandIn.h"
#include "core/DataManager.h"
#include "core/Defaults.h"
#include "core/HttpClient.h"
#include "core/SettingsKeys.h"
#include "lists/AddEditSubstitutionsController.h"
#include "lists/AddEditVocabularyController.h"
#include "lists/SubstitutionsController.h"
#include "lists/SubstitutionsNetworkService.h"
#include "lists/UserListWindow.h"
#include "lists/VocabularyController.h"
#include "lists/VocabularyNetworkService.h"

namespace {

using List = UserListStore::List;
using Routes = SubstitutionVocabularyRoutes;

const QString kUser = QStringLiteral("dr.smith");
const QString kPassword = QStringLiteral("Secret-123!A");
// Base64 of "dr.smith:Secret-123!A"
const std::string kAuthorization = "Authorization: Basic ZHIuc21pdGg6U2VjcmV0LTEyMyFB";

QJsonObject object(const char* json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

QJsonObject bodyOf(const StandInRequest& request)
{
    return QJsonDocument::fromJson(request.body).object();
}

// Our headers among those that arrived, "Name: value", in arrival order.
std::vector<std::string> ourHeaders(const StandInRequest& request)
{
    std::vector<std::string> out;
    for (const auto& [name, value] : request.headers) {
        const QByteArray lower = name.toLower();
        if (lower == "authorization" || lower == "accept" || lower == "content-type") {
            out.push_back((name + ": " + value).toStdString());
        }
    }
    return out;
}

QStringList rows(const QTableView* table)
{
    QStringList out;
    const QAbstractItemModel* model = table->model();
    for (int row = 0; model && row < model->rowCount(); ++row) {
        out.append(model->index(row, 0).data().toString() + QStringLiteral(" | ") +
                   model->index(row, 1).data().toString());
    }
    return out;
}

class UserListsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FakePlatform::installFresh();
        ASSERT_TRUE(standIn.start()) << standIn.errorString().toStdString();
        standIn.addAccount(kUser, kPassword);
        standIn.exportEnvironment();
        Defaults::set(SettingsKeys::loginServer, standIn.baseUrlText());
        DataManager::shared().resetForTesting();
        DataManager::shared().userCredentials = UserData{kUser, kPassword, QStringLiteral("strong")};
        seedLists();
    }
    // Two entries in each list on the service.
    void seedLists()
    {
        lists().setEntries(kUser, List::Substitutions,
                           {object(R"({"id":"s-1","spoken":"b i d","written":"twice daily","ownerName":"clinic",
                                       "type":"Regex"})"),
                            object(R"({"id":"s-2","spoken":"my signature","written":"Dr. Smith"})")});
        lists().setEntries(kUser, List::Vocabulary,
                           {object(R"({"id":"v-1","written":"zEdu","soundsLike":"zee edu","ownerName":"clinic"})"),
                            object(R"({"id":"v-2","written":"Quillmarsh"})")});
    }
    void TearDown() override
    {
        substitutionsWindow.reset();
        vocabularyWindow.reset();
        spinUntil([this] { return client.pendingCount() == 0; });
        DataManager::shared().resetForTesting();
    }

    ZeduStandIn& stand() { return standIn.service(); }
    UserListStore& lists() { return Routes::lists(standIn.service()); }
    FakeDialogs& dialogs() { return FakePlatform::current().fakeDialogs(); }
    bool idle() { return client.pendingCount() == 0; }

    SubstitutionsController& openSubstitutions()
    {
        substitutionsWindow = std::make_unique<SubstitutionsController>(substitutions);
        substitutionsWindow->show();
        EXPECT_TRUE(spinUntil([this] { return idle() && rows(substitutionsWindow->tableView()).size() == 2; }));
        return *substitutionsWindow;
    }
    VocabularyController& openVocabulary()
    {
        vocabularyWindow = std::make_unique<VocabularyController>(vocabulary);
        vocabularyWindow->show();
        EXPECT_TRUE(spinUntil([this] { return idle() && rows(vocabularyWindow->tableView()).size() == 2; }));
        return *vocabularyWindow;
    }
    static void type(QWidget* sheet, const char* field, const QString& text)
    {
        sheet->findChild<QLineEdit*>(QString::fromLatin1(field))->setText(text);
    }
    static void clickSave(QWidget* sheet) { sheet->findChild<QPushButton*>(QStringLiteral("save"))->click(); }
    // Waits for the sheet to close after its answer and the list to be fetched again.
    bool settled(const QPointer<QWidget>& sheet)
    {
        return spinUntil([&] { return (!sheet || !sheet->isVisible()) && idle(); });
    }
    QList<StandInRequest> changes(const QString& route) { return stand().requests(route); }

    StandInHarness standIn;
    HttpClient client;
    SubstitutionsNetworkService substitutions{client};
    VocabularyNetworkService vocabulary{client};
    std::unique_ptr<SubstitutionsController> substitutionsWindow;
    std::unique_ptr<VocabularyController> vocabularyWindow;
};

TEST_F(UserListsTest, SubstitutionsAreFetchedAddedEditedAndDeletedOverTls)
{
    SubstitutionsController& window = openSubstitutions();
    EXPECT_EQ(rows(window.tableView()),
              (QStringList{QStringLiteral("b i d | twice daily"), QStringLiteral("my signature | Dr. Smith")}));
    const StandInRequest fetch = stand().requests(Routes::SubstitutionsGet).value(0);
    EXPECT_EQ(fetch.method, "GET");
    EXPECT_EQ(fetch.target, "/SCVmcServices/rest/accounts/dr.smith/substitutions");
    EXPECT_EQ(ourHeaders(fetch), (std::vector<std::string>{kAuthorization, "Accept: application/json"}));
    EXPECT_TRUE(fetch.body.isEmpty());
    const std::vector<std::string> changeHeaders{kAuthorization, "Accept: application/json",
                                                 "Content-Type: application/json"};

    // Add.
    QPointer<QWidget> sheet = window.performSegue(SubstitutionsController::addSegue);
    type(sheet, "spoken", QStringLiteral("normal exam"));
    type(sheet, "written", QString());
    clickSave(sheet);
    ASSERT_TRUE(settled(sheet));
    StandInRequest change = changes(Routes::SubstitutionsPost).value(0);
    EXPECT_EQ(change.method, "POST");
    EXPECT_EQ(change.target, "/SCVmcServices/rest/accounts/dr.smith/substitutions");
    EXPECT_EQ(ourHeaders(change), changeHeaders);
    EXPECT_EQ(bodyOf(change),
              object(R"({"add":[{"spoken":"normal exam","written":"","type":"Literal"}],"update":[],"remove":[]})"));
    EXPECT_EQ(rows(window.tableView()).size(), 3);
    EXPECT_TRUE(dialogs().alerts.isEmpty());

    // Edit: everything but the two texts goes back as it came.
    window.tableView()->selectRow(0);
    sheet = window.performSegue(SubstitutionsController::editSegue);
    type(sheet, "written", QStringLiteral("two times a day"));
    clickSave(sheet);
    ASSERT_TRUE(settled(sheet));
    change = changes(Routes::SubstitutionsPost).value(1);
    EXPECT_EQ(ourHeaders(change), changeHeaders);
    EXPECT_EQ(bodyOf(change), object(R"({"add":[],"remove":[],"update":[{"id":"s-1","spoken":"b i d",
                                         "written":"two times a day","ownerName":"clinic","type":"Regex"}]})"));
    EXPECT_EQ(rows(window.tableView()).value(0), QStringLiteral("b i d | two times a day"));

    // Delete.
    window.tableView()->selectRow(1);
    window.deleteClick();
    ASSERT_TRUE(spinUntil([&] { return idle() && rows(window.tableView()).size() == 2; }));
    change = changes(Routes::SubstitutionsPost).value(2);
    EXPECT_EQ(ourHeaders(change), changeHeaders);
    EXPECT_EQ(bodyOf(change), object(R"({"add":[],"update":[],"remove":["s-2"]})"));
    EXPECT_EQ(rows(window.tableView()).value(1), QStringLiteral("normal exam | "));
    EXPECT_TRUE(dialogs().alerts.isEmpty());
}

TEST_F(UserListsTest, VocabularyIsFetchedAddedEditedAndDeletedOverTls)
{
    VocabularyController& window = openVocabulary();
    EXPECT_EQ(rows(window.tableView()),
              (QStringList{QStringLiteral("zEdu | zee edu"), QStringLiteral("Quillmarsh | ")}));
    const StandInRequest fetch = stand().requests(Routes::VocabularyGet).value(0);
    EXPECT_EQ(fetch.method, "GET");
    EXPECT_EQ(fetch.target, "/SCVmcServices/rest/accounts/dr.smith/vocabulary");
    EXPECT_EQ(ourHeaders(fetch), (std::vector<std::string>{kAuthorization, "Accept: application/json"}));
    const std::vector<std::string> changeHeaders{kAuthorization, "Accept: application/json",
                                                 "Content-Type: application/json"};

    QPointer<QWidget> sheet = window.performSegue(VocabularyController::addSegue);
    type(sheet, "word", QStringLiteral("acetaminophen"));
    clickSave(sheet);
    ASSERT_TRUE(settled(sheet));
    StandInRequest change = changes(Routes::VocabularyPost).value(0);
    EXPECT_EQ(change.method, "POST");
    EXPECT_EQ(change.target, "/SCVmcServices/rest/accounts/dr.smith/vocabulary");
    EXPECT_EQ(ourHeaders(change), changeHeaders);
    EXPECT_EQ(bodyOf(change),
              object(R"({"add":[{"written":"acetaminophen","soundsLike":""}],"update":[],"remove":[]})"));
    EXPECT_EQ(rows(window.tableView()).value(2), QStringLiteral("acetaminophen | "));

    window.tableView()->selectRow(1);
    sheet = window.performSegue(VocabularyController::editSegue);
    type(sheet, "soundsLike", QStringLiteral("quill marsh"));
    clickSave(sheet);
    ASSERT_TRUE(settled(sheet));
    change = changes(Routes::VocabularyPost).value(1);
    EXPECT_EQ(bodyOf(change), object(R"({"add":[],"remove":[],
                                         "update":[{"id":"v-2","written":"Quillmarsh","soundsLike":"quill marsh"}]})"));
    EXPECT_EQ(rows(window.tableView()).value(1), QStringLiteral("Quillmarsh | quill marsh"));

    window.tableView()->selectRow(0);
    window.deleteClick();
    ASSERT_TRUE(spinUntil([&] { return idle() && rows(window.tableView()).size() == 2; }));
    change = changes(Routes::VocabularyPost).value(2);
    EXPECT_EQ(ourHeaders(change), changeHeaders);
    EXPECT_EQ(bodyOf(change), object(R"({"add":[],"update":[],"remove":["v-1"]})"));
    EXPECT_EQ(rows(window.tableView()).value(0), QStringLiteral("Quillmarsh | quill marsh"));
    EXPECT_TRUE(dialogs().alerts.isEmpty());
}

TEST_F(UserListsTest, AFailedChangeKeepsTheSheetOpenWithItsText)
{
    enum class Failure { Status404, Status500, NoAnswer, Dropped };
    const struct
    {
        Failure failure;
        bool vocabularySheet;
        const char* alert;
    } cases[] = {
        {Failure::Status404, false, "Client Error adding Substitution"},
        {Failure::Status500, false, "Server Error adding Substitution"},
        {Failure::NoAnswer, false, "Server Error adding Substitution"},
        {Failure::Dropped, false, "Server Error adding Substitution"},
        {Failure::Status404, true, "Client Error adding Vocabulary"},
        {Failure::Status500, true, "Server Error adding Vocabulary"},
        {Failure::NoAnswer, true, "Server Error adding Vocabulary"},
        {Failure::Dropped, true, "Server Error adding Vocabulary"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.alert + std::string(" / failure ") + std::to_string(static_cast<int>(c.failure)));
        const QString route = c.vocabularySheet ? Routes::VocabularyPost : Routes::SubstitutionsPost;
        switch (c.failure) {
        case Failure::Status404:
            stand().setFault(route, StandInFault::reply(404, "Not Found"));
            break;
        case Failure::Status500:
            stand().setFault(route, StandInFault::reply(500, "Service down"));
            break;
        case Failure::NoAnswer:
            stand().setFault(route, StandInFault::noAnswer());
            break;
        case Failure::Dropped:
            stand().setFault(route, StandInFault::drop());
            break;
        }
        QPointer<QWidget> sheet;
        const char* field = c.vocabularySheet ? "word" : "spoken";
        if (c.vocabularySheet) {
            sheet = openVocabulary().performSegue(VocabularyController::addSegue);
        } else {
            sheet = openSubstitutions().performSegue(SubstitutionsController::addSegue);
        }
        dialogs().reset();
        type(sheet, field, QStringLiteral("kept text"));
        clickSave(sheet);
        if (c.failure == Failure::NoAnswer) {
            // Only the held change may time out: the list's own fetch must have had its answer first.
            ASSERT_TRUE(spinUntil([this] { return stand().heldCount() > 0 && client.pendingCount() == 1; }));
            FakePlatform::current().fakeScheduler().advance(60);
        }
        ASSERT_TRUE(spinUntil([&] { return !dialogs().alerts.isEmpty() && idle(); }));

        ASSERT_EQ(dialogs().alerts.size(), 1);
        EXPECT_EQ(dialogs().alerts[0].message, QString::fromUtf8(c.alert));
        ASSERT_FALSE(sheet.isNull());
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_EQ(sheet->findChild<QLineEdit*>(QString::fromLatin1(field))->text(), QStringLiteral("kept text"));
        EXPECT_TRUE(sheet->findChild<QPushButton*>(QStringLiteral("save"))->isEnabled());
        EXPECT_EQ(lists().entries(kUser, c.vocabularySheet ? List::Vocabulary : List::Substitutions).size(), 2);
        stand().clear();
    }
}

// The user saves while the service is slow, closes the sheet or not, and closes the list window (it goes, with its
// sheet, as the Manage menu opens it). The answer is still the user's: a refusal is told with what was typed, and a
// success brings the list into the cache, or into a window of the list opened again meanwhile.
TEST_F(UserListsTest, ASaveAnsweredAfterItsWindowWentIsStillTheUsers)
{
    enum class Answer { Refused404, NoAnswer, Saved };
    const struct
    {
        bool vocabularyList;
        bool edit;
        bool cancelFirst;
        Answer answer;
        bool reopened;
        const char* alert;  // empty for a success
        const char* cached; // the first two cells of the entry now in the cache, for a success
    } cases[] = {
        // The entry being changed is removed on the service meanwhile: it refuses the change.
        {false, true, true, Answer::Refused404, false,
         "Client Error Updating Substitution\n\nSpoken: my signature\nWritten: Dr. J. Smith", ""},
        {true, false, false, Answer::NoAnswer, false,
         "Server Error adding Vocabulary\n\nWord: acetaminophen\nSounds Like: a seat a mino fen", ""},
        {false, false, false, Answer::Saved, false, "", "normal exam | Dr. J. Smith"},
        {true, true, true, Answer::Saved, true, "", "Quillmarsh | a seat a mino fen"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "vocabulary " << c.vocabularyList << ", edit " << c.edit << ", answer "
                                        << static_cast<int>(c.answer));
        const QString route = c.vocabularyList ? Routes::VocabularyPost : Routes::SubstitutionsPost;
        QPointer<UserListWindow> window;
        QPointer<QWidget> sheet;
        if (c.vocabularyList) {
            VocabularyController& words = openVocabulary();
            words.tableView()->selectRow(1);
            sheet = words.performSegue(c.edit ? VocabularyController::editSegue : VocabularyController::addSegue);
            window = vocabularyWindow.release();
        } else {
            SubstitutionsController& list = openSubstitutions();
            list.tableView()->selectRow(1);
            sheet = list.performSegue(c.edit ? SubstitutionsController::editSegue : SubstitutionsController::addSegue);
            window = substitutionsWindow.release();
        }
        ASSERT_TRUE(sheet);
        stand().clear();
        dialogs().reset();
        stand().setFault(route, StandInFault::noAnswer());
        if (!c.edit) {
            type(sheet, c.vocabularyList ? "word" : "spoken",
                 QString::fromUtf8(c.vocabularyList ? "acetaminophen" : "normal exam"));
        }
        type(sheet, c.vocabularyList ? "soundsLike" : "written",
             QString::fromUtf8(c.vocabularyList ? "a seat a mino fen" : "Dr. J. Smith"));
        clickSave(sheet);
        ASSERT_TRUE(spinUntil([&] { return stand().heldCount() == 1 && client.pendingCount() == 1; }));

        if (c.cancelFirst) {
            sheet->findChild<QPushButton*>(QStringLiteral("cancel"))->click();
        }
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(window.isNull());
        ASSERT_TRUE(sheet.isNull());
        if (c.reopened) {
            // Its own fetch answered; the save is still held.
            QWidget* reopened = nullptr;
            if (c.vocabularyList) {
                vocabularyWindow = std::make_unique<VocabularyController>(vocabulary);
                reopened = vocabularyWindow.get();
            } else {
                substitutionsWindow = std::make_unique<SubstitutionsController>(substitutions);
                reopened = substitutionsWindow.get();
            }
            reopened->show();
            ASSERT_TRUE(spinUntil([&] {
                return client.pendingCount() == 1 &&
                       stand().requests(c.vocabularyList ? Routes::VocabularyGet : Routes::SubstitutionsGet).size() ==
                           1;
            }));
        }

        switch (c.answer) {
        case Answer::Refused404:
            lists().setEntries(kUser, c.vocabularyList ? List::Vocabulary : List::Substitutions,
                               {object(R"({"id":"s-1","spoken":"b i d","written":"twice daily"})")});
            stand().releaseHeld();
            break;
        case Answer::NoAnswer:
            FakePlatform::current().fakeScheduler().advance(60);
            break;
        case Answer::Saved:
            stand().releaseHeld();
            break;
        }
        ASSERT_TRUE(spinUntil([&] { return idle() && (*c.alert == '\0' || !dialogs().alerts.isEmpty()); }));
        if (*c.alert) {
            ASSERT_EQ(dialogs().alerts.size(), 1);
            EXPECT_EQ(dialogs().alerts[0].title, QStringLiteral("Error"));
            EXPECT_EQ(dialogs().alerts[0].message, QString::fromUtf8(c.alert));
        } else {
            EXPECT_TRUE(dialogs().alerts.isEmpty());
            QStringList cached;
            if (c.vocabularyList) {
                for (const Vocabulary& entry : DataManager::shared().vocabularyList.value_or(QList<Vocabulary>())) {
                    cached.append(entry.written.value_or(QString()) + QStringLiteral(" | ") +
                                  entry.soundsLike.value_or(QString()));
                }
            } else {
                for (const Substitutions& entry : DataManager::shared().substitutionList) {
                    cached.append(entry.spoken.value_or(QString()) + QStringLiteral(" | ") +
                                  entry.written.value_or(QString()));
                }
            }
            EXPECT_TRUE(cached.contains(QString::fromUtf8(c.cached))) << cached.join(QLatin1Char(',')).toStdString();
            if (c.reopened) {
                QTableView* table = c.vocabularyList ? vocabularyWindow->tableView() : substitutionsWindow->tableView();
                EXPECT_TRUE(rows(table).contains(QString::fromUtf8(c.cached)));
            }
        }
        substitutionsWindow.reset();
        vocabularyWindow.reset();
        spinUntil([this] { return idle(); });
        stand().clear();
        seedLists();
    }
}

TEST_F(UserListsTest, DeleteRemovesTheEntryChosenWhileAFetchReplacesTheList)
{
    SubstitutionsController& window = openSubstitutions();
    window.tableView()->selectRow(1); // "s-2"
    // While the confirmation is up, the service's list changes and a fetch brings that list into the window.
    dialogs().onConfirm = [&](const FakeDialogs::Confirm&) {
        lists().setEntries(kUser, List::Substitutions,
                           {object(R"({"id":"s-0","spoken":"new first"})"), object(R"({"id":"s-1","spoken":"b i d"})"),
                            object(R"({"id":"s-2","spoken":"my signature"})")});
        window.refreshTable();
        spinUntil([&] { return idle() && rows(window.tableView()).size() == 3; });
    };
    window.deleteClick();
    dialogs().onConfirm = nullptr;
    ASSERT_TRUE(spinUntil([&] { return idle() && rows(window.tableView()).size() == 2; }));
    EXPECT_EQ(bodyOf(changes(Routes::SubstitutionsPost).value(0)),
              object(R"({"add":[],"update":[],"remove":["s-2"]})"));
    EXPECT_EQ(rows(window.tableView()), (QStringList{QStringLiteral("new first | "), QStringLiteral("b i d | ")}));
}

TEST_F(UserListsTest, AFetchReplacesTheCacheOnlyWithA2xxList)
{
    DataManager::shared().substitutionList = {Substitutions{QStringLiteral("kept"), {}, {}, {}, {}}};
    const struct
    {
        const char* name;
        StandInFault fault;
    } cases[] = {
        {"500 with a list", StandInFault::reply(500, R"([{"id":"x"}])", "application/json")},
        {"404 with a list", StandInFault::reply(404, "[]", "application/json")},
        {"200 with an object", StandInFault::reply(200, R"({"error":"x"})", "application/json")},
        {"200 with a wrong type", StandInFault::reply(200, R"([{"id":1}])", "application/json")},
        {"dropped", StandInFault::drop()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs().reset();
        stand().setFault(Routes::SubstitutionsGet, c.fault);
        stand().setFault(Routes::VocabularyGet, c.fault);
        std::optional<bool> received;
        substitutions.getSubstitutions([&](bool ok) { received = ok; });
        std::optional<HTTPStatusCode::ResponseType> vocabularyResult;
        vocabulary.getVocabulary([&](HTTPStatusCode::ResponseType r) { vocabularyResult = r; });
        ASSERT_TRUE(spinUntil([&] { return received && vocabularyResult; }));
        EXPECT_FALSE(*received);
        EXPECT_EQ(*vocabularyResult, HTTPStatusCode::ResponseType::serverError);
        EXPECT_EQ(DataManager::shared().substitutionList.value(0).id, QStringLiteral("kept"));
        EXPECT_FALSE(DataManager::shared().vocabularyList);
        // The two replies arrive in either order.
        QStringList messages;
        for (const FakeDialogs::Alert& alert : dialogs().alerts) {
            messages.append(alert.message);
        }
        messages.sort();
        EXPECT_EQ(messages, (QStringList{QStringLiteral("Error retrieving substitutions. If internet connection is OK, "
                                                        "please log out and try again"),
                                         QStringLiteral("Error retrieving vocabularies. If internet connection is OK, "
                                                        "please log out and try again")}));
        stand().clear();
    }
}

TEST_F(UserListsTest, TheUserNameIsOnePathSegment)
{
    const QString user = QStringLiteral("ann lee/ward 3");
    standIn.addAccount(user, kPassword);
    DataManager::shared().userCredentials = UserData{user, kPassword, std::nullopt};
    lists().setEntries(user, List::Vocabulary, {object(R"({"id":"a","written":"ann's word"})")});
    std::optional<HTTPStatusCode::ResponseType> result;
    vocabulary.getVocabulary([&](HTTPStatusCode::ResponseType r) { result = r; });
    ASSERT_TRUE(spinUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, HTTPStatusCode::ResponseType::success);
    EXPECT_EQ(stand().requests(Routes::VocabularyGet).value(0).target,
              "/SCVmcServices/rest/accounts/ann%20lee%2Fward%203/vocabulary");
    EXPECT_EQ(DataManager::shared().vocabularyList->value(0).written, QStringLiteral("ann's word"));
}

TEST_F(UserListsTest, WithoutASignedInUserNothingIsSent)
{
    DataManager::shared().userCredentials.reset();
    bool called = false;
    substitutions.getSubstitutions([&](bool) { called = true; });
    EXPECT_FALSE(vocabulary.modifyVocabulary(Modify_Vocabulary::removing(QStringLiteral("v-1")),
                                             [&](HTTPStatusCode::ResponseType) { called = true; }));
    EXPECT_FALSE(
        substitutions.deleteSubstitution(QStringLiteral("s-1"), [&](HTTPStatusCode::ResponseType) { called = true; }));
    spinUntil([this] { return idle(); });
    EXPECT_FALSE(called);
    EXPECT_TRUE(stand().requests().isEmpty());
    ASSERT_EQ(dialogs().alerts.size(), 3);
    for (const FakeDialogs::Alert& alert : dialogs().alerts) {
        EXPECT_EQ(alert.title, QStringLiteral("Error"));
        EXPECT_EQ(alert.message, QStringLiteral("Error getting username. Please log out and try again"));
    }
}

} // namespace
