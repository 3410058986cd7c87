// The pad menu: load into a card slot, favourites, hotkeys, delete and rename local pads.
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QTimer>

#include "Controls.h"
#include "DisplayNames.h"
#include "DlgEditFileName.h"
#include "EventHandlerSound.h"
#include "HotkeyConfig.h"
#include "InputHotkeyDialog.h"
#include "NotifyCenter.h"
#include "QvAudioProtocol.h"
#include "SendWindow.h"
#include "SoundPads.h"
#include "WorkSpace.h"

namespace {

// Maps a pad-menu command id to its text. QT_TRANSLATE_NOOP only marks the text for extraction
// under the "QObject" context; RunPadMenu translates it with QObject::tr. An id with no case gives
// an empty item. kCmdLoadIntoDevice has no text here because RunPadMenu builds it as a submenu.
const char* ItemText(int id) {
    switch (id) {
        case pads::kCmdAddFavourite:
            return QT_TRANSLATE_NOOP("QObject", "添加到收藏夹");
        case pads::kCmdRemoveFavourite:
            return QT_TRANSLATE_NOOP("QObject", "取消收藏");
        case pads::kCmdSetHotkey:
            return QT_TRANSLATE_NOOP("QObject", "设置热键");
        case pads::kCmdDeleteHotkey:
            return QT_TRANSLATE_NOOP("QObject", "删除热键");
        case pads::kCmdEditHotkey:
            return QT_TRANSLATE_NOOP("QObject", "编辑热键");
        case pads::kCmdDeleteLocal:
            return QT_TRANSLATE_NOOP("QObject", "删除特效");
        case pads::kCmdRename:
            return QT_TRANSLATE_NOOP("QObject", "重命名");
        default:
            return "";
    }
}

}  // namespace

// An id outside the menu range gives no menu at all. pads::MenuItemsAfterLoad chooses the pad's
// own commands from its id and the favourite's hotkey, and it can set noMenu to refuse the whole
// menu. For an id below kFavouriteBase, std::max keeps the index at 0 so the size_t cast cannot
// wrap. GetFavouriteHotkey returns 0 for an index past the list, so a pad that is not a favourite
// passes a value that does no harm.
std::vector<int> CEventHandlerSound::PadMenuItems(int id) const {
    if (!pads::InMenuRange(id)) return {};
    bool noMenu = false;
    const std::vector<int> own =
        pads::MenuItemsAfterLoad(id,
                                 m_host->Hotkeys().GetFavouriteHotkey(
                                     static_cast<size_t>(std::max(0, id - pads::kFavouriteBase))),
                                 noMenu);
    if (noMenu) return {};
    // The load item always comes first, so any pad that has a menu offers loading into a card
    // slot.
    std::vector<int> items = {pads::kCmdLoadIntoDevice};
    items.insert(items.end(), own.begin(), own.end());
    return items;
}

// The right-clicked id is kept even when it is out of range. m_menuPadId is reset to 0 in that
// case, so a later menu command finds no pad.
void CEventHandlerSound::OpenPadMenu(int id, const QPoint& globalPos) {
    m_lastRightClickId = id;
    if (!pads::InMenuRange(id)) {
        m_menuPadId = 0;
        return;
    }
    m_menuPadId = id;
    const std::vector<int> items = PadMenuItems(id);
    if (items.empty()) return;
    int chosen = 0;
    {
        // While the menu runs, m_modalDepth stays above zero, so a grid rebuild asked for
        // meanwhile is deferred. Such a rebuild would delete the pad whose signal opened this
        // menu. The scope closes before the command is dispatched, so the command's own rebuilds
        // run at once.
        ModalScope modal(*this);
        chosen = chooseMenuItem ? chooseMenuItem(items) : RunPadMenu(items, globalPos);
    }
    // A choice of 0 means the menu was dismissed. Any other choice goes to the host as a kCommand
    // window message, not straight to OnMenuCommand.
    if (chosen)
        m_host->DispatchWindowMessage({WindowMessage::kCommand, static_cast<uint32_t>(chosen)});
}

// Each action carries its command id in data(), and the chosen action's data is the result. The
// load item becomes a submenu of three slot actions with ids kCmdSlot1 + 0..2. exec runs a nested
// loop and returns null when nothing is chosen.
int CEventHandlerSound::RunPadMenu(const std::vector<int>& items, const QPoint& globalPos) {
    QMenu menu(m_host->Window());
    menu.setObjectName(QStringLiteral("menu_mood_hotkey"));
    for (int item : items) {
        if (item == pads::kCmdLoadIntoDevice) {
            QMenu* load = menu.addMenu(QObject::tr("载入设备"));
            load->menuAction()->setData(pads::kCmdLoadIntoDevice);
            // The array is not called "slots" because Qt defines that word as a keyword macro.
            const char* slots_[] = {QT_TRANSLATE_NOOP("QObject", "自定义1"),
                                    QT_TRANSLATE_NOOP("QObject", "自定义2"),
                                    QT_TRANSLATE_NOOP("QObject", "自定义3")};
            for (int s = 0; s < 3; ++s)
                load->addAction(QObject::tr(slots_[s]))->setData(pads::kCmdSlot1 + s);
            continue;
        }
        menu.addAction(QObject::tr(ItemText(item)))->setData(item);
    }
    const QAction* chosen = menu.exec(globalPos);
    return chosen ? chosen->data().toInt() : 0;
}

void CEventHandlerSound::OnMenuCommand(int id) {
    switch (id) {
        case pads::kCmdSlot1:
        case pads::kCmdSlot2:
        case pads::kCmdSlot3:
            // Slot commands become slots 1..3. For example, kCmdSlot1 + 2 gives 2 + 1 = 3.
            SendToSlot(id - pads::kCmdSlot1 + 1);
            break;
        case pads::kCmdAddFavourite:
            AddToFavourites();
            break;
        case pads::kCmdRemoveFavourite:
            // The favourite index is the pad id minus kFavouriteBase. RemoveFavourite ignores an
            // index past the list, and a negative difference wraps to a huge size_t, so it is
            // ignored too.
            m_host->Hotkeys().RemoveFavourite(
                static_cast<size_t>(m_menuPadId - pads::kFavouriteBase));
            RebuildFavourites();
            ReportSaveFailure();
            break;
        case pads::kCmdSetHotkey:
        case pads::kCmdEditHotkey:
            EditFavouriteHotkey();
            break;
        case pads::kCmdDeleteHotkey:
            DeleteFavouriteHotkey();
            break;
        case pads::kCmdDeleteLocal:
            DeleteLocalPad();
            break;
        case pads::kCmdRename:
            RenameLocalPad();
            break;
        default:
            break;
    }
}

// Needs a connected card and a pad the lookup finds. Built-in clips go by resource name with flag
// 1, and file clips go by path with flag 0. A cloud clip is sent only once it is downloaded;
// otherwise DownloadedOrFetch starts the download with the follow-up kFollowSend and nothing is
// sent now. Any other kind sends nothing.
void CEventHandlerSound::SendToSlot(int slot) {
    if (!CardConnected()) {
        ShowMessage(QObject::tr("未连接设备！"));
        return;
    }
    SoundEntry entry;
    if (pads::FindEntry(m_host->Hotkeys(), m_menuPadId, entry) != pads::Lookup::kFound) return;
    // The slot lives in m_sendSlot, not in the event, because OnDoSendData reads it from there. It
    // is set before the cloud branch can return early.
    m_sendSlot = slot;
    int resourceFlag = 0;
    std::string path;
    if (entry.kind == SoundEntry::kBuiltIn) {
        resourceFlag = 1;
        path = entry.PathUtf8();
    } else if (entry.kind == SoundEntry::kFile) {
        path = entry.PathUtf8();
    } else if (entry.kind == SoundEntry::kCloud) {
        auto downloaded = DownloadedOrFetch(m_menuPadId, pads::kFollowSend);
        if (!downloaded) return;
        path = downloaded->PathUtf8();
    } else {
        return;
    }
    // The request travels as an EventDoSendData through the notify center, and OnDoSendData casts
    // it back.
    auto event = std::make_shared<EventDoSendData>(this);
    event->path = path;
    event->resourceFlag = resourceFlag;
    m_host->NotifyCenter().FireEvent(*event);
}

void CEventHandlerSound::OnDoSendData(EventArgs& e) {
    auto& event = static_cast<EventDoSendData&>(e);
    CWorkSpace* workspace = m_host->Workspace();
    CQvAudioProtocol* protocol = workspace ? workspace->Protocol() : nullptr;
    // A request is dropped without a message in three cases: an upload window is already open,
    // there is no protocol, or the protocol reports a sound transfer in progress.
    if (m_uploadWindowOpen || !protocol || protocol->soundTransferActive.load()) return;
    // When onSendRequest is set, it takes the request instead of the upload window, and no window
    // opens.
    if (onSendRequest) {
        onSendRequest(event.path, event.resourceFlag, m_sendSlot);
        return;
    }
    CSendWindow::Request request;
    request.source = event.path;
    request.slot = m_sendSlot;
    request.padVolume = m_host->Hotkeys().Volume();
    request.resourceFlag = event.resourceFlag;
    UploadClip(request, onSendWindowOpen);
}

// The guards from OnDoSendData are checked again here because callers outside the page reach this
// method directly. m_uploadWindowOpen stays set for as long as the window runs, so a re-entrant
// call returns false.
bool CEventHandlerSound::UploadClip(const CSendWindow::Request& request,
                                    const std::function<void(CSendWindow&)>& onOpen) {
    CWorkSpace* workspace = m_host ? m_host->Workspace() : nullptr;
    CQvAudioProtocol* protocol = workspace ? workspace->Protocol() : nullptr;
    if (m_uploadWindowOpen || !protocol || protocol->soundTransferActive.load()) return false;
    ModalScope modal(*this);
    m_uploadWindowOpen = true;
    {
        // The window lives in its own block, so it is destroyed before m_uploadWindowOpen is
        // cleared.
        CSendWindow window(request, *protocol, m_host->NotifyCenter(), m_host->Window());
        if (onOpen) onOpen(window);
        window.exec();
    }
    m_uploadWindowOpen = false;
    return true;
}

// A cloud pad is swapped for its downloaded file entry, so the favourite refers to a local file.
// If it is not downloaded yet, the download starts with kFollowFavourite and the method returns.
void CEventHandlerSound::AddToFavourites() {
    HotkeyConfig& config = m_host->Hotkeys();
    SoundEntry entry;
    if (pads::FindEntry(config, m_menuPadId, entry) != pads::Lookup::kFound) return;
    if (entry.kind == SoundEntry::kCloud) {
        auto downloaded = DownloadedOrFetch(m_menuPadId, pads::kFollowFavourite);
        if (!downloaded) return;
        entry = *downloaded;
    }
    // IsFavourite treats a clip as a duplicate when either its name or its path matches, ignoring
    // ASCII case.
    if (config.IsFavourite(entry)) {
        ShowTipAtPad(m_menuPadId, QObject::tr("收藏夹中已经存在“%1”")
                                      .arg(DisplayName(QString::fromStdU16String(entry.Name()))));
        return;
    }
    // The new favourite starts with no hotkey, so it cannot copy a key that is already registered.
    entry.hotkey = 0;
    config.AddFavourite(entry);
    RebuildFavourites();
    if (!ReportSaveFailure()) ShowTipAtPad(m_menuPadId, QObject::tr("成功添加到收藏夹！"));
}

// A negative id difference wraps to a huge index and fails the size check. All hotkeys are
// unregistered while the dialog is open, so key presses reach the dialog. They are registered
// again afterwards whatever the result.
void CEventHandlerSound::EditFavouriteHotkey() {
    HotkeyConfig& hotkeys = m_host->Hotkeys();
    const int id = m_menuPadId;
    const size_t index = static_cast<size_t>(id - pads::kFavouriteBase);
    if (index >= hotkeys.Favourites().size()) return;
    const uint32_t current = hotkeys.GetFavouriteHotkey(index);
    // While the dialog is open nothing is grabbed: the keys must reach the dialog.
    const bool enabled = hotkeys.HotkeysEnabled();
    if (enabled) hotkeys.UnregisterHotkeys();
    SInputHotKeyDlg dialog(SInputHotKeyDlg::kLayoutName, current, QString(), m_host->Window());
    // This is the same id that RegisterHotkeys uses for this favourite: kHotkeyIdBase + index.
    dialog.SetHotkeyId(HotkeyConfig::kHotkeyIdBase + static_cast<int>(index));
    if (onHotkeyDialogOpen)
        QTimer::singleShot(0, &dialog, [this, &dialog] { onHotkeyDialogOpen(dialog); });
    int result = 0;
    {
        ModalScope modal(*this);
        result = dialog.exec();
    }
    // A result of 1 means the dialog was accepted. An unchanged key does nothing. IsHotkeyUsed
    // checks both the favourites and the effect hotkeys.
    if (result == 1 && dialog.Hotkey() != current) {
        if (hotkeys.IsHotkeyUsed(dialog.Hotkey())) {
            ShowTipAtPad(id, QObject::tr("此热键已经被占用！"));
        } else {
            hotkeys.SetFavouriteHotkey(index, dialog.Hotkey());
            RebuildFavourites();
            ReportSaveFailure();
        }
    }
    if (enabled) hotkeys.RegisterHotkeys();
}

// Hotkeys are unregistered before the change because UnregisterHotkeys only frees ids whose stored
// value is nonzero. Clearing the value first would leave the old key grabbed.
void CEventHandlerSound::DeleteFavouriteHotkey() {
    HotkeyConfig& hotkeys = m_host->Hotkeys();
    const bool enabled = hotkeys.HotkeysEnabled();
    if (enabled) hotkeys.UnregisterHotkeys();
    hotkeys.SetFavouriteHotkey(static_cast<size_t>(m_menuPadId - pads::kFavouriteBase), 0);
    if (enabled) hotkeys.RegisterHotkeys();
    RebuildFavourites();
    ReportSaveFailure();
}

// The entry is copied before RemoveLocal, because removal shifts the list. If this clip is the one
// playing (same name and path), playback stops. Favourites with exactly the same name and path are
// removed as well.
void CEventHandlerSound::DeleteLocalPad() {
    HotkeyConfig& config = m_host->Hotkeys();
    const size_t index = static_cast<size_t>(m_menuPadId - pads::kLocalBase);
    if (index >= config.Locals().size()) return;
    const SoundEntry entry = config.Locals()[index];
    if (entry.Name() == m_curEntry.Name() && entry.Path() == m_curEntry.Path()) Stop();
    config.RemoveLocal(index);
    RebuildLocal();
    if (config.RemoveFavouritesLike(entry)) RebuildFavourites();
    ReportSaveFailure();
}

// The test seam bypasses ModalScope because it opens no nested loop.
std::optional<QString> CEventHandlerSound::AskClipName(const QString& offered) {
    if (askClipName) return askClipName(offered);
    ModalScope modal(*this);
    CDlgEditFileName dialog(offered, m_host->Window());
    if (dialog.exec() != 1) return std::nullopt;
    return dialog.Name();
}

void CEventHandlerSound::RenameLocalPad() {
    HotkeyConfig& config = m_host->Hotkeys();
    const size_t index = static_cast<size_t>(m_menuPadId - pads::kLocalBase);
    if (index >= config.Locals().size()) return;
    const QString offered = QString::fromStdU16String(config.Locals()[index].Name());
    const std::optional<QString> name = AskClipName(offered);
    if (!name) return;
    // The name is cut to CDlgEditFileName::kMaxNameLength UTF-16 units before it is stored.
    config.RenameLocal(index, name->left(CDlgEditFileName::kMaxNameLength).toStdU16String());
    RebuildLocal();
    ReportSaveFailure();
}

// An empty file name means the file dialog was cancelled.
void CEventHandlerSound::AddLocalClip() {
    QString file;
    if (askClipFile) {
        file = askClipFile();
    } else {
        ModalScope modal(*this);
        file = QFileDialog::getOpenFileName(m_host->Window(), QString(), QString(),
                                            QObject::tr("mp3文件(*.mp3)"));
    }
    if (file.isEmpty()) return;
    const QString fileName = QFileInfo(file).fileName();
    // The offered name drops the last four characters: "rain.mp3" becomes "rain". std::max keeps
    // the count at 0 for names shorter than four characters.
    const QString offered = fileName.left(std::max<qsizetype>(0, fileName.size() - 4));
    const std::optional<QString> name = AskClipName(offered);
    if (!name) return;
    std::string reason;
    // AddLocalFile replaces any local clip with the same name. Its failure reason is turned into
    // text by CoreMessage.
    if (!m_host->Hotkeys().AddLocalFile(name->toStdU16String(), file.toStdString(), &reason)) {
        ShowMessage(CoreMessage(reason));
        return;
    }
    RebuildLocal();
    ReportSaveFailure();
}

// SaveError holds the reason left by the last Save. It is empty when that Save succeeded.
bool CEventHandlerSound::ReportSaveFailure() {
    const std::string& error = m_host->Hotkeys().SaveError();
    if (error.empty()) return false;
    // The change holds for this session only; the user learns it now, not after a restart.
    ShowMessage(QObject::tr("保存失败：%1").arg(CoreMessage(error)));
    return true;
}
