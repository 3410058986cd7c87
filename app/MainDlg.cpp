/*
 * A frameless main window that loads its layout and main menu and owns three page handlers.
 * Control events and window messages (from timers, posted messages, menu commands, hotkeys) are
 * offered to the pages in order, and the first page that returns true stops the dispatch. Only
 * unclaimed ones reach the window's own handlers. OnDestroy runs once, from an accepted close or
 * from the destructor: it sends kDestroy to the pages, saves the workspace's last status, hands
 * the window back to the application and may quit the program.
 */
#include "MainDlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMouseEvent>

#include "Controls.h"
#include "DeviceManager.h"
#include "DiagnosisBar.h"
#include "DlgDeviceInfo.h"
#include "EventHandlerEffect.h"
#include "EventHandlerRecord.h"
#include "EventHandlerSound.h"
#include "MainApp.h"
#include "MainHideWnd.h"
#include "Menus.h"
#include "MessageBox.h"
#include "UiLoader.h"

namespace {
constexpr int kCaptionHeight = 60;  // the strip that moves the frameless window
}  // namespace

CMainDlg::CMainDlg(CMainApp& app)
    // Made top-most from the start (InitDialog asks for it): changing the flags of a window
    // that holds the whole layout re-parents it, which costs milliseconds.
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_app(app),
      m_timers(std::make_unique<CWindowTimers>(
          [this](int id) {
              DispatchWindowMessage({WindowMessage::kTimer, static_cast<uint32_t>(id)});
          },
          this)),
      m_poster(this, [this](uint32_t m, uint64_t w, int64_t l) {
          DispatchWindowMessage({WindowMessage::kPrivate, m, w, l});
      }) {
    setObjectName("MainDlg");
    setWindowTitle(QStringLiteral("林雾LW52"));  // the product name, in any language
    setFixedSize(kWidth, kHeight);
    // An accepted close deletes the widget later, and the application keeps it among its closing
    // windows until that happens.
    setAttribute(Qt::WA_DeleteOnClose);
    QString error;
    m_content = LoadLayout("LAYOUT:XML_MAINWND", this, &error);
    if (m_content) {
        m_content->setGeometry(0, 0, kWidth, kHeight);
        ConnectControlEvents(m_content, [this](const ControlEvent& e) { DispatchControlEvent(e); });
    }
    // Each menu action carries its command number in its data; numbers 1 to 10 become
    // OnMenuCommand indices 0 to 9.
    m_mainMenu = LoadMenu(":/menus/menu_main.xml", this);
    if (m_mainMenu)
        QObject::connect(m_mainMenu, &QMenu::triggered, this, [this](QAction* action) {
            DispatchWindowMessage(
                {WindowMessage::kCommand, static_cast<uint32_t>(action->data().toInt())});
        });
    // The push order is the dispatch order: effect first, then sound, then record. SetPage
    // replaces a page at the same index.
    m_pages.push_back(std::make_unique<CEventHandlerEffect>());
    m_pages.push_back(std::make_unique<CEventHandlerSound>());
    m_pages.push_back(std::make_unique<CEventHandlerRecord>());
}

// When closeEvent already ran OnDestroy, the m_destroyed flag keeps this call from repeating it.
CMainDlg::~CMainDlg() {
    OnDestroy();
}

QWidget* CMainDlg::Find(const QString& name) const {
    return FindControl(m_content, name);
}
QWidget* CMainDlg::FindById(int id) const {
    return FindControlById(m_content, id);
}

CWorkSpace* CMainDlg::Workspace() {
    return m_app.Workspace();
}
INotifyCenter& CMainDlg::NotifyCenter() {
    return m_app.NotifyCenter();
}
HotkeyConfig& CMainDlg::Hotkeys() {
    return m_app.Hotkeys();
}
QString CMainDlg::ExeDir() const {
    return m_app.ExeDir();
}
QString CMainDlg::UserDir() const {
    return m_app.UserDir();
}
QString CMainDlg::EffectListPath() const {
    return m_app.EffectListPath();
}

void CMainDlg::HoldSleepAndShutdown(bool on) {
    m_app.SessionWatcher().Hold(on);
}

void CMainDlg::DetachDevice() {
    // The card is detached first, then the workspace drops the manager so it no longer reaches the
    // detached device.
    if (CDeviceManager* manager = m_app.Session().Manager()) manager->DetachDevice();
    if (CWorkSpace* workspace = m_app.Workspace()) workspace->SetDeviceManager(nullptr);
}

void CMainDlg::InitDialog() {
    // Top-most at first, so the window comes to the front; it stays so only when the
    // settings ask for it.
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // With the setting at 0, the timer fires 500 ms later and OnOwnWindowMessage clears the flag.
    if (m_app.Settings().GetInt(CSettings::kMainWinTopmost) == 0)
        m_timers->StartTimer(kTimerUntopmost, 500);
    // The pages are initialised before the diagnosis bar is created and refreshed.
    for (auto& page : m_pages) page->Init(this);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    // A card that is there but could not be attached is explained above the pages.
    m_diagnosis =
        new CDiagnosisBar(this, NotifyCenter(), [this] { return m_app.Session().IsConnected(); });
    m_diagnosis->Refresh();
}

void CMainDlg::SetPage(size_t index, std::unique_ptr<IPageHandler> page) {
    // An index past the end is ignored; a replaced page is destroyed by its unique_ptr.
    if (index < m_pages.size()) m_pages[index] = std::move(page);
}

void CMainDlg::DispatchControlEvent(const ControlEvent& event) {
    for (auto& page : m_pages)
        if (page->OnControlEvent(event)) return;
    OnOwnControlEvent(event);
}

void CMainDlg::DispatchWindowMessage(const WindowMessage& message) {
    for (auto& page : m_pages)
        if (page->OnWindowMessage(message)) return;
    OnOwnWindowMessage(message);
}

void CMainDlg::OnOwnControlEvent(const ControlEvent& event) {
    if (event.code != kEventCommand) return;
    if (event.name == "btn_close") {
        close();
    } else if (event.name == "btn_min") {
        showMinimized();
    } else if (event.name == "btn_max") {
        showMaximized();
    } else if (event.name == "btn_restore") {
        showNormal();
    } else if (event.name == "btn_menu" && m_mainMenu) {
        m_mainMenu->popup(QCursor::pos() + QPoint(0, 5));
    }
}

void CMainDlg::OnOwnWindowMessage(const WindowMessage& message) {
    switch (message.kind) {
        case WindowMessage::kTimer:
            if (message.message == kTimerUntopmost) {
                m_timers->StopTimer(kTimerUntopmost);
                const bool visible = isVisible();
                // Changing a window flag hides the window, so it is shown again only if it was
                // visible before.
                setWindowFlag(Qt::WindowStaysOnTopHint, false);
                if (visible) show();  // changing flags hides a window
            }
            break;
        case WindowMessage::kCommand:
            // For example, action data 2 gives index 1, the upgrade check. Indices 2, 4, 5 and 8
            // fall to the default case and do nothing.
            if (message.message >= 1 && message.message <= 10)
                OnMenuCommand(static_cast<int>(message.message) - 1);
            break;
        case WindowMessage::kPrivate:
            if (message.message == kMsgUpgradeFirmware) ShowUpgradeDialog();
            break;
        case WindowMessage::kDestroy:
        case WindowMessage::kHotkey:
        case WindowMessage::kPower:
        case WindowMessage::kQueryEndSession:
        case WindowMessage::kEndSession:
            break;
    }
}

void CMainDlg::OnMenuCommand(int index) {
    switch (index) {
        case 0:
            ShowDeviceInfo();
            break;
        case 1:
            // No separate update tool exists here: checking for updates is the firmware
            // upgrade dialog, opened as 1126 opens it.
            m_poster.PostMessage(kMsgUpgradeFirmware, 0, 0);
            break;
        case 3:
            if (CMainHideWnd* hide = m_app.HideWindow()) hide->OnCommand(CMainHideWnd::kCmdAbout);
            break;
        case 6:
            showNormal();
            break;
        case 7:
            if (CMainHideWnd* hide = m_app.HideWindow())
                hide->OnCommand(CMainHideWnd::kCmdAutoStart);
            break;
        case 9:
            close();
            break;
        default:
            break;
    }
}

void CMainDlg::ShowDeviceInfo() {
    if (!m_app.Session().IsConnected()) {
        msgbox::Show(this, QObject::tr("未连接设备！"), QObject::tr("提示"));
        return;
    }
    // The text is queried from the card before the modal dialog opens.
    CDlgDeviceInfo dialog(CDlgDeviceInfo::QueryText(m_app.Session().Protocol()), this);
    dialog.exec();
}

void CMainDlg::ShowUpgradeDialog() {
    m_app.ShowUpgradeDialog(this);
}

void CMainDlg::closeEvent(QCloseEvent* event) {
    // A window that closes to the tray, with no tray to come back through, would leave the
    // program running out of reach: it is minimised instead and stays in the task bar.
    if (!m_app.SwitchPending() && m_app.Settings().GetInt(CSettings::kCloseBtnOperation) != 1 &&
        !m_app.TrayReachable()) {
        event->ignore();
        showMinimized();
        return;
    }
    OnDestroy();
    event->accept();
}

void CMainDlg::OnDestroy() {
    if (m_destroyed) return;
    m_destroyed = true;
    DispatchWindowMessage({WindowMessage::kDestroy});
    if (CWorkSpace* ws = m_app.Workspace()) ws->SaveLastStatus();  // stores and lets the card go
    m_app.ForgetMainWindow(this);
    // A switch closes the window only to make a new one, so the program does not quit then.
    if (!m_app.SwitchPending() && m_app.Settings().GetInt(CSettings::kCloseBtnOperation) == 1)
        QApplication::quit();
}

void CMainDlg::mousePressEvent(QMouseEvent* event) {
    // A drag starts only with the left button inside the top 60 px; the offset keeps the grabbed
    // point under the cursor.
    m_dragging = event->button() == Qt::LeftButton && event->position().y() < kCaptionHeight;
    if (m_dragging) m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void CMainDlg::mouseMoveEvent(QMouseEvent* event) {
    // The window follows the cursor only while the left button stays held.
    if (m_dragging && (event->buttons() & Qt::LeftButton))
        move(event->globalPosition().toPoint() - m_dragOffset);
}
