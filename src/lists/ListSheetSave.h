#pragma once

#include <QApplication>
#include <QString>
#include <QWidget>
#include <functional>

#include "lists/HTTPStatusCode.h"

// The end of an add/edit sheet's save, whether or not the user closed the sheet while it ran. Success refreshes the
// list and closes the sheet (a sheet the user already closed is let go). Failure shows the alert and keeps an open
// sheet with what the user typed; a sheet already closed no longer shows that text, so the alert carries it
// (entryText) for the user to enter it again, and the sheet is let go once the alert is dismissed.
void finishSheetSave(QWidget& sheet, bool saved, const std::function<void()>& refreshList, const QString& alertTitle,
                     const QString& alertMessage, const QString& entryText);

// The alert of a change that was not made, for a sheet that is gone (with its window, at a Sign Out...): the user
// still hears of it, with the entry's text, over whatever window is up.
void tellChangeNotMade(const QString& alertTitle, const QString& alertMessage, const QString& entryText);

// The alert message of the substitution and vocabulary sheets, which names the side, the action and the kind
// ("Server Error adding Substitution"...).
QString listSaveAlertMessage(HTTPStatusCode::ResponseType result, bool edit, const QString& kind);

// After a save whose sheet went with its window: the windows of that list still open (one opened again meanwhile)
// fetch it again and redraw; with none open, fetchIntoCache brings the list into the cache alone, so that the next
// window and the dictation side see the change.
template <typename ListWindow> void refreshListWindows(const std::function<void()>& fetchIntoCache)
{
    bool refreshed = false;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* window = qobject_cast<ListWindow*>(widget);
        if (window && window->isVisible()) {
            window->refreshTable();
            refreshed = true;
        }
    }
    if (!refreshed && fetchIntoCache) {
        fetchIntoCache();
    }
}
