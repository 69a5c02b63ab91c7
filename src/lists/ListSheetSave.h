#pragma once

#include <QString>
#include <functional>

#include "lists/HTTPStatusCode.h"

class QWidget;

// The end of an add/edit sheet's save, shared by the substitution and vocabulary sheets. Success refreshes the list
// and closes the sheet (a sheet the user already closed is let go). Failure alerts with the kind's texts ("Server
// Error adding Substitution"...) and keeps an open sheet with what the user typed.
void finishListSheetSave(QWidget& sheet, const std::function<void()>& refreshList, HTTPStatusCode::ResponseType result,
                         bool edit, const QString& kind);
