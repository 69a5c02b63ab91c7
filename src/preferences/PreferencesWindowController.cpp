#include "preferences/PreferencesWindowController.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPointer>
#include <QScreen>
#include <QShortcut>
#include <QTabWidget>

#include "core/AppMenu.h"
#include "core/Log.h"
#include "core/WindowFactory.h"
#include "core/WindowPlacement.h"
#include "preferences/DebugLoggingExpiry.h"
#include "preferences/PreferenceControllerAdvanced.h"
#include "preferences/PreferenceControllerGeneral.h"
#include "preferences/PreferenceControllerHotKeys.h"
#include "preferences/PreferenceControllerUser.h"
#include "preferences/PreferenceTabSupport.h"
#include "ui_PreferencesWindowController.h"

namespace {

QPointer<PreferencesWindowController>& openOne()
{
    static QPointer<PreferencesWindowController> window;
    return window;
}

} // namespace

PreferencesWindowController::PreferencesWindowController(InputDeviceAccess devices, QWidget* parent)
    : QMainWindow(parent), m_ui(std::make_unique<Ui::PreferencesWindowController>())
{
    m_ui->setupUi(this);
    setObjectName(QStringLiteral("PreferencesWindowController"));
    m_general = new PreferenceControllerGeneral(std::move(devices));
    m_advanced = new PreferenceControllerAdvanced;
    m_user = new PreferenceControllerUser;
    m_hotKeys = new PreferenceControllerHotKeys;
    for (QWidget* tab : std::initializer_list<QWidget*>{m_general, m_advanced, m_user, m_hotKeys}) {
        m_ui->tabHeader->addTab(tab, tab->windowTitle());
    }
    PreferenceTabSupport::alignLabelColumns({m_general, m_advanced, m_user, m_hotKeys});
    AppMenu::installMenuBar(this);
    // The keys a Linux user closes a dialog-like window with (the desktop's own Close key too, where it is another).
    // Escape is not among them: a shortcut would take it before an open drop-down list could close on it, so it
    // closes the window only when no widget has used it (keyPressEvent).
    QList<QKeySequence> closeKeys{QKeySequence(Qt::CTRL | Qt::Key_W)};
    for (const QKeySequence& keys : QKeySequence::keyBindings(QKeySequence::Close)) {
        if (!closeKeys.contains(keys)) {
            closeKeys.append(keys);
        }
    }
    for (const QKeySequence& keys : closeKeys) {
        auto* shortcut = new QShortcut(keys, this);
        connect(shortcut, &QShortcut::activated, this, &QWidget::close);
    }
    windowDidLoad();
}

PreferencesWindowController::~PreferencesWindowController()
{
    // Also when the window goes without being closed first.
    MainMenuHelper::enableMenuItems();
}

void PreferencesWindowController::windowDidLoad()
{
    resize(windowWidth, windowHeight);
    // Centred on the screen, but the microphone window and the other floating windows (the menus of the picker and
    // the clipboard history open these) stay above every other window and would hide its tabs and rows.
    WindowPlacement::placeFocusWindow(this);
    MainMenuHelper::disableMenuItems();
}

QTabWidget* PreferencesWindowController::tabHeader() const
{
    return m_ui->tabHeader;
}

void PreferencesWindowController::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void PreferencesWindowController::closeEvent(QCloseEvent* event)
{
    QMainWindow::closeEvent(event);
    if (!event->isAccepted()) {
        return;
    }
    // A closed window is on its way out: a new opening makes a new one.
    if (openOne() == this) {
        openOne() = nullptr;
    }
    MainMenuHelper::enableMenuItems();
}

PreferencesWindowController* PreferencesWindowController::current()
{
    return openOne().data();
}

PreferencesWindowController* PreferencesWindowController::openWindow(const InputDeviceAccess& devices)
{
    PreferencesWindowController* window = openOne().data();
    if (!window) {
        LOG_INFO(QStringLiteral("Opening the preferences window"));
        window = new PreferencesWindowController(devices);
        window->setAttribute(Qt::WA_DeleteOnClose);
        openOne() = window;
    }
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

void PreferencesWindowController::registerPreferencesWindow(InputDeviceAccess devices)
{
    WindowFactory::shared().preferencesWindow = [devices] { openWindow(devices); };
    DebugLoggingExpiry::shared().arm();
}
