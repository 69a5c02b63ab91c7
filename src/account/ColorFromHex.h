#pragma once

#include <QColor>
#include <QString>
#include <optional>

// The colour a hexadecimal colour text names: three, four, six or eight digits, bare or after "#" or "0x", in
// either case and with blanks around. Six digits are RRGGBB with the given alpha (0 to 1); eight are RRGGBBAA and
// carry their own alpha. None, after a warning in the log, for a text that is not a colour.
std::optional<QColor> colorFrom(const QString& hexString, double alpha);
