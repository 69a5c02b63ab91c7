#include "preferences/PreferenceTabSupport.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>
#include <algorithm>

#include "core/DialogHelpers.h"

namespace PreferenceTabSupport {

void showToast(QWidget* tab, const QString& text, int seconds)
{
    DialogHelpers::showNotification(tab, text, seconds, 350, 26, 12.0);
}

void takeWindowTitle(QWidget* tab)
{
    if (!tab || tab->windowTitle().isEmpty()) {
        return;
    }
    QWidget* window = tab->window();
    if (!window || window == tab) {
        return;
    }
    window->setWindowTitle(tab->windowTitle());
}

void alignLabelColumns(const QList<QWidget*>& tabs)
{
    QList<QWidget*> labels;
    int width = 0;
    for (QWidget* tab : tabs) {
        for (QFormLayout* form : tab->findChildren<QFormLayout*>()) {
            for (int row = 0; row < form->rowCount(); ++row) {
                QLayoutItem* item = form->itemAt(row, QFormLayout::LabelRole);
                QWidget* label = item ? item->widget() : nullptr;
                if (!label) {
                    continue;
                }
                labels.append(label);
                width = std::max(width, label->sizeHint().width());
                // The label now fills its column: its text keeps the form's alignment (to the right, by the field).
                if (auto* text = qobject_cast<QLabel*>(label)) {
                    text->setAlignment(form->labelAlignment());
                }
            }
        }
    }
    for (QWidget* label : labels) {
        label->setMinimumWidth(width);
    }
}

void showText(QComboBox* combo, const QString& text)
{
    const int index = combo->findText(text);
    if (combo->isEditable()) {
        // On the matching item, if there is one: the combo box itself would otherwise make that item current
        // when the editing ends, and announce it as the user's choice.
        if (index >= 0) {
            combo->setCurrentIndex(index);
        } else {
            combo->setEditText(text);
        }
        return;
    }
    if (index < 0) {
        combo->setPlaceholderText(text);
    }
    combo->setCurrentIndex(index);
}

QString shownText(const QComboBox* combo)
{
    if (combo->isEditable() || combo->currentIndex() >= 0) {
        return combo->currentText();
    }
    return combo->placeholderText();
}

void ComboCommit::connect(QComboBox* combo, QWidget* context, std::function<void(const QString&)> commit)
{
    m_combo = combo;
    QObject::connect(combo, &QComboBox::activated, context, [this, commit](int) { run(commit); });
    if (QLineEdit* edit = combo->lineEdit()) {
        QObject::connect(edit, &QLineEdit::editingFinished, context, [this, commit] {
            if (m_combo->currentText() != m_lastText) {
                run(commit);
            }
        });
    }
    markLoaded();
}

void ComboCommit::markLoaded()
{
    if (m_combo) {
        m_lastText = m_combo->currentText();
    }
}

void ComboCommit::run(const std::function<void(const QString&)>& commit)
{
    if (m_running) {
        return;
    }
    m_running = true;
    commit(shownText(m_combo));
    // What the field shows now (a refused text has been put back) is what the next edit is compared with.
    markLoaded();
    m_running = false;
}

} // namespace PreferenceTabSupport
