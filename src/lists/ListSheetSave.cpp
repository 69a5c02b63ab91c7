#include "lists/ListSheetSave.h"

#include <QPointer>
#include <QWidget>

#include "core/DialogHelpers.h"

void finishSheetSave(QWidget& sheet, bool saved, const std::function<void()>& refreshList, const QString& alertTitle,
                     const QString& alertMessage)
{
    if (saved) {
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
    DialogHelpers::showAlert(alertTitle, alertMessage);
    // The alert ran the event loop; an open sheet keeps what the user typed, a closed one has nothing left to do.
    if (self && !self->isVisible()) {
        self->deleteLater();
    }
}

void finishListSheetSave(QWidget& sheet, const std::function<void()>& refreshList, HTTPStatusCode::ResponseType result,
                         bool edit, const QString& kind)
{
    const QString side =
        result == HTTPStatusCode::ResponseType::serverError ? QStringLiteral("Server") : QStringLiteral("Client");
    const QString action = edit ? QStringLiteral("Updating") : QStringLiteral("adding");
    finishSheetSave(sheet, result == HTTPStatusCode::ResponseType::success, refreshList, QStringLiteral("Error"),
                    QStringLiteral("%1 Error %2 %3").arg(side, action, kind));
}
