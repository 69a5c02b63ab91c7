/*
 * Binds the generic list window to the substitution list. Rows and cells are read from
 * DataManager's cached substitution list, fetches and deletes go through a
 * SubstitutionsNetworkService, and the add/edit sheet is built here. Opening a sheet runs
 * performSegue, which checks shouldPerformSegue and creates the sheet as a child of this window.
 * prepare then copies the selected entry for an edit and sets this window as the sheet's delegate,
 * so the sheet can call refreshTable.
 */
#include "lists/SubstitutionsController.h"

#include "core/DataManager.h"
#include "core/WindowPlacement.h"
#include "lists/AddEditSubstitutionsController.h"
#include "lists/SubstitutionsNetworkService.h"

const QString SubstitutionsController::addSegue = QStringLiteral("addSub");
const QString SubstitutionsController::editSegue = QStringLiteral("editSub");

namespace {

// Every row index below refers to this list, which a fetch can replace; the base window checks
// rows against cachedCount before asking cellText or entryId.
const QList<Substitutions>& cache()
{
    return DataManager::shared().substitutionList;
}

UserListWindow::Names names()
{
    return {
        .objectName = QStringLiteral("SubstitutionsController"),
        .title = QStringLiteral("Substitutions"),
        .columns = {{QStringLiteral("substitutionSpoken"), QStringLiteral("Spoken")},
                    {QStringLiteral("substitutionWritten"), QStringLiteral("Written")}},
        .addSegue = SubstitutionsController::addSegue,
        .editSegue = SubstitutionsController::editSegue,
        .kind = QStringLiteral("Substitution"),
        .showCacheBeforeFetch = true,
        .refreshWhenDeleteSent = true,
    };
}

} // namespace

SubstitutionsController::SubstitutionsController(SubstitutionsNetworkService& service, QWidget* parent)
    : UserListWindow(names(), parent), m_service(service)
{
}

SubstitutionsController::SubstitutionsController(QWidget* parent)
    : SubstitutionsController(SubstitutionsNetworkService::shared(), parent)
{
}

SubstitutionsController::~SubstitutionsController() = default;

int SubstitutionsController::cachedCount() const
{
    return static_cast<int>(cache().size());
}

// An unknown column identifier and an absent field both give an empty cell.
QString SubstitutionsController::cellText(const QString& columnIdentifier, int row) const
{
    const Substitutions& entry = cache().at(row);
    if (columnIdentifier == QLatin1String("substitutionSpoken")) {
        return entry.spoken.value_or(QString());
    }
    if (columnIdentifier == QLatin1String("substitutionWritten")) {
        return entry.written.value_or(QString());
    }
    return {};
}

std::optional<QString> SubstitutionsController::entryId(int row) const
{
    return cache().at(row).id;
}

void SubstitutionsController::fetchList(std::function<void()> answered)
{
    // The service's stored/failed flag is dropped: the window redraws from the cache either way,
    // and the service has already alerted on a failure.
    m_service.getSubstitutions([answered = std::move(answered)](bool) { answered(); });
}

bool SubstitutionsController::sendDelete(const QString& id, ChangeCompletion completion)
{
    return m_service.deleteSubstitution(id, std::move(completion));
}

void SubstitutionsController::openSheet(const QString& identifier)
{
    performSegue(identifier);
}

void SubstitutionsController::prepare(const QString& identifier, AddEditSubstitutionsController& sheet)
{
    if (identifier == editSegue) {
        const int row = selectedRow();
        // Checked again because prepare is public and can run apart from performSegue; a row out
        // of range leaves sheet.data as it was.
        if (row >= 0 && row < cache().size()) {
            sheet.data = cache().at(row);
        }
    }
    sheet.delegate = this;
}

AddEditSubstitutionsController* SubstitutionsController::performSegue(const QString& identifier)
{
    if (!shouldPerformSegue(identifier)) {
        return nullptr;
    }
    auto* sheet = new AddEditSubstitutionsController(m_service, this);
    prepare(identifier, *sheet);
    WindowPlacement::placeFocusWindow(sheet, this);
    sheet->show();
    return sheet;
}

void SubstitutionsController::refreshTable()
{
    refreshList();
}
