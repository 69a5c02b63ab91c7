#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;

// A table cell with two labels. The labels belong to the form that builds the cell; the cell only points at them.
class TableCell : public QWidget
{
public:
    explicit TableCell(QWidget* parent = nullptr);
    ~TableCell() override;

    QPointer<QLabel> label2;
    QPointer<QLabel> label1;
};
