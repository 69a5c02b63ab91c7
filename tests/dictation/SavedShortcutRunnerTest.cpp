/*
 * Tests SavedShortcutRunner, which looks up a shortcut by its exact spoken name and runs it on a
 * later scheduler turn through the actions it was given. Insert shortcuts are pasted, Template
 * shortcuts open the scratch pad with their text, and the idle look is shown in every case. A
 * stored list in the user defaults replaces the cached list only when all of it decodes. The
 * fixture records each action and checks that it ran on the application's main thread. runNamed
 * flushes the fake scheduler so the deferred run happens within the call. The last test covers the
 * strict JSON decoding of Shortcuts lists.
 */
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QThread>
#include <memory>
#include <vector>

#include "DictationTestSupport.h"
#include "FakePasteboard.h"
#include "FakeScheduler.h"
#include "FakeWorkspace.h"
#include "dictation/SavedShortcutRunner.h"

namespace {

// Any field can be left as std::nullopt to build a record without a name, kind or text.
Shortcuts shortcut(std::optional<QString> name, std::optional<QString> kind, std::optional<QString> text)
{
    Shortcuts record;
    record.spokenForm = std::move(name);
    record.quickTypeName = std::move(kind);
    record.writtenForm = std::move(text);
    return record;
}

QByteArray storedJson(const QJsonArray& array)
{
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

// The id is the integer 7, which tests read back to tell a stored list from the cached one.
QJsonObject shortcutJson(const QString& name, const QString& kind, const QString& text)
{
    return {{QStringLiteral("id"), 7},
            {QStringLiteral("spokenForm"), name},
            {QStringLiteral("quickTypeName"), kind},
            {QStringLiteral("writtenForm"), text}};
}

class SavedShortcutRunnerTest : public DictationTest
{
protected:
    // The defaulted equality lets whole vectors of runs be compared with EXPECT_EQ.
    struct Ran
    {
        QString action; // "insert" or "template"
        QString text;
        bool operator==(const Ran&) const = default;
    };

    void SetUp() override
    {
        DictationTest::SetUp();
        // A plain QObject stands in for the main window. Destroying it is what makes a pending
        // shortcut be dropped in a later test.
        m_window = std::make_unique<QObject>();
        SavedShortcutRunner::Actions actions;
        actions.openScratchPadWithText = [this](const QString& text) { record(QStringLiteral("template"), text); };
        actions.pasteToFocus = [this](const QString& text) { record(QStringLiteral("insert"), text); };
        actions.showIdle = [this](DictationModes mode) {
            // The idle look must also come on the main thread, like the recorded actions.
            EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
            idleLooks.push_back(mode);
        };
        m_runner = std::make_unique<SavedShortcutRunner>(actions, m_window.get());
    }

    void record(const QString& action, const QString& text)
    {
        EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
        ran.push_back({action, text});
    }

    void runNamed(const QString& name)
    {
        m_runner->processShortcut(name);
        // runDue runs what is due at the current fake time, which here is the run deferred by
        // processShortcut.
        platform().fakeScheduler().runDue();
    }

    static void store(const QVariant& value)
    {
        UserDefaults::standard().set(SavedShortcutRunner::storedListKey, value);
    }

    std::unique_ptr<QObject> m_window;
    std::unique_ptr<SavedShortcutRunner> m_runner;
    std::vector<Ran> ran;
    std::vector<DictationModes> idleLooks;
};

TEST_F(SavedShortcutRunnerTest, TheFirstRunnableShortcutWithExactlyThatNameRuns)
{
    const QString name = QStringLiteral("normal exam");
    struct Case
    {
        const char* what;
        QList<Shortcuts> list;
        QString name;
        std::vector<Ran> expected;
    };
    // The lowercase "insert" entry is skipped, so the kind must match its letter case exactly. A
    // record with text but without a kind is skipped as well.
    const std::vector<Case> cases = {
        {"insert",
         {shortcut(name, QStringLiteral("Insert"), QStringLiteral("No findings."))},
         name,
         {{QStringLiteral("insert"), QStringLiteral("No findings.")}}},
        {"template",
         {shortcut(name, QStringLiteral("Template"), QStringLiteral("BP [ ]/[ ]"))},
         name,
         {{QStringLiteral("template"), QStringLiteral("BP [ ]/[ ]")}}},
        {"first of two with the same name",
         {shortcut(name, QStringLiteral("Insert"), QStringLiteral("one")),
          shortcut(name, QStringLiteral("Template"), QStringLiteral("two"))},
         name,
         {{QStringLiteral("insert"), QStringLiteral("one")}}},
        {"another kind is passed over",
         {shortcut(name, QStringLiteral("Macro"), QStringLiteral("skip")),
          shortcut(name, std::nullopt, QStringLiteral("skip")),
          shortcut(name, QStringLiteral("insert"), QStringLiteral("skip")),
          shortcut(name, QStringLiteral("Template"), QStringLiteral("run"))},
         name,
         {{QStringLiteral("template"), QStringLiteral("run")}}},
        {"only another kind", {shortcut(name, QStringLiteral("Macro"), QStringLiteral("skip"))}, name, {}},
        {"letter case counts",
         {shortcut(name, QStringLiteral("Insert"), QStringLiteral("x"))},
         QStringLiteral("Normal Exam"),
         {}},
        {"spacing counts",
         {shortcut(name, QStringLiteral("Insert"), QStringLiteral("x"))},
         QStringLiteral("normal  exam"),
         {}},
        {"no name", {shortcut(std::nullopt, QStringLiteral("Insert"), QStringLiteral("x"))}, QString(), {}},
        {"a shortcut without text is passed over",
         {shortcut(name, QStringLiteral("Insert"), std::nullopt),
          shortcut(name, QStringLiteral("Insert"), QStringLiteral("text"))},
         name,
         {{QStringLiteral("insert"), QStringLiteral("text")}}},
        {"empty list", {}, name, {}},
    };
    for (const Case& c : cases) {
        ran.clear();
        idleLooks.clear();
        // No stored list is set in these cases, so the runner searches the cached list given here.
        DataManager::shared().localShortcutList = c.list;
        runNamed(c.name);
        EXPECT_EQ(ran, c.expected) << c.what;
        // Found or not, the window returns to its idle look.
        EXPECT_EQ(idleLooks.size(), 1u) << c.what;
    }
}

TEST_F(SavedShortcutRunnerTest, TheShortcutRunsInALaterTurnWithTheIdleLookOfTheCurrentMode)
{
    DataManager::shared().localShortcutList =
        QList<Shortcuts>{shortcut(QStringLiteral("sig"), QStringLiteral("Insert"), QStringLiteral("Dr. Smith"))};
    Defaults::set(SettingsKeys::dictationMode, DictationModes::wirelessHttp);
    m_runner->processShortcut(QStringLiteral("sig"));
    EXPECT_TRUE(ran.empty());
    EXPECT_TRUE(idleLooks.empty());
    platform().fakeScheduler().runDue();
    EXPECT_EQ(ran, (std::vector<Ran>{{QStringLiteral("insert"), QStringLiteral("Dr. Smith")}}));
    EXPECT_EQ(idleLooks, std::vector<DictationModes>{DictationModes::wirelessHttp});
}

TEST_F(SavedShortcutRunnerTest, TheStoredListReplacesTheCachedOneWhenItDecodes)
{
    DataManager::shared().localShortcutList =
        QList<Shortcuts>{shortcut(QStringLiteral("a"), QStringLiteral("Insert"), QStringLiteral("cached"))};
    // The stored record differs from the cached one in kind, text and id, so the result shows
    // which list was used.
    store(storedJson({shortcutJson(QStringLiteral("a"), QStringLiteral("Template"), QStringLiteral("stored"))}));
    runNamed(QStringLiteral("a"));
    EXPECT_EQ(ran, (std::vector<Ran>{{QStringLiteral("template"), QStringLiteral("stored")}}));
    ASSERT_TRUE(DataManager::shared().localShortcutList.has_value());
    EXPECT_EQ(DataManager::shared().localShortcutList->size(), 1);
    EXPECT_EQ(DataManager::shared().localShortcutList->at(0).id, 7);
}

TEST_F(SavedShortcutRunnerTest, AStoredListThatIsMissingOrUnreadableLeavesTheCachedListInUse)
{
    const QList<Shortcuts> cached{shortcut(QStringLiteral("a"), QStringLiteral("Insert"), QStringLiteral("cached"))};
    QJsonObject wrongId = shortcutJson(QStringLiteral("a"), QStringLiteral("Template"), QStringLiteral("stored"));
    // Turning the id into a string makes this one record undecodable. The last case shows that one
    // such record rejects the whole stored list.
    wrongId.insert(QStringLiteral("id"), QStringLiteral("7"));
    const std::vector<std::pair<const char*, QVariant>> stored = {
        {"absent", QVariant()},
        {"not JSON", QByteArray("not json")},
        {"an object", QByteArray(R"({"spokenForm":"a"})")},
        {"text instead of data", QString::fromUtf8(storedJson({shortcutJson(
                                     QStringLiteral("a"), QStringLiteral("Template"), QStringLiteral("stored"))}))},
        {"one record of the wrong type",
         storedJson({shortcutJson(QStringLiteral("b"), QStringLiteral("Insert"), QStringLiteral("fine")), wrongId})},
    };
    for (const auto& [what, value] : stored) {
        ran.clear();
        DataManager::shared().localShortcutList = cached;
        store(value);
        runNamed(QStringLiteral("a"));
        EXPECT_EQ(ran, (std::vector<Ran>{{QStringLiteral("insert"), QStringLiteral("cached")}})) << what;
        EXPECT_EQ(DataManager::shared().localShortcutList, cached) << what;
    }
}

TEST_F(SavedShortcutRunnerTest, WithNoListAtAllOnlyTheIdleLookComes)
{
    // Without any list, nothing runs, but the idle look still comes once.
    DataManager::shared().localShortcutList.reset();
    runNamed(QStringLiteral("anything"));
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(idleLooks.size(), 1u);
}

TEST_F(SavedShortcutRunnerTest, AShortcutIsDroppedWhenTheMainWindowIsGoneBeforeItRuns)
{
    DataManager::shared().localShortcutList =
        QList<Shortcuts>{shortcut(QStringLiteral("a"), QStringLiteral("Insert"), QStringLiteral("x"))};
    m_runner->processShortcut(QStringLiteral("a"));
    // The window and then the runner are destroyed before the scheduler runs, so the pending run
    // finds neither.
    m_window.reset();
    m_runner.reset();
    platform().fakeScheduler().runDue();
    EXPECT_TRUE(ran.empty());
    EXPECT_TRUE(idleLooks.empty());
}

TEST_F(SavedShortcutRunnerTest, AnInsertShortcutIsPastedIntoTheRememberedTargetByDefault)
{
    FakeWorkspace& workspace = platform().fakeWorkspace();
    workspace.frontmost = FakeWorkspace::app(QStringLiteral("Editor"), 100);
    // Remembers the frontmost editor as the target to activate when the text is pasted.
    TransferTextController::shared().setLastFocusedWindow();
    DataManager::shared().localShortcutList =
        QList<Shortcuts>{shortcut(QStringLiteral("sig"), QStringLiteral("Insert"), QStringLiteral("Dr. Smith"))};
    int idle = 0;
    // Only showIdle is given. The empty paste and scratch pad actions leave the runner to its own
    // paste into the remembered target.
    SavedShortcutRunner runner({{}, {}, [&idle](DictationModes) { ++idle; }});
    runner.processShortcut(QStringLiteral("sig"));
    // Advancing 5.0 lets the deferred run and the paste steps that follow it complete.
    platform().fakeScheduler().advance(5.0);
    EXPECT_EQ(platform().fakePasteboard().content, QStringLiteral("Dr. Smith "));
    // The clipboard history receives the text without the trailing space, followed by an empty
    // entry.
    EXPECT_EQ(Defaults::get(SettingsKeys::clipboardHistory), (QStringList{QStringLiteral("Dr. Smith"), QString()}));
    ASSERT_EQ(workspace.activations.size(), 1);
    EXPECT_EQ(workspace.activations[0].app.name, QStringLiteral("Editor"));
    EXPECT_EQ(idle, 1);
}

// The stored list's strict decoding.
TEST(ShortcutsRecordTest, DecodesStrictly)
{
    struct Case
    {
        const char* json;
        bool decodes;
    };
    // Unknown keys and nulls decode. A string or fractional id, 1 for a flag, a number for text,
    // an alternative without visible, an object for alternatives, a non-object element, a
    // top-level object and empty input all fail.
    const std::vector<Case> cases = {
        {R"([])", true},
        {R"([{}])", true},
        {R"([{"id":null,"spokenForm":null}])", true},
        {R"([{"id":12,"unknown":[1,2]}])", true},
        {R"([{"alternatives":[]}])", true},
        {R"([{"alternatives":[{"name":"x","visible":true}]}])", true},
        {R"([{"id":"12"}])", false},
        {R"([{"id":1.5}])", false},
        {R"([{"active":1}])", false},
        {R"([{"spokenForm":3}])", false},
        {R"([{"alternatives":[{"name":"x"}]}])", false},
        {R"([{"alternatives":{}}])", false},
        {R"([{}, 3])", false},
        {R"({})", false},
        {R"()", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Shortcuts::listFromJson(QByteArray(c.json)).has_value(), c.decodes) << c.json;
    }
    // A record with every field set must decode to exactly the expected value, alternatives
    // included.
    const auto list = Shortcuts::listFromJson(QByteArray(
        R"([{"id":3,"description":"d","internalNotes":"n","quickTypeName":"Insert","spokenForm":"s","writtenForm":"w",)"
        R"("alternatives":[{"name":"alt","visible":false}],"ownerType":"user","active":true,"visible":false,)"
        R"("voiceEnabled":true}])"));
    ASSERT_TRUE(list.has_value());
    Shortcuts expected;
    expected.id = 3;
    expected.description = QStringLiteral("d");
    expected.internalNotes = QStringLiteral("n");
    expected.quickTypeName = QStringLiteral("Insert");
    expected.spokenForm = QStringLiteral("s");
    expected.writtenForm = QStringLiteral("w");
    expected.alternatives = QList<Shortcuts::Alternatives>{{QStringLiteral("alt"), false}};
    expected.ownerType = QStringLiteral("user");
    expected.active = true;
    expected.visible = false;
    expected.voiceEnabled = true;
    EXPECT_EQ(*list, QList<Shortcuts>{expected});
}

} // namespace
