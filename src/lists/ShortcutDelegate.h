#pragma once

// How the add/edit window has the window that opened it fetch the shortcut list again and show it.
class ShortcutDelegate
{
public:
    virtual ~ShortcutDelegate() = default;
    virtual void refreshTable() = 0;
};
