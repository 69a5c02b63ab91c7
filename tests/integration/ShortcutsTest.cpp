#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtEndian>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

#include "../platform_linux/WavFiles.h"
#include "DictationStandInTest.h"
#include "FakeDialogs.h"
#include "FakeKeySynth.h"
#include "FakeScheduler.h"
#include "FakeWorkspace.h"
#include "ShortcutRoutes.h"
#include "SpinUntil.h"
#include "ZeduStandIn.h"
#include "core/HttpClient.h"
#include "core/NetworkHeadersHelper.h"
#include "core/Paths.h"
#include "core/WindowFactory.h"
#include "dictation/MicButtonLooks.h"
#include "dictation/MicViewController.h"
#include "dictation/ShortcutHooks.h"
#include "lists/AddEditShortcutsController.h"
#include "lists/ShortcutNetworkService.h"
#include "lists/ShortcutsController.h"
#include "platform/linux/audio/FileAudioInput.h"
#include "platform/linux/audio/SndfileWriter.h"

namespace {

// Id of the first seeded shortcut. The update route's path and the raw update body are both
// checked for it digit for digit.
constexpr qint64 kBigId = 9007199254740993LL;

// Pairs each requested header name with the request's value for it, in the order asked, so one
// comparison checks values and order together. A name the request lacks still gets an entry, so
// the result always has as many entries as names.
StandInHeaders headersOf(const StandInRequest& request, const QList<QByteArray>& names)
{
    StandInHeaders picked;
    for (const QByteArray& name : names) {
        picked.append({name, request.header(name)});
    }
    return picked;
}

// The shortcut routes of the stand-in over TLS, with the stand-in's account signed in.
class ShortcutsTest : public DictationStandInTest
{
protected:
    void SetUp() override
    {
        DictationStandInTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        signIn(kUser, kPassword);
        Defaults::set(SettingsKeys::username, kUser);
        store().setShortcuts(kUser, {ShortcutStore::shortcut(kBigId, "Insert", "sign off", "Kind regards"),
                                     ShortcutStore::shortcut(2, "Template", "follow up", "See [[Name]] again"),
                                     ShortcutStore::shortcut(3, "Macro", "macro", "not kept"),
                                     ShortcutStore::shortcut(4, "Insert", "org note", "From the clinic",
                                                             QStringLiteral("organization"))});
        m_service = std::make_unique<ShortcutNetworkService>(HttpClient::shared());
    }
    void TearDown() override
    {
        m_service.reset();
        DictationStandInTest::TearDown();
    }

    ShortcutStore& store() { return ShortcutRoutes::store(m_standIn.service()); }
    ZeduStandIn& service() { return m_standIn.service(); }
    // The Authorization value the client should send, built by the same helper, so headers compare
    // byte for byte.
    QByteArray basic() const { return NetworkHeadersHelper::basicAuthorization(kUser, kPassword).toUtf8(); }
    QList<StandInRequest> requests(const QString& route) { return service().requests(route); }
    // `count` requests of the route have come and been answered.
    bool answered(const QString& route, int count)
    {
        // A recorded request whose status is still 0 has not been answered. The count must match
        // exactly, so after three refreshes answered(GrammarDelete, 2) is false with one or three
        // DELETEs on record.
        const QList<StandInRequest> made = requests(route);
        return made.size() == count &&
               std::all_of(made.begin(), made.end(), [](const StandInRequest& r) { return r.status != 0; });
    }
    // Loads the list and the grammar as the main window does when it appears.
    void loadWithGrammar()
    {
        // This is the same call the main window makes. The stored shortcut URL appears once a
        // grammar upload has succeeded; the second wait also lets the upload's bookkeeping finish
        // before the test continues.
        m_service->getShortcutsAndGrammar();
        ASSERT_TRUE(spinUntil([&] { return !Defaults::get(SettingsKeys::shortcutURL).isEmpty(); }));
        ASSERT_TRUE(spinUntil([&] { return !m_service->isGrammarUploadRunning(); }));
    }
    QStringList alerts() const
    {
        // Each alert becomes "title / message", so one expectation pins both parts.
        QStringList out;
        for (const FakeDialogs::Alert& alert : platform().fakeDialogs().alerts) {
            out.append(alert.title + QStringLiteral(" / ") + alert.message);
        }
        return out;
    }

    std::unique_ptr<ShortcutNetworkService> m_service;
};

TEST_F(ShortcutsTest, TheListIsKeptStoredAndItsGrammarUploaded)
{
    // Four shortcuts are seeded; the Macro is not kept, so three remain, in the service's order
    // with kBigId first.
    loadWithGrammar();
    ASSERT_TRUE(DataManager::shared().localShortcutList);
    const QList<Shortcuts> cached = *DataManager::shared().localShortcutList;
    ASSERT_EQ(cached.size(), 3);
    EXPECT_EQ(cached[0].id, kBigId);
    // The cached list is also persisted as JSON under "Shortcuts" in the user defaults, and it
    // must parse back to the same list.
    EXPECT_EQ(Shortcuts::listFromJson(*UserDefaults::standard().data(QStringLiteral("Shortcuts"))), cached);

    const StandInRequest list = requests(ShortcutRoutes::List).value(0);
    // Only the first list request is examined; value(0) yields an empty request instead of failing
    // when none came.
    EXPECT_EQ(list.target, "/SCVmcServices/rest/shortcuts?show=above");
    EXPECT_EQ(headersOf(list, {"Authorization", "Accept"}),
              (StandInHeaders{{"Authorization", basic()}, {"Accept", "application/json"}}));

    ASSERT_EQ(requests(ShortcutRoutes::GrammarUpload).size(), 1);
    const StandInRequest grammar = requests(ShortcutRoutes::GrammarUpload).first();
    // The spoken names, one per line with a trailing newline, in list order. The organisation
    // shortcut is included; the Macro's "macro" is not.
    EXPECT_EQ(grammar.body, "sign off\nfollow up\norg note\n");
    EXPECT_EQ(headersOf(grammar, {"Authorization", "Accept", "Content-Type"}),
              (StandInHeaders{{"Authorization", basic()}, {"Accept", "*"}, {"Content-Type", "text/plain"}}));
    // The first grammar of a run has no predecessor to delete.
    EXPECT_TRUE(requests(ShortcutRoutes::GrammarDelete).isEmpty());
    const QString first = Defaults::get(SettingsKeys::shortcutURL);
    EXPECT_TRUE(first.startsWith(m_standIn.baseUrlText() + QStringLiteral("/scgrammar/grammars/")));

    // A new grammar replaces the old one, which is deleted with the stored credentials.
    m_service->refreshShortcutURL();
    ASSERT_TRUE(spinUntil([&] { return answered(ShortcutRoutes::GrammarDelete, 1); }));
    const StandInRequest removed = requests(ShortcutRoutes::GrammarDelete).first();
    EXPECT_EQ(m_standIn.baseUrlText() + QString::fromUtf8(removed.target), first);
    EXPECT_EQ(removed.status, 204);
    EXPECT_EQ(headersOf(removed, {"Authorization", "Accept"}),
              (StandInHeaders{{"Authorization", basic()}, {"Accept", "application/json"}}));
    EXPECT_NE(Defaults::get(SettingsKeys::shortcutURL), first);
    // Only the newest grammar is left on the service.
    EXPECT_EQ(store().grammars().size(), 1);
}

TEST_F(ShortcutsTest, GrammarUploadsAskedForDuringOneRunOnceMoreAfterIt)
{
    loadWithGrammar();
    service().clear();
    m_service->refreshShortcutURL();
    m_service->refreshShortcutURL();
    m_service->refreshShortcutURL();
    ASSERT_TRUE(spinUntil([&] { return answered(ShortcutRoutes::GrammarDelete, 2); }));
    ASSERT_TRUE(spinUntil([&] { return !m_service->isGrammarUploadRunning(); }));
    EXPECT_EQ(requests(ShortcutRoutes::GrammarUpload).size(), 2);
    EXPECT_EQ(store().grammars().size(), 1);
    // The one grammar left is the one whose id ends the stored URL.
    EXPECT_TRUE(store().grammars().contains(Defaults::get(SettingsKeys::shortcutURL).section('/', -1)));
}

TEST_F(ShortcutsTest, AFailedListLoadAlertsAndKeepsTheCache)
{
    loadWithGrammar();
    const QList<Shortcuts> before = *DataManager::shared().localShortcutList;
    // A 401 with an HTML body stands for a refused list load.
    service().setFault(ShortcutRoutes::List, StandInFault::reply(401, "<html>denied</html>", "text/html"));
    // Kept empty until the callback runs, so "not called yet" is told apart from "called with
    // false".
    std::optional<bool> result;
    m_service->getShortcuts([&](bool loaded) { result = loaded; });
    ASSERT_TRUE(spinUntil([&] { return result.has_value(); }));
    EXPECT_FALSE(*result);
    // Exactly one alert with the service's retrieve error message, and the earlier cached list is
    // left untouched.
    EXPECT_EQ(alerts(), QStringList{QStringLiteral("Error / ") + ShortcutNetworkService::retrieveErrorMessage});
    EXPECT_EQ(*DataManager::shared().localShortcutList, before);
}

class ShortcutWindowsTest : public ShortcutsTest
{
protected:
    void SetUp() override
    {
        ShortcutsTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        // A grammar is on the service already, so every change shows as a new upload and the old one's DELETE.
        loadWithGrammar();
        // Opens the list window and waits for its own load; the three cached shortcuts must show
        // as rows before the records are cleared.
        openList();
        ASSERT_EQ(m_list->shortcutsList().size(), 3);
        // Clears the setup's requests (list load, grammar upload), so each test counts only what
        // it caused.
        service().clear();
    }
    void TearDown() override
    {
        m_list.reset();
        ShortcutsTest::TearDown();
    }
    // Opens the list window and waits for its own load, so that nothing of it lands after the records are cleared.
    void openList()
    {
        // A top-level window with no parent. The organisation box is ticked before the view loads;
        // the tests later select the organisation row "org note" from this list.
        m_list = std::make_unique<ShortcutsController>(*m_service, nullptr);
        m_list->findChild<QCheckBox*>(QStringLiteral("orgCheckBox"))->setChecked(true);
        m_list->loadViewIfNeeded();
        // No request pending means the window's own list load has been answered.
        ASSERT_TRUE(spinUntil([&] { return HttpClient::shared().pendingCount() == 0; }));
    }
    int rowOf(const QString& name) const
    {
        // Row indices shift after every reload, so tests look a shortcut up by spoken name each
        // time; -1 means it is not in the list.
        for (int row = 0; row < m_list->shortcutsList().size(); ++row) {
            if (m_list->shortcutsList()[row].spokenForm == name) {
                return row;
            }
        }
        return -1;
    }
    // Fills the open add/edit window and presses Save.
    static void fillAndSave(AddEditShortcutsController* sheet, const QString& kind, const QString& name,
                            const QString& text)
    {
        sheet->findChild<QComboBox*>(QStringLiteral("typeCombo"))->setCurrentText(kind);
        sheet->findChild<QLineEdit*>(QStringLiteral("name"))->setText(name);
        sheet->findChild<QPlainTextEdit*>(QStringLiteral("scText"))->setPlainText(text);
        QPushButton* save = sheet->findChild<QPushButton*>(QStringLiteral("saveButton"));
        // Save must be enabled before the click, or the click would send nothing and the failure
        // would surface later as a time-out.
        ASSERT_TRUE(save->isEnabled());
        save->click();
    }
    // After a change: the list is loaded again and a new grammar replaces the old one.
    void expectReloadAndGrammar()
    {
        // The DELETE of the old grammar comes after the reload and the new upload, so once it is
        // on record exactly one list load must have preceded it.
        ASSERT_TRUE(spinUntil([&] { return requests(ShortcutRoutes::GrammarDelete).size() == 1; }));
        EXPECT_EQ(requests(ShortcutRoutes::List).size(), 1);
    }

    std::unique_ptr<ShortcutsController> m_list;
};

TEST_F(ShortcutWindowsTest, AddEditAndDeleteSendExactRequests)
{
    // A QPointer notices when the sheet deletes itself after a successful save.
    QPointer<AddEditShortcutsController> sheet = m_list->addShortcut();
    sheet->loadViewIfNeeded();
    fillAndSave(sheet, "Template", "new one", "New [[field]]");
    ASSERT_TRUE(spinUntil([&] { return sheet.isNull() || !sheet->isVisible(); }));
    const StandInRequest added = requests(ShortcutRoutes::Add).value(0);
    EXPECT_EQ(added.target, "/SCVmcServices/rest/shortcuts");
    // A new shortcut goes out with id 0, owner "user" and all three flags true; the object is
    // compared whole, so an extra or missing field also fails.
    EXPECT_EQ(QJsonDocument::fromJson(added.body).object(), (QJsonObject{{"id", 0},
                                                                         {"quickTypeName", "Template"},
                                                                         {"spokenForm", "new one"},
                                                                         {"writtenForm", "New [[field]]"},
                                                                         {"ownerType", "user"},
                                                                         {"active", true},
                                                                         {"visible", true},
                                                                         {"voiceEnabled", true}}));
    EXPECT_EQ(headersOf(added, {"Authorization", "Accept", "Content-Type"}),
              (StandInHeaders{
                  {"Authorization", basic()}, {"Accept", "application/json"}, {"Content-Type", "application/json"}}));
    expectReloadAndGrammar();
    ASSERT_TRUE(spinUntil([&] { return rowOf("new one") >= 0; }));

    service().clear();
    // "sign off" is the shortcut with kBigId, so its update route ends in that id.
    m_list->tableView()->selectRow(rowOf("sign off"));
    sheet = m_list->editShortcut();
    ASSERT_TRUE(sheet);
    sheet->loadViewIfNeeded();
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Edit Shortcut"));
    EXPECT_EQ(sheet->findChild<QLineEdit*>(QStringLiteral("name"))->text(), QStringLiteral("sign off"));
    fillAndSave(sheet, "Insert", "sign off", "Best regards");
    ASSERT_TRUE(spinUntil([&] { return sheet.isNull() || !sheet->isVisible(); }));
    const StandInRequest changed = requests(ShortcutRoutes::Update).value(0);
    EXPECT_EQ(changed.target, "/SCVmcServices/rest/shortcuts/9007199254740993");
    const QJsonObject body = QJsonDocument::fromJson(changed.body).object();
    EXPECT_EQ(body.value("writtenForm"), QStringLiteral("Best regards"));
    EXPECT_TRUE(body.value("alternatives").isArray());
    // Searched in the raw bytes rather than the parsed object, so the id is checked exactly as it
    // was written.
    EXPECT_TRUE(changed.body.contains("\"id\":9007199254740993"));
    expectReloadAndGrammar();

    service().clear();
    m_list->tableView()->selectRow(rowOf("follow up"));
    // The confirmation is answered with the fake's default; the request that follows shows it was
    // accepted.
    m_list->deleteClick();
    ASSERT_TRUE(spinUntil([&] { return !requests(ShortcutRoutes::Delete).isEmpty(); }));
    EXPECT_EQ(requests(ShortcutRoutes::Delete).first().target, "/SCVmcServices/rest/shortcuts/2");
    expectReloadAndGrammar();
    // The deleted row is gone only after the reload that expectReloadAndGrammar waited for, so
    // this waits again rather than checking at once.
    ASSERT_TRUE(spinUntil([&] { return rowOf("follow up") < 0; }));
    EXPECT_TRUE(alerts().isEmpty());
}

TEST_F(ShortcutWindowsTest, OrganisationShortcutsAndCancelledDeletesSendNothing)
{
    // Deleting the organisation shortcut and saving an edit of it are each refused with a warning
    // before any request. Deleting "sign off" is then cancelled at the confirmation, so two
    // warnings and nothing sent are expected.
    m_list->tableView()->selectRow(rowOf("org note"));
    m_list->deleteClick();
    QPointer<AddEditShortcutsController> sheet = m_list->editShortcut();
    sheet->loadViewIfNeeded();
    sheet->saveClicked();
    m_list->tableView()->selectRow(rowOf("sign off"));
    platform().fakeDialogs().confirmAnswers = {false};
    m_list->deleteClick();
    EXPECT_EQ(alerts(), QStringList(2, QStringLiteral("Warning / ") + AddEditShortcutsController::organisationWarning));
    // Refused before anything was sent.
    EXPECT_EQ(HttpClient::shared().pendingCount(), 0);
    EXPECT_TRUE(service().requests().isEmpty());
    // The refused edit leaves its sheet open.
    EXPECT_TRUE(sheet->isVisible());
}

TEST_F(ShortcutWindowsTest, AFailedSaveKeepsTheWindowOpenWithWhatTheUserTyped)
{
    struct Case
    {
        const char* name;
        StandInFault fault;
    };
    const Case cases[] = {
        {"500", StandInFault::reply(500, "boom")},
        {"404", StandInFault::reply(404, "gone")},
        {"no answer", StandInFault::noAnswer()},
        {"drop", StandInFault::drop()},
    };
    for (const Case& c : cases) {
        // Requests and dialogs are reset per case, so each case's single alert and empty
        // list-route record are its own.
        service().clear();
        platform().fakeDialogs().reset();
        service().setFault(ShortcutRoutes::Add, c.fault);
        QPointer<AddEditShortcutsController> sheet = m_list->addShortcut();
        sheet->loadViewIfNeeded();
        fillAndSave(sheet, "Insert", "typed name", "typed text");
        if (c.fault.kind == StandInFault::Kind::NoAnswer) {
            ASSERT_TRUE(spinUntil([&] { return service().heldCount() == 1; })) << c.name;
            platform().fakeScheduler().advance(61.0);
        }
        ASSERT_TRUE(spinUntil([&] { return !sheet->isSending(); })) << c.name;
        // The alert text "Error occured" is compared exactly as the code shows it.
        EXPECT_EQ(alerts(), QStringList{"Warning / Error occured"}) << c.name;
        EXPECT_FALSE(sheet.isNull()) << c.name;
        EXPECT_EQ(sheet->findChild<QLineEdit*>(QStringLiteral("name"))->text(), QStringLiteral("typed name"));
        // Save is enabled again so the user can retry with the kept text; no list reload follows a
        // failed save.
        EXPECT_TRUE(sheet->findChild<QPushButton*>(QStringLiteral("saveButton"))->isEnabled()) << c.name;
        EXPECT_TRUE(requests(ShortcutRoutes::List).isEmpty()) << c.name;
        // Closed at the end so the next case opens a fresh sheet.
        sheet->close();
    }
}

TEST_F(ShortcutWindowsTest, AWindowClosedWhileItsSaveRunsStillHearsTheAnswer)
{
    struct Case
    {
        const char* name;
        std::optional<StandInFault> fault;
    };
    const Case cases[] = {{"saved", std::nullopt}, {"refused", StandInFault::reply(500, "boom")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service().clear();
        platform().fakeDialogs().reset();
        if (c.fault) {
            service().setFault(ShortcutRoutes::Add, *c.fault);
        }
        QPointer<AddEditShortcutsController> sheet = m_list->addShortcut();
        sheet->loadViewIfNeeded();
        fillAndSave(sheet, "Insert", QStringLiteral("closed early ") + c.name, "typed text");
        // Cancel is clicked right after Save, while the add request is still on its way.
        sheet->findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();
        // Either already deleted or hidden; both count as closed.
        EXPECT_FALSE(sheet && sheet->isVisible());

        ASSERT_TRUE(spinUntil([&] { return answered(ShortcutRoutes::Add, 1); }));
        // Waits until no request is pending and no grammar upload runs, so the request counts
        // below are final.
        ASSERT_TRUE(spinUntil(
            [&] { return HttpClient::shared().pendingCount() == 0 && !m_service->isGrammarUploadRunning(); }));
        // The refused save's alert repeats the type, name and text that were typed, since the
        // window that held them is gone.
        if (c.fault) {
            // No window shows what was typed any more: the alert does, for the user to enter it again.
            EXPECT_EQ(alerts(), QStringList{"Warning / Error occured\n\nType: Insert\nName: closed early refused\n"
                                            "Text: typed text"});
            EXPECT_TRUE(requests(ShortcutRoutes::List).isEmpty());
        } else {
            EXPECT_TRUE(alerts().isEmpty());
            // A save that succeeded still reloads the list and replaces the grammar, although its
            // window closed.
            EXPECT_EQ(requests(ShortcutRoutes::List).size(), 1);
            EXPECT_EQ(requests(ShortcutRoutes::GrammarUpload).size(), 1);
            EXPECT_EQ(requests(ShortcutRoutes::GrammarDelete).size(), 1);
            EXPECT_GE(rowOf(QStringLiteral("closed early saved")), 0);
        }
        // Its answer heard, the closed window goes.
        EXPECT_TRUE(spinUntil([&] { return sheet.isNull(); }));
    }
}

TEST_F(ShortcutWindowsTest, EditWithoutASelectionOpensNothing)
{
    // Without a selection the Edit button opens nothing: no sheet, no alert and no request.
    m_list->tableView()->clearSelection();
    m_list->findChild<QPushButton*>(QStringLiteral("editButton"))->click();
    EXPECT_EQ(m_list->editShortcut(), nullptr);
    EXPECT_TRUE(m_list->findChildren<AddEditShortcutsController*>().isEmpty());
    EXPECT_TRUE(alerts().isEmpty());
    EXPECT_EQ(HttpClient::shared().pendingCount(), 0);
}

TEST_F(ShortcutWindowsTest, TheDeleteGoesToTheRowChosenBeforeTheConfirmation)
{
    // "sign off" is chosen before the question appears.
    m_list->tableView()->selectRow(rowOf("sign off"));
    // While the question is up the list changes under the selection.
    platform().fakeDialogs().onConfirm = [&](const FakeDialogs::Confirm&) {
        // Reverses the cached list and reloads the table while the question is up, so the same row
        // index would now name a different shortcut.
        QList<Shortcuts> reordered = *DataManager::shared().localShortcutList;
        std::reverse(reordered.begin(), reordered.end());
        DataManager::shared().localShortcutList = reordered;
        m_list->loadTable();
    };
    m_list->deleteClick();
    // Cleared right after, so no later confirmation in this test reorders the list again.
    platform().fakeDialogs().onConfirm = {};
    ASSERT_TRUE(spinUntil([&] { return !requests(ShortcutRoutes::Delete).isEmpty(); }));
    // The delete still carries kBigId, the id of the row selected before the question.
    EXPECT_EQ(requests(ShortcutRoutes::Delete).first().target, "/SCVmcServices/rest/shortcuts/9007199254740993");
}

TEST_F(ShortcutWindowsTest, ARefusedDeleteIsReportedAndTheListReloaded)
{
    service().setFault(ShortcutRoutes::Delete, StandInFault::reply(500, "boom"));
    m_list->tableView()->selectRow(rowOf("sign off"));
    m_list->deleteClick();
    // A refused delete still triggers a list reload; the test waits for it and for the grammar
    // upload, so the row check below sees the reloaded list.
    ASSERT_TRUE(spinUntil([&] { return requests(ShortcutRoutes::List).size() == 1; }));
    ASSERT_TRUE(spinUntil([&] { return !m_service->isGrammarUploadRunning(); }));
    EXPECT_EQ(alerts(), QStringList{"Warning / Error occured"});
    // The refused shortcut is still listed.
    EXPECT_GE(rowOf("sign off"), 0);
}

TEST_F(ShortcutWindowsTest, AChangeAnsweredAfterItsWindowClosedStillReachesTheVoiceShortcuts)
{
    struct Case
    {
        const char* name;
        QString route;
        std::function<void(ShortcutsController&)> change;
        QString spoken;
        // Whether the changed name is in the list and the grammar afterwards.
        bool inGrammar;
    };
    // One case deletes "follow up" and the other adds "late arrival" and cancels its sheet at
    // once; afterwards the name must be absent from, or present in, the cache and the grammar
    // respectively.
    const Case cases[] = {
        {"delete", ShortcutRoutes::Delete,
         [this](ShortcutsController& list) {
             list.tableView()->selectRow(rowOf("follow up"));
             list.deleteClick();
         },
         QStringLiteral("follow up"), false},
        {"add", ShortcutRoutes::Add,
         [](ShortcutsController& list) {
             AddEditShortcutsController* sheet = list.addShortcut();
             sheet->loadViewIfNeeded();
             fillAndSave(sheet, "Insert", "late arrival", "Added while closing");
             sheet->findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();
         },
         QStringLiteral("late arrival"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case deleted the list window, so a fresh one is opened.
        if (!m_list) {
            openList();
            ASSERT_FALSE(HasFatalFailure());
        }
        service().clear();
        service().setFault(c.route, StandInFault::noAnswer());
        c.change(*m_list);
        // Exactly one held request means the change is on its way before the window goes.
        ASSERT_TRUE(spinUntil([&] { return service().heldCount() == 1; }));

        // The user closes the list window, as its menu item opened it: it goes, with its sheet.
        m_list->setAttribute(Qt::WA_DeleteOnClose);
        // Ownership leaves the unique_ptr, since the window now deletes itself; the QPointer only
        // watches it.
        QPointer<ShortcutsController> closed = m_list.release();
        closed->close();
        // deleteLater runs only when deferred deletes are processed, so they are flushed here to
        // make the window and its sheet really gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(closed.isNull());

        // The held answer now arrives with no window left to receive it.
        service().releaseHeld();
        ASSERT_TRUE(spinUntil([&] { return answered(ShortcutRoutes::GrammarDelete, 1); }));
        ASSERT_TRUE(spinUntil([&] { return !m_service->isGrammarUploadRunning(); }));
        EXPECT_EQ(requests(ShortcutRoutes::List).size(), 1);
        const QList<StandInRequest> uploads = requests(ShortcutRoutes::GrammarUpload);
        ASSERT_EQ(uploads.size(), 1);
        // The upload body is one spoken name per line, so splitting on newlines tells whether the
        // name made it into the grammar.
        EXPECT_EQ(uploads.first().body.split('\n').contains(c.spoken.toUtf8()), c.inGrammar);
        // An unset cache counts as empty.
        const QList<Shortcuts> cached = DataManager::shared().localShortcutList.value_or(QList<Shortcuts>());
        EXPECT_EQ(
            std::any_of(cached.begin(), cached.end(), [&](const Shortcuts& s) { return s.spokenForm == c.spoken; }),
            c.inGrammar);
        EXPECT_TRUE(alerts().isEmpty());
    }
}

// A save refused once its list window has gone (its sheet closed first or not) is still told, with what was typed.
TEST_F(ShortcutWindowsTest, ASaveRefusedAfterItsWindowClosedIsTold)
{
    struct Case
    {
        const char* name;
        bool edit;
        bool cancelFirst;
        const char* alert;
    };
    // The add gets no answer and fails when the scheduler passes its time-out. The edit's sheet is
    // cancelled first, and the service then refuses the change because the shortcut no longer
    // exists there.
    const Case cases[] = {
        // No answer comes in time.
        {"add", false, false, "Warning / Error occured\n\nType: Template\nName: late\nText: Late [[field]]"},
        // The shortcut is removed on the service meanwhile: it refuses the change.
        {"edit", true, true, "Warning / Error occured\n\nType: Template\nName: follow up\nText: Late [[field]]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!m_list) {
            openList();
            ASSERT_FALSE(HasFatalFailure());
        }
        service().clear();
        platform().fakeDialogs().reset();
        // Only the route of this case's request is held.
        const QString route = c.edit ? ShortcutRoutes::Update : ShortcutRoutes::Add;
        service().setFault(route, StandInFault::noAnswer());
        if (c.edit) {
            m_list->tableView()->selectRow(rowOf("follow up"));
        }
        QPointer<AddEditShortcutsController> sheet = c.edit ? m_list->editShortcut() : m_list->addShortcut();
        ASSERT_TRUE(sheet);
        sheet->loadViewIfNeeded();
        fillAndSave(sheet, "Template", c.edit ? "follow up" : "late", "Late [[field]]");
        ASSERT_TRUE(spinUntil([&] { return service().heldCount() == 1; }));
        if (c.cancelFirst) {
            sheet->findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();
        }
        m_list->setAttribute(Qt::WA_DeleteOnClose);
        QPointer<ShortcutsController> closed = m_list.release();
        closed->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(closed.isNull());
        // The sheet goes with its list window, whether or not it was cancelled first.
        ASSERT_TRUE(sheet.isNull());

        if (c.edit) {
            // Leaves only "sign off" on the service, so the released update of "follow up" is
            // refused.
            store().setShortcuts(kUser, {ShortcutStore::shortcut(kBigId, "Insert", "sign off", "Kind regards")});
            service().releaseHeld();
        } else {
            // 61 scheduler seconds let the add's time-out fire.
            platform().fakeScheduler().advance(61.0);
        }
        ASSERT_TRUE(spinUntil([&] { return !platform().fakeDialogs().alerts.isEmpty(); }));
        EXPECT_EQ(alerts(), QStringList{QString::fromUtf8(c.alert)});
        // A refused save never reloads the list.
        EXPECT_TRUE(requests(ShortcutRoutes::List).isEmpty());
    }
}

TEST_F(ShortcutWindowsTest, ADeleteOnItsWayIsNotSentAgain)
{
    // The DELETE is held, so the first delete stays on its way during the second click.
    service().setFault(ShortcutRoutes::Delete, StandInFault::noAnswer());
    m_list->tableView()->selectRow(rowOf("follow up"));
    m_list->deleteClick();
    ASSERT_TRUE(spinUntil([&] { return service().heldCount() == 1; }));
    // A second press while the same id is being deleted is dropped before the confirmation; the
    // one question on record is the first one.
    m_list->findChild<QPushButton*>(QStringLiteral("deleteButton"))->click();
    // Not even asked: there is nothing to confirm.
    EXPECT_EQ(platform().fakeDialogs().confirms.size(), 1);

    // The fault is cleared before the held request is released.
    service().clearFault(ShortcutRoutes::Delete);
    service().releaseHeld();
    // The grammar DELETE is the last step after an accepted delete, followed by waiting until
    // nothing is pending.
    ASSERT_TRUE(spinUntil([&] { return answered(ShortcutRoutes::GrammarDelete, 1); }));
    ASSERT_TRUE(spinUntil([&] { return HttpClient::shared().pendingCount() == 0; }));
    EXPECT_EQ(requests(ShortcutRoutes::Delete).size(), 1);
    EXPECT_TRUE(alerts().isEmpty());
    EXPECT_LT(rowOf("follow up"), 0);
    // Answered, the delete no longer holds the id.
    EXPECT_FALSE(m_service->isDeleting(2));
}

// A voice shortcut from the main window: recorded from the file input into a µ-law file, uploaded, matched by the
// stand-in and run.
class VoiceShortcutTest : public ShortcutsTest
{
protected:
    void SetUp() override
    {
        ShortcutsTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        // The temporary folder must exist before the WAV file is written into it.
        ASSERT_TRUE(m_folder.isValid());
        const QString wav = m_folder.filePath(QStringLiteral("spoken.wav"));
        // A 16-bit ramp of 16000 × 3 = 48000 samples, more than the two seconds that
        // speakAShortcut records.
        ASSERT_TRUE(writeFile(wav, wavBytes(pcm16(rampSamples(16000 * 3)))));
        // The recording reads this file instead of a device, and a real sndfile writer produces
        // the uploaded file.
        platform().setAudioInput(std::make_unique<FileAudioInput>(wav));
        platform().setAudioFileWriter(std::make_unique<SndfileWriter>());
        // The paste check below expects the text to land in this window.
        platform().fakeWorkspace().frontmost = FakeWorkspace::app(QStringLiteral("Editor"), 77);
        // The hooks are installed before the window that is built with them.
        ShortcutHooks::install(m_hooks);
        m_window = std::make_unique<MicViewController>(m_hooks, nullptr);
        m_window->loadViewIfNeeded();
        // The match request carries the grammar URL, so a grammar is uploaded first; then the
        // records are cleared.
        loadWithGrammar();
        service().clear();
    }
    void TearDown() override
    {
        // The window goes before the factory and base teardown it depends on.
        m_window.reset();
        WindowFactory::shared().reset();
        ShortcutsTest::TearDown();
    }
    // Presses the voice-shortcut button and lets the recording time pass; then the service's answers come in.
    void speakAShortcut()
    {
        m_window->vcShortcutBtn();
        // Two scheduler seconds of recording; the uploads and the match follow as the event loop
        // runs.
        platform().fakeScheduler().advance(2.0);
    }
    // Lets the event loop run until `done`; the fake clock moves on only while no request is on its way, so the
    // requests' own time-outs never fire for a reply that is merely slow.
    template <typename Predicate> bool runUntil(Predicate done)
    {
        return spinUntil([&] {
            // A pending request freezes the clock; only an idle client lets it move 0.05 seconds
            // per spin.
            if (HttpClient::shared().pendingCount() == 0) {
                platform().fakeScheduler().advance(0.05);
            }
            return done();
        });
    }
    QStringList popups() const
    {
        // The texts of the transient popups shown so far.
        QStringList out;
        for (const auto& popup : platform().fakeDialogs().popups) {
            out.append(popup.transient.text);
        }
        return out;
    }

    QTemporaryDir m_folder;
    MainWindowHooks m_hooks;
    std::unique_ptr<MicViewController> m_window;
};

TEST_F(VoiceShortcutTest, AMatchedInsertShortcutIsPasted)
{
    store().setMatchReply(ShortcutStore::Reply::Match, QStringLiteral("sign off"));
    speakAShortcut();
    ASSERT_TRUE(runUntil([&] { return !platform().fakeKeySynth().pastedTexts().isEmpty(); }));
    // A matched Insert shortcut is pasted as its written text plus one space.
    EXPECT_EQ(platform().fakeKeySynth().pastedTexts(), QStringList{"Kind regards "});
    EXPECT_EQ(platform().fakeKeySynth().ofKind(FakeKeySynth::Kind::Paste).first().frontmost->name,
              QStringLiteral("Editor"));

    ASSERT_EQ(requests(ShortcutRoutes::AudioUpload).size(), 1);
    const StandInRequest upload = requests(ShortcutRoutes::AudioUpload).first();
    const QByteArray wav = upload.body;
    // More than the 44 bytes of a canonical WAV header, so the fields read below exist.
    ASSERT_GT(wav.size(), 44);
    EXPECT_EQ(wav.left(4), "RIFF");
    EXPECT_EQ(qFromLittleEndian<quint16>(wav.constData() + 20), 7); // µ-law
    // The header fields after the format tag at offset 20: one channel at offset 22, and an 8000
    // Hz sample rate at offset 24.
    EXPECT_EQ(qFromLittleEndian<quint16>(wav.constData() + 22), 1);
    EXPECT_EQ(qFromLittleEndian<quint32>(wav.constData() + 24), 8000u);
    // Two seconds of 8 kHz, one byte a sample, to the last sample.
    const qsizetype data = wav.indexOf("data");
    ASSERT_GT(data, 0);
    EXPECT_EQ(qFromLittleEndian<quint32>(wav.constData() + data + 4), 16000u);
    // The JSON set and no type of the client's own: what the HTTP stack says of a bare body is what the file
    // service has always been sent.
    EXPECT_EQ(headersOf(upload, {"Authorization", "Accept", "Content-Type"}),
              (StandInHeaders{{"Authorization", basic()},
                              {"Accept", "application/json"},
                              {"Content-Type", "application/x-www-form-urlencoded"}}));

    const StandInRequest match = requests(ShortcutRoutes::Match).value(0);
    // Exactly three form fields: the current grammar URL, the uploaded recording's location on the
    // file server, and the recognition type.
    const auto form = match.formItems();
    EXPECT_EQ(form.size(), 3);
    EXPECT_EQ(StandInRequest::formValue(form, "grammar-url"), Defaults::get(SettingsKeys::shortcutURL));
    EXPECT_TRUE(StandInRequest::formValue(form, "audio-url")
                    .endsWith(QStringLiteral("/SCFileserver/audio/") + store().recordings().keys().first()));
    EXPECT_EQ(StandInRequest::formValue(form, "reco-type"), QStringLiteral("NUANCE"));
    EXPECT_EQ(match.header("Content-Type"), "application/x-www-form-urlencoded");
    // The recording does not outlive its upload.
    EXPECT_FALSE(QFile::exists(Paths::privateTempFolder() + QStringLiteral("/scAudio.wav")));
}

TEST_F(VoiceShortcutTest, AnUploadAnsweredWithALocationGoesOnToTheMatchWhateverItsStatus)
{
    // Success and error statuses alike, each answered with a Location; every one must go on to the
    // match.
    const int statuses[] = {200, 201, 202, 404, 500};
    for (const int status : statuses) {
        SCOPED_TRACE(status);
        service().clear();
        platform().fakeDialogs().reset();
        // The key events are cleared too, so pastedTexts holds only this case's paste.
        platform().fakeKeySynth().events.clear();
        store().setAudioUploadStatus(status);
        store().setMatchReply(ShortcutStore::Reply::Match, QStringLiteral("sign off"));
        speakAShortcut();
        // Waits for either a paste or a popup, so an unexpected popup ends the wait instead of a
        // time-out.
        ASSERT_TRUE(
            runUntil([&] { return !platform().fakeKeySynth().pastedTexts().isEmpty() || !popups().isEmpty(); }));
        EXPECT_EQ(platform().fakeKeySynth().pastedTexts(), QStringList{"Kind regards "});
        EXPECT_TRUE(popups().isEmpty()) << popups().value(0).toStdString();
        ASSERT_EQ(requests(ShortcutRoutes::Match).size(), 1);
        EXPECT_TRUE(StandInRequest::formValue(requests(ShortcutRoutes::Match).first().formItems(), "audio-url")
                        .contains(QStringLiteral("/SCFileserver/audio/")));
    }
    // Set back to 201 after the loop.
    store().setAudioUploadStatus(201);
}

TEST_F(VoiceShortcutTest, EveryOtherAnswerEndsInAMessageAndTheIdleLook)
{
    struct Case
    {
        const char* name;
        ShortcutStore::Reply reply;
        QString route;
        std::optional<StandInFault> fault;
        QString popup;
    };
    // Reply kinds of the match route, a failed or dropped match request, and a refused upload.
    // Each must end in its popup and the idle mic image without any paste.
    const Case cases[] = {
        {"nomatch", ShortcutStore::Reply::NoMatch, {}, {}, "No match found"},
        {"noinput", ShortcutStore::Reply::NoInput, {}, {}, "No audio input received"},
        {"garbage", ShortcutStore::Reply::Garbage, {}, {}, "No match found"},
        {"empty 200",
         ShortcutStore::Reply::EmptyBody,
         {},
         {},
         "Client error uploading shortcut Network Error occurred:\n"},
        {"match 500", ShortcutStore::Reply::Default, ShortcutRoutes::Match, StandInFault::reply(500, "down"),
         "Server error uploading shortcut Matching service failed. Error: 500"},
        {"match dropped", ShortcutStore::Reply::Default, ShortcutRoutes::Match, StandInFault::drop(),
         "Client error uploading shortcut Network Error occurred:\n"},
        {"upload 503", ShortcutStore::Reply::Default, ShortcutRoutes::AudioUpload, StandInFault::reply(503, "busy"),
         "Server error uploading shortcut " + ShortcutNetworkService::audioLocationError},
    };
    for (const Case& c : cases) {
        service().clear();
        platform().fakeDialogs().reset();
        // Every case sets its reply; only the cases with a fault also break a route.
        store().setMatchReply(c.reply);
        if (c.fault) {
            service().setFault(c.route, *c.fault);
        }
        speakAShortcut();
        ASSERT_TRUE(runUntil([&] { return !popups().isEmpty(); })) << c.name;
        // Compared by prefix, since some messages end in further detail after the expected text.
        EXPECT_TRUE(popups().first().startsWith(c.popup)) << c.name << ": " << popups().first().toStdString();
        ASSERT_TRUE(runUntil([&] {
            // The mic button must return to the idle mic image once the popup has been shown.
            return m_window->appliedLook() && m_window->appliedLook()->image == MicButtonLooks::micImage;
        })) << c.name;
        EXPECT_TRUE(platform().fakeKeySynth().pastedTexts().isEmpty()) << c.name;
    }
}

} // namespace
