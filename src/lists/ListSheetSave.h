#pragma once

#include <QString>
#include <functional>

#include "lists/HTTPStatusCode.h"

class QWidget;

// The end of an add/edit sheet's save, whether or not the user closed the sheet while it ran. Success refreshes the
// list and closes the sheet (a sheet the user already closed is let go). Failure shows the alert and keeps an open
// sheet with what the user typed; a sheet already closed is let go once the alert is dismissed.
void finishSheetSave(QWidget& sheet, bool saved, const std::function<void()>& refreshList, const QString& alertTitle,
                     const QString& alertMessage);

// The same for the substitution and vocabulary sheets, whose alerts name the side, the action and the kind
// ("Server Error adding Substitution"...).
void finishListSheetSave(QWidget& sheet, const std::function<void()>& refreshList, HTTPStatusCode::ResponseType result,
                         bool edit, const QString& kind);
