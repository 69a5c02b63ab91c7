/*
 * Backs the vocabulary list window. Counts, cell texts and ids come from DataManager's vocabulary
 * cache, and fetches and deletes go to the VocabularyNetworkService given at construction (the
 * shared one by default). The add and edit segues open an AddEditVocabularyController sheet with
 * this window as its delegate. UserListWindow drives the overrides, and refreshTable, reached
 * through DataDelegate, hands back to the base's refreshList so the table is fetched and redrawn.
 */
#include "lists/VocabularyController.h"

#include "core/DataManager.h"
#include "core/WindowPlacement.h"
#include "lists/AddEditVocabularyController.h"
#include "lists/VocabularyNetworkService.h"

const QString VocabularyController::addSegue = QStringLiteral("addVocabulary");
const QString VocabularyController::editSegue = QStringLiteral("editVocabulary");

namespace {

// While the cache is absent this returns a static empty list, so every caller sees a count of 0
// instead of testing the optional itself.
const QList<Vocabulary>& cache()
{
    static const QList<Vocabulary> none;
    const std::optional<QList<Vocabulary>>& list = DataManager::shared().vocabularyList;
    return list ? *list : none;
}

// The column identifiers here must match the ones cellText tests. With both flags false, the table
// stays empty until the first fetch answers, and a delete refreshes the list only once it is made.
UserListWindow::Names names()
{
    return {
        .objectName = QStringLiteral("VocabularyController"),
        .title = QStringLiteral("Vocabulary"),
        .columns = {{QStringLiteral("vocabularyWord"), QStringLiteral("Word")},
                    {QStringLiteral("vocabularySoundsLike"), QStringLiteral("Sounds Like")}},
        .addSegue = VocabularyController::addSegue,
        .editSegue = VocabularyController::editSegue,
        .kind = QStringLiteral("Vocabulary"),
        .showCacheBeforeFetch = false,
        .refreshWhenDeleteSent = false,
    };
}

} // namespace

VocabularyController::VocabularyController(VocabularyNetworkService& service, QWidget* parent)
    : UserListWindow(names(), parent), m_service(service)
{
}

VocabularyController::VocabularyController(QWidget* parent)
    : VocabularyController(VocabularyNetworkService::shared(), parent)
{
}

VocabularyController::~VocabularyController() = default;

int VocabularyController::cachedCount() const
{
    return static_cast<int>(cache().size());
}

// The row must be one the cache holds, since at() is used directly. A word with no written form or
// no sounds-like text shows as an empty cell, as does an unknown column.
QString VocabularyController::cellText(const QString& columnIdentifier, int row) const
{
    const Vocabulary& entry = cache().at(row);
    if (columnIdentifier == QLatin1String("vocabularyWord")) {
        return entry.written.value_or(QString());
    }
    if (columnIdentifier == QLatin1String("vocabularySoundsLike")) {
        return entry.soundsLike.value_or(QString());
    }
    return {};
}

std::optional<QString> VocabularyController::entryId(int row) const
{
    return cache().at(row).id;
}

void VocabularyController::fetchList(std::function<void()> answered)
{
    // The answer's kind is dropped, so the table is redrawn the same way after a success and after
    // a failure; a failed fetch has left the cache as it was.
    m_service.getVocabulary([answered = std::move(answered)](HTTPStatusCode::ResponseType) { answered(); });
}

// The boolean tells the base window whether anything was sent; when it is false, the completion is
// not expected to run.
bool VocabularyController::sendDelete(const QString& id, ChangeCompletion completion)
{
    return m_service.deleteVocabulary(id, std::move(completion));
}

void VocabularyController::openSheet(const QString& identifier)
{
    performSegue(identifier);
}

// Besides the selection, the row is checked against the cache, which may have shrunk since the row
// was selected. If the check fails, the sheet's data is left untouched and it opens as it would
// for an add.
void VocabularyController::prepare(const QString& identifier, AddEditVocabularyController& sheet)
{
    if (identifier == editSegue) {
        const int row = selectedRow();
        if (row >= 0 && row < cache().size()) {
            sheet.data = cache().at(row);
        }
    }
    sheet.delegate = this;
}

AddEditVocabularyController* VocabularyController::performSegue(const QString& identifier)
{
    // shouldPerformSegue refuses the edit segue while no row is selected; no sheet is created
    // then.
    if (!shouldPerformSegue(identifier)) {
        return nullptr;
    }
    // The sheet is parented to this window and shares its service, so its change requests go
    // through the same client.
    auto* sheet = new AddEditVocabularyController(m_service, this);
    prepare(identifier, *sheet);
    WindowPlacement::placeFocusWindow(sheet, this);
    sheet->show();
    return sheet;
}

void VocabularyController::refreshTable()
{
    refreshList();
}
