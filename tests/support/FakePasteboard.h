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
    int servedCount() const override { return served; }

    QString content;
    QList<Write> writes;
    int clears = 0;
    // Writes fail (and change nothing) while set.
    bool failWrites = false;
    // -1: the system keeps its own copy. From 0 on, the clipboard is served on request and a test raises the count
    // when the target fetches the text.
    int served = -1;
};
