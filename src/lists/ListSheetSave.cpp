/*
 * Ends an add/edit sheet's save and builds its alert text. finishSheetSave chooses between closing
 * the sheet and deleting it later by whether it is still visible. On failure it guards the sheet
 * with a QPointer across the alert.
 */
#include "lists/ListSheetSave.h"

#include <QPointer>
#include <QWidget>

#include "core/DialogHelpers.h"

void finishSheetSave(QWidget& sheet, bool saved, const std::function<void()>& refreshList, const QString& alertTitle,
                     const QString& alertMessage, const QString& entryText)
{
    if (saved) {
        if (refreshList) {
            refreshList();
        }
        if (sheet.isVisible()) {
            sheet.close();
        } else {
            // A hidden sheet is handed to deleteLater instead of close.
            sheet.deleteLater();
        }
        return;
    }
    const QPointer<QWidget> self(&sheet);
    if (sheet.isVisible()) {
        DialogHelpers::showAlert(alertTitle, alertMessage);
    } else {
        // A hidden sheet puts the typed text in the alert.
        tellChangeNotMade(alertTitle, alertMessage, entryText);
    }
    // The alert ran the event loop; an open sheet keeps what the user typed, a closed one has nothing left to do.
    if (self && !self->isVisible()) {
        self->deleteLater();
    }
}

void tellChangeNotMade(const QString& alertTitle, const QString& alertMessage, const QString& entryText)
{
    DialogHelpers::showAlert(alertTitle, alertMessage + QStringLiteral("\n\n") + entryText);
}

QString listSaveAlertMessage(HTTPStatusCode::ResponseType result, bool edit, const QString& kind)
{
    // Any result but serverError, undefined included, is named Client.
    const QString side =
        result == HTTPStatusCode::ResponseType::serverError ? QStringLiteral("Server") : QStringLiteral("Client");
    const QString action = edit ? QStringLiteral("Updating") : QStringLiteral("adding");
    // serverError, adding, "Substitution" gives "Server Error adding Substitution".
    return QStringLiteral("%1 Error %2 %3").arg(side, action, kind);
}
