#pragma once

// What the vocabulary sheet asks of the list window that opened it: fetch the list again and show it.
class DataDelegate
{
public:
    virtual ~DataDelegate() = default;
    virtual void refreshTable() = 0;
};
