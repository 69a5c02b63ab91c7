/*
 * Keeps one shared set of window slots, filled at start-up. Each open method calls its slot when
 * set and otherwise shows a placeholder window that deletes itself on close.
 * makeLoginViewController also falls back to a placeholder when the slot returns null. reset()
 * clears all five slots, so later calls take the placeholder path.
 */
#include "core/WindowFactory.h"

#include <QLabel>
#include <QStringList>
#include <QVBoxLayout>
#include <QWidget>

namespace {
void openPlaceholderWindow(const QString& objectName, const QString& text)
{
    QWidget* window = WindowFactory::makePlaceholder(text);
    window->setObjectName(objectName);
    // Deleted on close, so each later open creates a fresh placeholder rather than reusing one.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->resize(420, 160);
    window->show();
}
} // namespace

WindowFactory& WindowFactory::shared()
{
    static WindowFactory instance;
    return instance;
}

QWidget* WindowFactory::makeLoginViewController(bool overrideSavedLogin, const LaunchParams& launchParams) const
{
    if (loginViewController) {
        // A set slot that returns null falls through to the placeholder, so the result is never
        // null.
        if (QWidget* controller = loginViewController(overrideSavedLogin, launchParams)) {
            return controller;
        }
    }
    QString text = QStringLiteral("The sign-in window comes here.");
    if (overrideSavedLogin) {
        // Names only: the values carry encrypted credentials.
        text += QStringLiteral("\nOpened by a launch link with the parameters: ") +
                QStringList(launchParams.keys()).join(QStringLiteral(", "));
    }
    // The placeholder has no parent; the caller takes ownership.
    QWidget* placeholder = makePlaceholder(text);
    placeholder->setObjectName(QStringLiteral("LoginPage"));
    return placeholder;
}

void WindowFactory::openPreferencesWindow() const
{
    if (preferencesWindow) {
        preferencesWindow();
        return;
    }
    openPlaceholderWindow(QStringLiteral("preferencesPlaceholder"), QStringLiteral("The settings window comes here."));
}

void WindowFactory::openChangePasswordWindow() const
{
    if (changePasswordWindow) {
        changePasswordWindow();
        return;
    }
    openPlaceholderWindow(QStringLiteral("changePasswordPlaceholder"),
                          QStringLiteral("The change-password window comes here."));
}

void WindowFactory::openMainWindow() const
{
    if (mainWindow) {
        mainWindow();
        return;
    }
    openPlaceholderWindow(QStringLiteral("MainRootWindow"), QStringLiteral("The main microphone window comes here."));
}

void WindowFactory::openShortcutsWindow() const
{
    if (shortcutsWindow) {
        shortcutsWindow();
        return;
    }
    openPlaceholderWindow(QStringLiteral("shortcutsPlaceholder"), QStringLiteral("The shortcut list comes here."));
}

QWidget* WindowFactory::makePlaceholder(const QString& text)
{
    // The layout and the label are parented to the view, so deleting the view deletes them too.
    auto* view = new QWidget;
    auto* layout = new QVBoxLayout(view);
    auto* label = new QLabel(text, view);
    label->setObjectName(QStringLiteral("placeholderText"));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    layout->addWidget(label);
    return view;
}

void WindowFactory::reset()
{
    // Assigning {} empties each std::function, so the matching open method takes its placeholder
    // branch.
    loginViewController = {};
    preferencesWindow = {};
    changePasswordWindow = {};
    mainWindow = {};
    shortcutsWindow = {};
}
