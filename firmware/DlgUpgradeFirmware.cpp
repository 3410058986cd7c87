/*
 * Runs the modal firmware upgrade dialog. It checks the card, asks the server, downloads the
 * package, and writes it to the card once the user confirms, recording each step in m_phase. Each
 * slow step runs on m_worker, which fills m_context and reports back through the poster with
 * progress and phase-result messages. OnMessage routes these to the On*Result handlers, which
 * update the labels and the bar, then either start the next step or show Retry. Retry reruns the
 * step that m_phase names. The sleep hold covers the write, and the destructor removes the package
 * and its folder.
 */
#include "DlgUpgradeFirmware.h"

#include <unistd.h>

#include <QAbstractButton>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <utility>

#include "AppPaths.h"
#include "CloudApi.h"
#include "Controls.h"
#include "DisplayNames.h"
#include "FirmwareVersion.h"
#include "MessageBox.h"
#include "SettingsBackup.h"
#include "UiLoader.h"

namespace {

// Colours as the layouts write them, "#RRGGBBAA": white for information, red for errors.
const QString kInfoStyle = QStringLiteral("color: rgba(255, 255, 255, 255);");
const QString kErrorStyle = QStringLiteral("color: rgba(200, 0, 0, 255);");

// Byte counts as the bar's int range (images are far below it; a writer's contract is not).
int ProgressValue(int64_t value) {
    // Example: -5 gives 0, 5000000000 gives INT_MAX, and any value in between passes through
    // unchanged.
    return static_cast<int>(std::clamp<int64_t>(value, 0, INT_MAX));
}

QString Utf8(const std::string& text) {
    // Passing the explicit length keeps any embedded NUL bytes and needs no scan for the
    // terminator.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

CDlgUpgradeFirmware::CDlgUpgradeFirmware(CQvAudioProtocol* protocol, Services services,
                                         QWidget* parent)
    : QDialog(parent),
      m_services(std::move(services)),
      m_poster(this, [this](uint32_t message, uint64_t wParam, int64_t lParam) {
          // Every message posted to m_poster reaches OnMessage. Worker code reaches m_poster
          // through Poster().
          OnMessage(message, wParam, lParam);
      }) {
    // An injected card link or writer is kept. Only a missing one gets the protocol-backed
    // default, so later code can dereference both without checking.
    if (!m_services.card) m_services.card = std::make_unique<firmware::CProtocolCardLink>(protocol);
    if (!m_services.writer) m_services.writer = std::make_unique<firmware::CCardFirmwareWriter>();
    setObjectName("DlgUpgradeFirmware");
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // If the layout fails to load, the control pointers are never found. Every later use checks
    // its pointer, so the steps still run without visible controls.
    if (QWidget* content = LoadLayout("LAYOUT:XML_UPGRADEFIRMWARE", this)) {
        layout->addWidget(content);
        setFixedSize(content->size());
        setWindowTitle(content->windowTitle());
        m_msg = FindControlAs<QLabel>(content, "txt_msg");
        m_action = FindControlAs<QLabel>(content, "txt_currentaction");
        m_progress = FindControlAs<QProgressBar>(content, "progress");
        m_retry = FindControlAs<QAbstractButton>(content, "btn_retry");
        m_upgrade = FindControlAs<QAbstractButton>(content, "btn_upgrade");
        if (m_retry) connect(m_retry, &QAbstractButton::clicked, this, [this] { Retry(); });
        if (m_upgrade)
            connect(m_upgrade, &QAbstractButton::clicked, this, [this] { ConfirmUpgrade(); });
        if (auto* close = FindControlAs<QAbstractButton>(content, "btn_close"))
            connect(close, &QAbstractButton::clicked, this, &QDialog::reject);
    }
    m_timers = new CWindowTimers([this](int id) { OnTimer(id); }, this);
    // The first device check runs from the event loop that exec starts, 300 ms later.
    m_timers->StartTimer(kTimerStart, 300);
}

CDlgUpgradeFirmware::~CDlgUpgradeFirmware() {
    // Every phase watches the stop flag, so this ends within about a second (a stalled
    // download notices at its next progress call).
    m_worker.Stop();
    // Releases the sleep hold if a write was still going. Hold ignores repeats, so this does
    // nothing after OnWriteResult has already released it.
    Hold(false);
    m_package.clear();
    // Closing the package deletes it, with the folder made for it.
    firmware::RemovePackage(m_packagePath);
}

bool CDlgUpgradeFirmware::Show(CQvAudioProtocol* protocol, std::function<void(bool)> holdSleep,
                               QWidget* parent) {
    Services services;
    services.holdSleep = std::move(holdSleep);
    // UpgradeCompleted is read before the dialog is destroyed at the end of this scope.
    CDlgUpgradeFirmware dialog(protocol, std::move(services), parent);
    dialog.exec();
    return dialog.UpgradeCompleted();
}

firmware::PostFn CDlgUpgradeFirmware::Poster() {
    // Wraps the poster as a plain function so the firmware code can report progress without
    // knowing about the dialog.
    return [this](uint32_t message, uint64_t wParam, int64_t lParam) {
        m_poster.PostMessage(message, wParam, lParam);
    };
}

void CDlgUpgradeFirmware::OnTimer(int id) {
    if (id != kTimerStart) return;
    // Stopped before the checks run, so the start sequence runs only once.
    m_timers->StopTimer(kTimerStart);
    CheckDevice();
    // Asks the server only when CheckDevice reached kCardRead. Otherwise its error message and
    // Retry are already shown.
    if (m_phase == kCardRead) AskServer();
}

void CDlgUpgradeFirmware::ShowMessage(const QString& text, bool error) {
    if (!m_msg) return;
    m_msg->setStyleSheet(error ? kErrorStyle : kInfoStyle);
    m_msg->setAlignment(Qt::AlignCenter);
    m_msg->setContentsMargins(0, 0, 0, 0);
    m_msg->setText(text);
    m_msg->show();
}

void CDlgUpgradeFirmware::ShowError() {
    // An empty errorText leaves the current message unchanged. Retry is shown either way.
    if (!m_context.errorText.empty()) ShowMessage(CoreMessage(m_context.errorText), true);
    if (m_retry) m_retry->show();
}

void CDlgUpgradeFirmware::SetAction(const QString& text) {
    if (!m_action) return;
    m_action->setText(text);
    m_action->show();
}

void CDlgUpgradeFirmware::SetProgress(int value) {
    if (!m_progress) return;
    // The range is reset to 0..100 each time because kProgressRange may have set a byte-count
    // range.
    m_progress->setRange(0, 100);
    m_progress->setValue(value);
    m_progress->show();
}

void CDlgUpgradeFirmware::Hold(bool on) {
    // Only real changes are passed on, so holdSleep always sees on and off alternate.
    if (on == m_holding) return;
    m_holding = on;
    if (m_services.holdSleep) m_services.holdSleep(on);
}

void CDlgUpgradeFirmware::CheckDevice() {
    if (m_msg) m_msg->hide();
    if (m_retry) m_retry->hide();
    // Set before any failure can happen, so Retry reruns the device check.
    m_phase = kCheckingCard;
    SetAction(QObject::tr("正在准备..."));
    SetAction(QObject::tr("正在检测设备..."));
    SetProgress(0);
    if (!m_services.card->IsConnected()) {
        ShowMessage(QObject::tr("未连接设备，请先连接设备"), true);
        if (m_retry) m_retry->show();
        return;
    }
    std::string hardware, firmwareVersion;
    if (!m_services.card->QueryVersions(hardware, firmwareVersion)) {
        m_context.errorText = "获取设备信息失败";
        ShowError();
        return;
    }
    m_context.hardwareVersion = hardware;
    m_context.firmwareVersion = firmwareVersion;
    // Only success reaches kCardRead, and both OnTimer and Retry test for it before asking the
    // server.
    m_phase = kCardRead;
}

void CDlgUpgradeFirmware::AskServer() {
    m_phase = kAskingServer;
    SetAction(QObject::tr("正在连接服务器..."));
    SetProgress(15);
    m_context.errorText.clear();
    const std::string url = cloud::ApiUrl(cloud::kPathCheckUpgrade, app_paths::SettingsPath());
    firmware::PostFn post = Poster();
    // url and post are copied into the worker. CheckServerVersion fills m_context there, and this
    // side reads it only after the phase result arrives.
    m_worker.Start([this, url, post](const std::atomic<bool>& stop) {
        const bool ok = firmware::CheckServerVersion(m_context, url, &stop);
        // lParam is 1 for success and 0 for failure. OnMessage treats only 1 as success.
        post(firmware::kMsgPhaseResult, firmware::kPhaseServer, ok ? 1 : 0);
    });
}

void CDlgUpgradeFirmware::OnServerResult(bool ok) {
    SetProgress(60);
    if (!ok) {
        ShowError();
        // On failure, Upgrade is hidden and m_phase stays kAskingServer, so Retry asks the server
        // again.
        if (m_upgrade) m_upgrade->hide();
        return;
    }
    OnServerSuccess();
}

void CDlgUpgradeFirmware::OnServerSuccess() {
    m_phase = kServerAnswered;
    SetAction(QObject::tr("正在获取服务器固件版本信息..."));
    if (m_retry) m_retry->hide();
    if (m_upgrade) m_upgrade->hide();
    m_phase = kServerDone;
    Download();
}

void CDlgUpgradeFirmware::Download() {
    m_phase = kDownloading;
    SetAction(QObject::tr("正在下载固件文件..."));
    SetProgress(50);
    m_context.errorText.clear();
    // Clears what an earlier attempt left in steps and flashes before the download runs again.
    m_context.steps.clear();
    m_context.flashes.clear();
    // One place per dialog: a retried download replaces the package there.
    if (m_packagePath.empty()) m_packagePath = firmware::MakePackagePath();
    firmware::PostFn post = Poster();
    m_worker.Start([this, post](const std::atomic<bool>& stop) {
        const bool ok = firmware::DownloadPackage(m_context, m_packagePath, m_package, post, &stop);
        post(firmware::kMsgPhaseResult, firmware::kPhaseDownload, ok ? 1 : 0);
    });
}

void CDlgUpgradeFirmware::OnDownloadResult(bool ok) {
    // On failure, m_phase stays kDownloading, or kUnpacking if progress set it. Retry maps both to
    // a new download.
    if (!ok) {
        ShowError();
        if (m_upgrade) m_upgrade->hide();
        return;
    }
    m_phase = kPackageReady;
    SetProgress(100);
    const QString firmwareVersion = Utf8(m_context.firmwareVersion);
    const QString hardware = Utf8(m_context.hardwareVersion);
    const QString latest = Utf8(m_context.latestVersion);
    // A negative result counts as the card's version being older than the server's. Any other
    // result shows the up-to-date text.
    const bool newer =
        firmware::CompareVersions(m_context.firmwareVersion, m_context.latestVersion) < 0;
    if (newer)
        ShowMessage(
            QObject::tr("当前固件版本：%1\n当前硬件版本：%2\n最新固件版本：%3\n\n%4")
                .arg(firmwareVersion, hardware, latest, QObject::tr("点击“立即升级”按钮开始升级")),
            false);
    else
        ShowMessage(
            QObject::tr("当前固件版本：%1                  当前硬件版本：%2\n最新固件版本：%3\n\n"
                        "固件已经是最新")
                .arg(firmwareVersion, hardware, latest),
            false);
    // The Upgrade button is the only route to StartWrite, so it appears only when a newer version
    // exists.
    if (m_upgrade) m_upgrade->setVisible(newer);
    if (m_retry) m_retry->hide();
    if (m_action) m_action->hide();
    if (m_progress) m_progress->hide();
}

void CDlgUpgradeFirmware::ConfirmUpgrade() {
    const int answer = msgbox::Show(this,
                                    QObject::tr("1.升级固件有损坏设备的风险,请慎重升级。       \n"
                                                "2.升级时请勿拔出设备,请勿移动设备或碰触USB线。\n"
                                                "3.升级时电脑不能插入两个及两个以上声卡。      \n"
                                                "4.升级过程中请勿关闭固件升级窗口。\t\t        \n"),
                                    QObject::tr("注意事项"), msgbox::kOkCancel);
    // Any answer other than OK, such as Cancel, writes nothing.
    if (answer == msgbox::kIdOk) StartWrite();
}

void CDlgUpgradeFirmware::StartWrite() {
    m_phase = kWriting;
    ShowMessage(QObject::tr("1.请勿拔出设备，请勿移动设备或碰触USB线。\n"
                            "2.升级时电脑不能插入两个及两个以上声卡。 \n"
                            "3.升级过程中请勿关闭固件升级窗口。\t     \n"),
                false);
    if (m_retry) m_retry->hide();
    if (m_upgrade) m_upgrade->hide();
    SetAction(QObject::tr("正在检测升级条件..."));
    SetProgress(0);
    m_context.errorText.clear();
    // What the card holds is kept on disk before anything is written to it, once per dialog:
    // a retry writes nothing new to keep.
    std::string reason;
    // Thanks to the short-circuit, the backup runs only while m_backupPath is empty. If it fails,
    // m_phase stays kWriting, so Retry tries the backup again before writing anything.
    if (m_backupPath.empty() && !firmware::BackUpSettings(m_backupPath, reason)) {
        // Example: errorText becomes kBackupFailedText, then a newline, then the reason
        // BackUpSettings gave.
        m_context.errorText = std::string(firmware::kBackupFailedText) + "\n" + reason;
        ShowError();
        return;
    }
    // Sleep is held only once the backup has succeeded. OnWriteResult or the destructor releases
    // it.
    Hold(true);
    firmware::PostFn post = Poster();
    m_worker.Start([this, post](const std::atomic<bool>& stop) {
        // Sent from the worker before WriteFirmware starts, so the action label changes straight
        // away.
        post(firmware::kMsgProgress, firmware::kProgressPreparing, 0);
        const bool ok = firmware::WriteFirmware(m_context, *m_services.card, *m_services.writer,
                                                post, stop, m_services.timings);
        post(firmware::kMsgPhaseResult, firmware::kPhaseWrite, ok ? 1 : 0);
    });
}

void CDlgUpgradeFirmware::OnWriteResult(bool ok) {
    // The hold is released on both outcomes. On failure, m_phase stays kWriting, and Retry goes
    // back through StartWrite, which skips the backup it already made.
    Hold(false);
    if (m_retry) m_retry->hide();
    if (m_upgrade) m_upgrade->hide();
    if (!ok) {
        ShowError();
        return;
    }
    ShowMessage(QObject::tr("升级完成，请拔掉声卡设备的USB，然后重新插上USB，重启声卡设备。"),
                false);
    if (m_msg) {
        // The success text is placed top-left with a 30-pixel top margin. The next ShowMessage
        // call centres it again and clears the margin.
        m_msg->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        m_msg->setContentsMargins(0, 30, 0, 0);
    }
    if (m_action) m_action->hide();
    if (m_progress) m_progress->hide();
    m_phase = kFinished;
    // Show returns this flag once exec has ended.
    m_completed = true;
}

void CDlgUpgradeFirmware::Retry() {
    if (m_msg) m_msg->hide();
    if (m_retry) m_retry->hide();
    SetProgress(0);
    // Any phase not listed here makes Retry do nothing beyond hiding the message and zeroing the
    // bar.
    switch (m_phase) {
        case kCheckingCard:
            CheckDevice();
            // Runs the same check-then-ask order as the start timer.
            if (m_phase == kCardRead) AskServer();
            break;
        case kAskingServer:
            AskServer();
            break;
        case kServerAnswered:
            OnServerSuccess();
            break;
        case kDownloading:
        case kUnpacking:
            Download();
            break;
        case kWriting:
            StartWrite();
            break;
        default:
            break;
    }
}

void CDlgUpgradeFirmware::OnMessage(uint32_t message, uint64_t wParam, int64_t lParam) {
    if (message == firmware::kMsgProgress) {
        OnProgress(wParam, lParam);
        return;
    }
    if (message != firmware::kMsgPhaseResult) return;
    // Any lParam other than 1 counts as failure. An unknown wParam phase is ignored.
    const bool ok = lParam == 1;
    switch (wParam) {
        case firmware::kPhaseServer:
            OnServerResult(ok);
            break;
        case firmware::kPhaseDownload:
            OnDownloadResult(ok);
            break;
        case firmware::kPhaseWrite:
            OnWriteResult(ok);
            break;
        default:
            break;
    }
}

void CDlgUpgradeFirmware::OnProgress(uint64_t code, int64_t value) {
    switch (code) {
        case firmware::kProgressPreparing:
            SetAction(QObject::tr("准备升级固件..."));
            break;
        case firmware::kProgressDownloading:
            SetAction(QObject::tr("正在下载固件文件..."));
            break;
        case firmware::kProgressDownloaded:
            SetProgress(70);
            break;
        case firmware::kProgressUnpacking:
            SetAction(QObject::tr("正在解压文件..."));
            SetProgress(80);
            // Progress codes move m_phase too, so a Retry after an unpacking failure starts a new
            // download.
            m_phase = kUnpacking;
            break;
        case firmware::kProgressUnpacked:
            m_phase = kUnpacked;
            break;
        case firmware::kProgressConnecting:
            SetAction(QObject::tr("正在连接设备..."));
            SetProgress(0);
            break;
        case firmware::kProgressStep: {
            // value indexes m_context.steps. An index past the end shows an empty version, and -1
            // becomes SIZE_MAX, which shows empty too.
            const size_t index = static_cast<size_t>(value);
            const std::string version =
                index < m_context.steps.size() ? m_context.steps[index].version : std::string();
            SetAction(QObject::tr("正在写入固件V%1...").arg(Utf8(version)));
            SetProgress(0);
            break;
        }
        case firmware::kProgressRange:
            if (m_progress) {
                // An empty range would show as busy: at least one step.
                m_progress->setRange(0, std::max(1, ProgressValue(value)));
                m_progress->setValue(0);
            }
            break;
        case firmware::kProgressPosition:
            // Each position goes through the same clamp as the range, so a 64-bit byte count fits
            // the bar's int.
            if (m_progress) m_progress->setValue(ProgressValue(value));
            break;
        default:
            break;
    }
}
