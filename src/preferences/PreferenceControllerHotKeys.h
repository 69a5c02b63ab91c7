#pragma once

#include <QString>
#include <memory>
#include <vector>

#include "core/BaseVC.h"
#include "core/DictationEnums.h"

class QComboBox;

namespace Ui {
class PreferenceControllerHotKeys;
}

// The Hot Keys tab: the five keyboard hot keys of the local dictation mode, each chosen from the 24 names of
// KeyBoardManager and stored at once as its value. No two of the five may name the same key. The main window reads
// the hot-key settings at every key event, so a change takes effect with the next key press. Main thread only.
class PreferenceControllerHotKeys : public BaseVC
{
    Q_OBJECT

public:
    explicit PreferenceControllerHotKeys(QWidget* parent = nullptr);
    ~PreferenceControllerHotKeys() override;

    // True when `name` is the text of one of the four combo boxes other than `field` (a combo box's object name);
    // false for any other field.
    bool isDuplicate(const QString& name, const QString& field) const;
    void setHotKeyControlsEnabled(DictationModes mode);

protected:
    void viewDidLoad() override;
    void viewWillAppear() override;
    void viewDidAppear() override;

private:
    struct Row;
    void onHotKeyChange(const Row& row);
    const Row* rowOf(const QString& field) const;
    void showStored(const Row& row);

    std::unique_ptr<Ui::PreferenceControllerHotKeys> m_ui;
    std::vector<Row> m_rows;
};
