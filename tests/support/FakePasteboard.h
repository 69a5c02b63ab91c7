#pragma once

#include <QList>

#include "platform/Pasteboard.h"

// An in-memory clipboard that remembers every write and when it happened (on the fake clock).
class FakePasteboard : public Pasteboard
{
public:
    struct Write
    {
        QString text;
        double time = 0;
    };

    QString text() const override { return content; }
    void clear() override;
    bool setText(const QString& text) override;

    QString content;
    QList<Write> writes;
    int clears = 0;
    // Writes fail (and change nothing) while set.
    bool failWrites = false;
};
