#include "core/TableCell.h"

#include <QLabel>

// The cell sets up nothing beyond its parent.
TableCell::TableCell(QWidget* parent) : QWidget(parent) {}

TableCell::~TableCell() = default;
