#pragma once

// What an add/edit sheet asks of the list window that opened it: fetch the list again and show it.
class SubDelegate
{
public:
    virtual ~SubDelegate() = default;
    virtual void refreshTable() = 0;
};
