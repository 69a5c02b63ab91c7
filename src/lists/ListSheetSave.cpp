#include "lists/ListSheetSave.h"

#include <QPointer>
#include <QWidget>

#include "core/DialogHelpers.h"

void finishListSheetSave(QWidget& sheet, const std::function<void()>& refreshList, HTTPStatusCode::ResponseType result,
                         bool edit, const QString& kind)
{
    if (result == HTTPStatusCode::ResponseType::success) {
        if (refreshList) {
            refreshList();
        }
        if (sheet.isVisible()) {
            sheet.close();
        } else {
            sheet.deleteLater();
        }
        return;
    }
    const QPointer<QWidget> self(&sheet);
    const QString side =
        result == HTTPStatusCode::ResponseType::serverError ? QStringLiteral("Server") : QStringLiteral("Client");
    const QString action = edit ? QStringLiteral("Updating") : QStringLiteral("adding");
    DialogHelpers::showAlert(QStringLiteral("Error"), QStringLiteral("%1 Error %2 %3").arg(side, action, kind));
    // The alert ran the event loop; an open sheet keeps what the user typed, a closed one has nothing left to do.
    if (self && !self->isVisible()) {
        self->deleteLater();
    }
}
