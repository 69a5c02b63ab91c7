#include "core/AppMenu.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QKeySequence>
#include <QLayout>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QShortcut>

#include "core/AppEnvironmentVars.h"

namespace {
QPointer<AppMenu>& current()
{
    static QPointer<AppMenu> menu;
    return menu;
}

const QString kApplicationMenuTitle = QStringLiteral("Quillmarsh");
const QString kManageMenuTitle = QStringLiteral("Manage");

// The title with its mnemonic marker: Alt and the underlined letter open the menu from the keyboard.
QString withMnemonic(const QString& title)
{
    return QLatin1Char('&') + title;
}

// A menu's title as it reads, without the marker of its underlined letter (no title of ours holds a "&" of its own).
QString shownTitle(const QMenu* menu)
{
    return QString(menu->title()).remove(QLatin1Char('&'));
}

QMenu* findMenu(const QList<QMenu*>& menus, const QString& title)
{
    for (QMenu* menu : menus) {
        if (menu && shownTitle(menu) == title) {
            return menu;
        }
    }
    return nullptr;
}

QAction* findItem(const QMenu* menu, const QString& title)
{
    for (QAction* action : menu->actions()) {
        if (action->text() == title) {
            return action;
        }
    }
    return nullptr;
}
} // namespace

AppMenu::AppMenu(QObject* parent)
    : QObject(parent), m_applicationMenu(std::make_unique<QMenu>(withMnemonic(kApplicationMenuTitle))),
      m_manageMenu(std::make_unique<QMenu>(withMnemonic(kManageMenuTitle)))
{
    m_applicationMenu->setObjectName(QStringLiteral("applicationMenu"));
    m_manageMenu->setObjectName(QStringLiteral("manageDictationMenuItem"));
    const AppEnvironmentVars labels = AppEnvironmentVars::standard();

    m_about = addItem(labels.aboutMenuLabel);
    m_applicationMenu->addSeparator();
    m_settings = addItem(QStringLiteral("Settings"));
    m_settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    m_changePassword = addItem(QStringLiteral("Change Password"));
    m_applicationMenu->addSeparator();
    m_help = addItem(labels.helpMenuLabel);
    m_dictationPortal = addItem(QStringLiteral("Dictation Portal"));
    m_uploadLogs = addItem(QStringLiteral("Upload Logs"));
    m_resetWindowPositions = addItem(QStringLiteral("Reset Window Positions"));
    m_applicationMenu->addSeparator();
    m_audioDebug = addItem(QStringLiteral("Audio Debugging"));
    m_testMode = addItem(QStringLiteral("Test Mode"));
    m_profiling = addItem(QStringLiteral("Profiling"));
    for (QAction* toggle : {m_audioDebug, m_testMode, m_profiling}) {
        toggle->setCheckable(true);
    }
    m_applicationMenu->addSeparator();
    m_checkForUpdates = addItem(QStringLiteral("Check For Updates"));
    m_signOut = addItem(QStringLiteral("Sign Out"));
    m_applicationMenu->addSeparator();
    m_quit = addItem(labels.quitAppMenuLabel);
    m_quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

    m_shortcuts = new QAction(QStringLiteral("Shortcuts"), this);
    m_manageMenu->addAction(m_shortcuts);

    // Opened from a menu bar (no pop-up is up yet), the menus belong to the active window; opened as submenus of a
    // pop-up, the pop-up has already said whose they are.
    for (QMenu* menu : topLevelMenus()) {
        connect(menu, &QMenu::aboutToShow, this, [this] {
            if (QApplication::activePopupWidget() == nullptr) {
                noteInvokingWindow(QApplication::activeWindow());
            }
        });
    }

    current() = this;
}

AppMenu::~AppMenu() = default;

AppMenu* AppMenu::shared()
{
    return current().data();
}

QList<QMenu*> AppMenu::topLevelMenus() const
{
    return {m_applicationMenu.get(), m_manageMenu.get()};
}

QMenuBar* AppMenu::createMenuBar(QWidget* parent) const
{
    auto* bar = new QMenuBar(parent);
    bar->setObjectName(QStringLiteral("mainMenu"));
    // The menu bar only shows the menus; they stay ours.
    for (QMenu* menu : topLevelMenus()) {
        bar->addMenu(menu);
    }
    // The desktop's key for the menu bar. Qt opens a menu from the keyboard only by its underlined letter; F10
    // opens the first menu with its first item chosen, as that letter does. A hot key set to F10 is the hot key's.
    auto* openFirst = new QShortcut(QKeySequence(Qt::Key_F10), bar);
    openFirst->setContext(Qt::WindowShortcut);
    connect(openFirst, &QShortcut::activated, bar, [bar] {
        const QList<QAction*> menus = bar->actions();
        if (menus.isEmpty() || !menus.first()->isEnabled()) {
            return;
        }
        bar->setActiveAction(menus.first());
        if (QMenu* menu = menus.first()->menu()) {
            for (QAction* item : menu->actions()) {
                if (!item->isSeparator() && item->isVisible() && item->isEnabled()) {
                    menu->setActiveAction(item);
                    break;
                }
            }
        }
    });
    return bar;
}

void AppMenu::installMenuBar(QMainWindow* window)
{
    if (AppMenu* menu = shared()) {
        window->setMenuBar(menu->createMenuBar(window));
    }
}

QMenuBar* AppMenu::attachMenuBar(QWidget* window)
{
    AppMenu* menu = shared();
    if (!menu || !window || !window->isWindow() || !window->layout()) {
        return nullptr;
    }
    QMenuBar* bar = menu->createMenuBar(window);
    window->layout()->setMenuBar(bar);
    window->resize(window->width(), window->height() + bar->sizeHint().height());
    return bar;
}

QMenu* AppMenu::makePopupMenu(QWidget* parent) const
{
    auto* popup = new QMenu(parent);
    // A context menu opens where the pointer is, over the window it belongs to; the tray's over no window of ours.
    connect(popup, &QMenu::aboutToShow, popup, [self = QPointer<const AppMenu>(this)] {
        QWidget* under = QApplication::topLevelAt(QCursor::pos());
        if (self) {
            self->noteInvokingWindow(qobject_cast<QMenu*>(under) ? nullptr : under);
        }
    });
    // The submenus stay ours; the pop-up only shows them.
    for (QMenu* menu : topLevelMenus()) {
        popup->addMenu(menu);
    }
    return popup;
}

void AppMenu::noteInvokingWindow(QWidget* window) const
{
    m_invokingWindow = window ? window->window() : nullptr;
}

QAction* AppMenu::addItem(const QString& title)
{
    auto* action = new QAction(title, this);
    m_applicationMenu->addAction(action);
    return action;
}

void MainMenuHelper::enableMenuItems()
{
    setMenuItems(true);
}

void MainMenuHelper::disableMenuItems()
{
    setMenuItems(false);
}

void MainMenuHelper::setMenuItems(bool enabled)
{
    const AppMenu* mainMenu = AppMenu::shared();
    if (!mainMenu) {
        return;
    }
    const QList<QMenu*> menus = mainMenu->topLevelMenus();
    if (const QMenu* application = findMenu(menus, kApplicationMenuTitle)) {
        for (const QString& title : {QStringLiteral("Settings"), QStringLiteral("Sign Out"),
                                     QStringLiteral("Change Password"), QStringLiteral("Check For Updates")}) {
            if (QAction* item = findItem(application, title)) {
                item->setEnabled(enabled);
            }
        }
    }
    if (QMenu* manage = findMenu(menus, kManageMenuTitle)) {
        manage->menuAction()->setEnabled(enabled);
    }
}
