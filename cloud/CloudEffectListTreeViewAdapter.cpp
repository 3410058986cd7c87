/*
 * Shows the cloud's or the downloaded sound effects in a QTreeWidget as categories holding
 * effects, and acts on the user's clicks and menu commands. Fill builds a CTreeData tree under
 * m_root from the workspace's records, then mirrors it with CloudTreeItem rows that take their
 * text and colour from their nodes; each node points back at its row through viewItem. A delegate
 * paints the rows, and an event filter on the viewport takes left clicks first, so category
 * toggles and double clicks reach the adapter. Double clicks and menu commands use an effect
 * through the host, store it in a slot, or start a CCloudEffectDetailDownloader whose finish
 * event, delivered through the notify center, completes the pending action. m_stateGeneration
 * makes the rows' cached download states go stale together.
 */
#include "CloudEffectListTreeViewAdapter.h"

#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <filesystem>
#include <unordered_map>
#include <utility>

#include "CloudEffectDetailDownloader.h"
#include "CloudEffectFiles.h"
#include "EffectPrj.h"
#include "KxTreeItemWidget.h"
#include "NotifyCenter.h"
#include "TipWindow.h"
#include "WorkSpace.h"

namespace {

using Adapter = CCloudEffectListTreeViewAdapter;

// How long each tip stays shown, in milliseconds, passed by Tip to CTipWindow::ShowAt.
constexpr int kTipMs = 2000;
constexpr QRgb kGreyText = 0xff808080;  // a downloaded effect that is not the current one
constexpr QRgb kWhiteText = 0xffffffff;
constexpr QRgb kMarkedBackground = 0xff21b8bc;  // the current effect, hovered or not
constexpr QRgb kHoverBackground = 0xff37383e;
// Longest local path, in UTF-16 units, that OnDownloadFinished will put into a downloaded-effect
// record.
constexpr size_t kRecordPathUnits = 259;
// A row: 2 px margins, the 20 px folder toggle of a category, 2 px, the name.
constexpr int kItemWidth = CKxTreeItemWidget::kWidth;  // as the library's items
constexpr int kItemHeight = CKxTreeItemWidget::kHeight;
constexpr int kMargin = 2;
// The toggle is a square 4 px shorter than the row, centred vertically by ToggleIn.
constexpr int kToggleSize = kItemHeight - 4;
constexpr int kFolderSize = 16;
// A type of its own lets CloudItem tell these rows from any other item before its static_cast.
constexpr int kItemType = QTreeWidgetItem::UserType + 1;

// Stored names carry "&&" for one visible "&"; the tree shows every character.
QString Shown(const std::u16string& stored) {
    // e.g. a stored "Rock && Roll" shows as "Rock & Roll".
    return QString::fromStdU16String(stored).replace(QStringLiteral("&&"), QStringLiteral("&"));
}

// A category shows its child count, e.g. "Drums [12]"; a leaf shows only its name.
QString TextOf(const CTreeData* node) {
    return node->IsLeaf()
               ? Shown(node->GetName())
               : QStringLiteral("%1 [%2]").arg(Shown(node->GetName())).arg(node->Children().size());
}

// With 24 px rows (kToggleSize 20), a row at left 0 and top 48 gives a 20×20 square at (2, 50).
QRect ToggleIn(const QRect& row) {
    return {row.left() + kMargin, row.top() + (row.height() - kToggleSize) / 2, kToggleSize,
            kToggleSize};
}

// An item of the tree: holds no text or colour of its own but answers from its node, so a
// fill creates nothing per effect beyond the item, and a colour is worked out (and the disk
// looked at) only for rows that are shown or asked about.
class CloudTreeItem : public QTreeWidgetItem {
  public:
    // Linking the node to this row is what ItemOf reads; a newer item for the same node takes the
    // link over.
    CloudTreeItem(const Adapter& adapter, CTreeData* node)
        : QTreeWidgetItem(kItemType), m_adapter(adapter), m_node(node) {
        node->viewItem = this;
    }
    ~CloudTreeItem() override {
        // Clears the link only if it is still this row, so a newer item made for the same node
        // keeps its link.
        if (m_node->viewItem == this) m_node->viewItem = nullptr;
    }
    CloudTreeItem(const CloudTreeItem&) = delete;
    CloudTreeItem& operator=(const CloudTreeItem&) = delete;

    CTreeData* Node() const { return m_node; }
    // Dropping the cached state makes the next paint read the disk again, and emitDataChanged
    // makes the view repaint the row.
    void Changed() {
        downloadedGeneration = 0;
        emitDataChanged();
    }

    // Nothing is stored per row: text and colour are worked out on each call, the colour through
    // the adapter's cached IsGrey.
    QVariant data(int column, int role) const override {
        if (column != 0) return QTreeWidgetItem::data(column, role);
        switch (role) {
            case Qt::DisplayRole:
            case Qt::ToolTipRole:
                return TextOf(m_node);
            case Qt::ForegroundRole:
                return QBrush(QColor::fromRgba(m_adapter.IsGrey(m_node) ? kGreyText : kWhiteText));
            case Qt::SizeHintRole:
                return QSize(kItemWidth, kItemHeight);
            case Adapter::kNodeRole:
                // The delegate uses this role to tell its own rows apart; an invalid variant sends
                // the row to the default painting.
                return QVariant::fromValue(static_cast<void*>(m_node));
            case Adapter::kFoldsRole:
                return !m_node->IsLeaf();
            case Adapter::kMarkedRole:
                return m_node->marked == 1;
            default:
                return QTreeWidgetItem::data(column, role);
        }
    }

    // The leaf's download state as last read from the disk, and the adapter's generation of
    // states it belongs to (0: not read).
    mutable unsigned downloadedGeneration = 0;
    mutable bool downloaded = false;

  private:
    // The rows call back into the adapter, so they must all be gone before it is; its destructor
    // clears the tree for this reason.
    const Adapter& m_adapter;
    CTreeData* const m_node;
};

CloudTreeItem* CloudItem(QTreeWidgetItem* item) {
    return item && item->type() == kItemType ? static_cast<CloudTreeItem*>(item) : nullptr;
}

// Paints a row as the item views of the library look: the hover or current-effect background,
// a category's folder toggle, the name in its colour.
class CloudItemDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // Rows without a node are painted the default way.
        if (!index.data(Adapter::kNodeRole).isValid())
            return QStyledItemDelegate::paint(painter, option, index);
        painter->save();
        // The current effect's background wins over the hover background.
        if (index.data(Adapter::kMarkedRole).toBool())
            painter->fillRect(option.rect, QColor::fromRgba(kMarkedBackground));
        else if (option.state & QStyle::State_MouseOver)
            painter->fillRect(option.rect, QColor::fromRgba(kHoverBackground));
        QRect text = option.rect.adjusted(kMargin, 0, -kMargin, 0);
        if (index.data(Adapter::kFoldsRole).toBool()) {
            const QRect toggle = ToggleIn(option.rect);
            const auto* view = qobject_cast<const QTreeView*>(option.widget);
            // Outside a QTreeView the toggle is drawn closed.
            const bool open = view && view->isExpanded(index);
            TreeFolderIcon().paint(painter, toggle.adjusted(2, 2, -2, -2), Qt::AlignCenter,
                                   QIcon::Normal, open ? QIcon::On : QIcon::Off);
            // The name then starts after the toggle plus one margin.
            text.setLeft(toggle.right() + 1 + kMargin);
        }
        painter->setFont(option.font);
        painter->setPen(index.data(Qt::ForegroundRole).value<QBrush>().color());
        // A name too long for the row is cut on the right with an ellipsis.
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          option.fontMetrics.elidedText(index.data(Qt::DisplayRole).toString(),
                                                        Qt::ElideRight, text.width()));
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return {kItemWidth, kItemHeight};
    }
};

// Hands the viewport's mouse buttons to the adapter before the tree sees them.
class ViewportInput : public QObject {
  public:
    ViewportInput(QObject* parent, std::function<bool(QMouseEvent*)> onMouse)
        : QObject(parent), m_onMouse(std::move(onMouse)) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
                // The adapter's answer decides: true swallows the event, so the tree neither
                // expands nor selects on it.
                return m_onMouse(static_cast<QMouseEvent*>(event));
            default:
                return QObject::eventFilter(watched, event);
        }
    }

  private:
    std::function<bool(QMouseEvent*)> m_onMouse;
};

bool IsDirectory(const std::string& path) {
    std::error_code error;
    // The error_code overload makes a missing or unreadable folder give false instead of throwing.
    return std::filesystem::is_directory(path, error);
}

int ExecMenu(QMenu& menu, const QPoint& globalPos) {
    const QAction* chosen = menu.exec(globalPos);
    // The default menu runner: the chosen action's data is the command, 0 when the menu is
    // dismissed.
    return chosen ? chosen->data().toInt() : 0;
}

QAction* AddCommand(QMenu* menu, const QString& text, int command, QAction* before = nullptr) {
    auto* action = new QAction(text, menu);
    action->setData(command);
    // Commands from kCmdRefresh up to 100 get a white hover text colour. A null before appends the
    // action.
    if (command >= CCloudEffectListTreeViewAdapter::kCmdRefresh && command <= 100)
        action->setProperty("hoverTextColor", QStringLiteral("#ffffff"));
    menu->insertAction(before, action);
    return action;
}

std::u16string CategoryOf(const CTreeData* leaf) {
    // Empty for a null or parentless node, so a path built from it has no category folder.
    return leaf && leaf->Parent() ? leaf->Parent()->GetName() : std::u16string();
}

}  // namespace

CCloudEffectListTreeViewAdapter::CCloudEffectListTreeViewAdapter(ICloudEffectHost& host,
                                                                 QTreeWidget* tree, QWidget* window,
                                                                 CWorkSpace& workspace,
                                                                 INotifyCenter& center,
                                                                 std::string userDir)
    : m_host(host),
      m_tree(tree),
      m_window(window ? window : tree->window()),
      m_workspace(workspace),
      m_center(center),
      m_userDir(std::move(userDir)),
      m_menuRunner(ExecMenu) {
    // The tree is set up entirely by the adapter: one column, no header and no selection, since
    // rows act through clicks and menus.
    m_tree->setHeaderHidden(true);
    m_tree->setColumnCount(1);
    m_tree->setIndentation(8);
    m_tree->setRootIsDecorated(false);  // the categories' own toggles expand and collapse
    m_tree->setExpandsOnDoubleClick(false);
    m_tree->setSelectionMode(QAbstractItemView::NoSelection);
    m_tree->setUniformRowHeights(true);  // every row is 24 px: nothing is measured per row
    m_tree->viewport()->setAttribute(Qt::WA_Hover);  // rows light up under the mouse
    // The old delegate is kept so the destructor can put it back.
    m_previousDelegate = m_tree->itemDelegate();
    m_delegate = new CloudItemDelegate(m_tree);
    m_tree->setItemDelegate(m_delegate);
    m_input = new ViewportInput(m_tree->viewport(),
                                [this](QMouseEvent* event) { return OnViewportMouse(event); });
    m_tree->viewport()->installEventFilter(m_input);
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    // The connection is kept so the destructor can cut it before the adapter goes.
    m_menuConnection = QObject::connect(
        m_tree, &QWidget::customContextMenuRequested, m_tree,
        [this](QPoint pos) { OnContextMenu(NodeAt(pos), m_tree->viewport()->mapToGlobal(pos)); });
    // The subscription receives every worker's finish event; OnDownloadFinished filters by tag and
    // by this adapter's workers.
    m_subscription =
        m_center.Subscribe(EventCommonThreadFinishEvent::kId, EventCommonThreadFinishEvent::kName,
                           [this](EventArgs& e) {
                               OnDownloadFinished(static_cast<EventCommonThreadFinishEvent&>(e));
                           });
}

CCloudEffectListTreeViewAdapter::~CCloudEffectListTreeViewAdapter() {
    // Unsubscribing first keeps any finish event from arriving during the teardown below.
    m_center.Unsubscribe(m_subscription);
    QObject::disconnect(m_menuConnection);
    delete m_input;  // null when the tree went first
    if (m_tree) {
        m_tree->clear();  // the items ask this adapter for their colours
        if (m_previousDelegate) m_tree->setItemDelegate(m_previousDelegate);
    }
    // Deleted only after the tree holds the previous delegate again.
    delete m_delegate;
    m_downloads.clear();  // each worker waits for its (short) download to end
}

// source picks the downloaded list or the cloud list. Categories already under m_root are reused
// by name, so they keep their node and their place; the tree's items are then all made anew.
void CCloudEffectListTreeViewAdapter::Fill(int source) {
    const auto& records =
        source == kSourceDownloaded ? m_workspace.DownloadedEffects() : m_workspace.CloudEffects();
    // Categories by exact name; folder: whether its download folder exists (-1: not looked at).
    // Without the folder nothing of the category is downloaded, so the disk is asked once per
    // category instead of once per effect.
    struct Category {
        CTreeData* node = nullptr;
        int folder = -1;
    };
    std::unordered_map<std::u16string, Category> categories;
    for (CTreeData* existing : m_root.Children()) categories[existing->GetName()].node = existing;
    for (const lw52::CloudEffectRecord& record : records) {
        // try_emplace adds a default Category only for a new name; name is the map's key, which
        // lives as long as the map.
        auto& [name, category] = *categories.try_emplace(cloud_effect::CategoryName(record)).first;
        if (!category.node) {
            category.node = new CTreeData(name);
            m_root.AddChild(category.node);
        }
        auto entry =
            std::make_unique<EffectPrj>(cloud_effect::SoundName(record), cloud_effect::Url(record));
        entry->kind = 2;
        if (source == kSourceDownloaded) {
            // The downloaded list carries its own state; the cloud list is checked against the
            // disk.
            entry->downloadState = record.downloaded;
        } else {
            // The folder is checked once per category: with 50 effects in a category whose folder
            // is missing, one is_directory call settles all 50 as not downloaded.
            if (category.folder < 0)
                category.folder = IsDirectory(cloud_effect::CategoryFolder(m_userDir, name));
            entry->downloadState =
                category.folder ? cloud_effect::DownloadStateOf(m_userDir, name, entry->GetPath())
                                : 0;
        }
        auto* leaf = new CTreeData;
        leaf->SetEntry(std::move(entry));
        category.node->AddChild(leaf);
    }
    // The items go into the tree in one insertion, then one layout pass.
    m_tree->setUpdatesEnabled(false);
    m_tree->clear();
    // New rows start unread (generation 0) and read their download state when first painted.
    ++m_stateGeneration;
    QList<QTreeWidgetItem*> top;
    top.reserve(static_cast<qsizetype>(m_root.Children().size()));
    for (CTreeData* category : m_root.Children()) {
        auto* item = new CloudTreeItem(*this, category);
        QList<QTreeWidgetItem*> leaves;
        leaves.reserve(static_cast<qsizetype>(category->Children().size()));
        for (CTreeData* leaf : category->Children()) leaves.append(new CloudTreeItem(*this, leaf));
        item->addChildren(leaves);
        top.append(item);
    }
    m_tree->addTopLevelItems(top);
    for (QTreeWidgetItem* item : top) {
        // Every category starts expanded, and its node's collapsed flag is set to match.
        item->setExpanded(true);
        static_cast<CloudTreeItem*>(item)->Node()->collapsed = 0;
    }
    m_tree->setUpdatesEnabled(true);
    // The current effect is marked again, since the rows are new.
    MarkCurrent(m_host.CurrentEffectPath());
}

// The rows go before the nodes, as they point at them. Running downloads keep going, but forget
// their leaf, so their finish events never touch a freed node.
void CCloudEffectListTreeViewAdapter::Clear() {
    m_tree->clear();
    m_pressedToggle = nullptr;
    m_root.DeleteChildren();
    m_pendingLeaf = nullptr;
    for (auto& [worker, download] : m_downloads) download.leaf = nullptr;
}

QTreeWidgetItem* CCloudEffectListTreeViewAdapter::ItemOf(const CTreeData* node) const {
    return node && m_tree ? static_cast<QTreeWidgetItem*>(node->viewItem) : nullptr;
}

CTreeData* CCloudEffectListTreeViewAdapter::NodeAt(const QPoint& viewportPos) const {
    const CloudTreeItem* item = m_tree ? CloudItem(m_tree->itemAt(viewportPos)) : nullptr;
    return item ? item->Node() : nullptr;
}

// An empty rect for leaves, nodes without a row, and rows not on screen (e.g. inside a collapsed
// category), so no click can land on their toggle.
QRect CCloudEffectListTreeViewAdapter::ToggleRect(const CTreeData* node) const {
    QTreeWidgetItem* item = ItemOf(node);
    if (!item || node->IsLeaf()) return {};
    const QRect row = m_tree->visualItemRect(item);
    return row.isEmpty() ? QRect() : ToggleIn(row);
}

std::string CCloudEffectListTreeViewAdapter::LocalPath(const CTreeData* leaf) const {
    return cloud_effect::LocalPath(m_userDir, CategoryOf(leaf), leaf->GetPath());
}

bool CCloudEffectListTreeViewAdapter::IsDownloaded(const CTreeData* leaf) const {
    const auto* entry = leaf ? dynamic_cast<const EffectPrj*>(leaf->Entry()) : nullptr;
    return entry && cloud_effect::IsDownloaded(m_userDir, CategoryOf(leaf), entry->GetPath(),
                                               entry->downloadState);
}

// The current effect and categories are never grey; a leaf with no row asks the disk every time.
bool CCloudEffectListTreeViewAdapter::IsGrey(const CTreeData* leaf) const {
    if (!leaf || !leaf->IsLeaf() || leaf->marked == 1) return false;
    const CloudTreeItem* item = CloudItem(ItemOf(leaf));
    if (!item) return IsDownloaded(leaf);
    // The disk is read again only when the generation moved on since this row last looked.
    if (item->downloadedGeneration != m_stateGeneration) {
        item->downloaded = IsDownloaded(leaf);
        item->downloadedGeneration = m_stateGeneration;
    }
    return item->downloaded;
}

void CCloudEffectListTreeViewAdapter::Refresh(const CTreeData* node) {
    if (CloudTreeItem* item = CloudItem(ItemOf(node))) item->Changed();
}

// Unlike Refresh, which repaints one row, this makes every shown row reread its state.
void CCloudEffectListTreeViewAdapter::Redraw() {
    ++m_stateGeneration;  // shown rows read their states again as they are painted
    if (m_tree) m_tree->viewport()->update();
}

// Every leaf's mark is reset; the first leaf whose local path equals path, ignoring case, is
// marked. An empty path unmarks all. Refresh on a null node does nothing, as ItemOf gives null.
void CCloudEffectListTreeViewAdapter::MarkCurrent(const QString& path) {
    CTreeData* previous = nullptr;
    CTreeData* marked = nullptr;
    for (CTreeData* category : m_root.Children()) {
        // An effect's file lies in its category's folder, so only a category whose folder
        // begins the path is searched: one path built per category instead of per effect.
        const bool mayHold = !marked && !path.isEmpty() &&
                             path.startsWith(QString::fromStdString(cloud_effect::CategoryFolder(
                                                 m_userDir, category->GetName())),
                                             Qt::CaseInsensitive);
        for (CTreeData* leaf : category->Children()) {
            if (leaf->marked) previous = leaf;
            leaf->marked = 0;
            if (mayHold && !marked &&
                QString::fromStdString(LocalPath(leaf)).compare(path, Qt::CaseInsensitive) == 0)
                marked = leaf;
        }
    }
    if (marked) marked->marked = 1;
    Refresh(previous);
    Refresh(marked);
}

bool CCloudEffectListTreeViewAdapter::OnViewportMouse(QMouseEvent* event) {
    // Other buttons pass to the tree untouched, so the right button still brings the context menu.
    if (event->button() != Qt::LeftButton) return false;
    const QPoint pos = event->position().toPoint();
    CTreeData* node = NodeAt(pos);
    const bool onToggle = node && ToggleRect(node).contains(pos);
    switch (event->type()) {
        case QEvent::MouseButtonPress:
            // A press on a toggle is swallowed and remembered; a press elsewhere goes on to the
            // tree.
            m_pressedToggle = onToggle ? node : nullptr;
            return onToggle;
        case QEvent::MouseButtonRelease: {
            // A toggle acts on release over it, like a button.
            CTreeData* pressed = std::exchange(m_pressedToggle, nullptr);
            if (pressed && pressed == node && onToggle) OnToggle(node);
            // After a toggle press the release is swallowed even when it lands elsewhere, so the
            // tree never sees a release without its press.
            return pressed != nullptr;
        }
        case QEvent::MouseButtonDblClick:
            if (!node) return false;
            if (onToggle) {
                m_pressedToggle = node;  // a second click on the toggle toggles again
                return true;
            }
            OnDoubleClick(node, event->globalPosition().toPoint());
            return true;
        default:
            return false;
    }
}

// The tip anchor takes its height from the click and sits at the row's horizontal middle: a 180 px
// wide row gives x = 90, and a row with no width falls back to half of kItemWidth.
void CCloudEffectListTreeViewAdapter::TakeAnchor(const CTreeData* node, const QPoint& globalPos) {
    m_anchor = m_window->mapFromGlobal(globalPos);
    const QTreeWidgetItem* item = ItemOf(node);
    const int width = item ? m_tree->visualItemRect(item).width() : 0;
    m_anchor.setX((width > 0 ? width : kItemWidth) / 2);
}

void CCloudEffectListTreeViewAdapter::Tip(const QString& text) {
    CTipWindow::ShowAt(m_window->mapToGlobal(m_anchor), text, kTipMs);
}

// The collapsed flag follows the item's new state, and the row is repainted so the toggle icon
// changes.
void CCloudEffectListTreeViewAdapter::OnToggle(CTreeData* node) {
    QTreeWidgetItem* item = ItemOf(node);
    if (!item || node->IsLeaf()) return;
    item->setExpanded(!item->isExpanded());
    node->collapsed = item->isExpanded() ? 0 : 1;
    Refresh(node);
}

// The node becomes the pending one even when nothing follows, so an older download that finishes
// later is not used. The current effect does nothing, and a category toggles.
void CCloudEffectListTreeViewAdapter::OnDoubleClick(CTreeData* node, const QPoint& globalPos) {
    m_pendingLeaf = node;
    if (node->marked) return;
    if (!node->IsLeaf()) return OnToggle(node);
    TakeAnchor(node, globalPos);
    if (!IsDownloaded(node)) return StartDownload(node);  // used once it arrives
    UseLeaf(Shown(node->GetName()), LocalPath(node));
}

void CCloudEffectListTreeViewAdapter::UseLeaf(const QString& name, const std::string& path) {
    m_host.SetTipAnchor(m_anchor.x(), m_anchor.y());
    // A result of 0 from the host counts as failure and shows a tip with the effect's name.
    if (m_host.ApplyEffectFile(name, QString::fromStdString(path)) == 0)
        Tip(QObject::tr("%1音效使用失败!").arg(name));
}

void CCloudEffectListTreeViewAdapter::StoreLeaf(int slot, const QString& name,
                                                const std::string& path) {
    m_host.SetTipAnchor(m_anchor.x(), m_anchor.y());
    if (m_host.StoreEffectFileInSlot(slot, name, QString::fromStdString(path)) == 0)
        Tip(QObject::tr("保存%1音效失败!").arg(name));
}

// A leaf's menu is, in order: refresh, download (only while not downloaded), then the slot
// submenu. Any other row, or empty space, gets refresh alone.
std::unique_ptr<QMenu> CCloudEffectListTreeViewAdapter::BuildMenu(const CTreeData* node) const {
    auto menu = std::make_unique<QMenu>(m_window);
    if (node && node->IsLeaf()) {
        QMenu* slotMenu = menu->addMenu(QObject::tr("保存到设备"));
        slotMenu->menuAction()->setData(kCmdSaveToCard);
        AddCommand(slotMenu, QObject::tr("自定义Ⅰ"), kCmdSlot1);
        AddCommand(slotMenu, QObject::tr("自定义Ⅱ"), kCmdSlot1 + 1);
        AddCommand(slotMenu, QObject::tr("自定义Ⅲ"), kCmdSlot1 + 2);
        if (!IsDownloaded(node))
            AddCommand(menu.get(), QObject::tr("下载音效"), kCmdDownload, slotMenu->menuAction());
        AddCommand(menu.get(), QObject::tr("刷新音效"), kCmdRefresh, menu->actions().first());
        return menu;
    }
    AddCommand(menu.get(), QObject::tr("刷新音效"), kCmdRefresh);
    return menu;
}

void CCloudEffectListTreeViewAdapter::OnContextMenu(CTreeData* node, const QPoint& globalPos) {
    if (node && node->IsLeaf()) TakeAnchor(node, globalPos);
    std::unique_ptr<QMenu> menu = BuildMenu(node);
    // m_menuRunner is ExecMenu unless replaced; 0 means no command.
    const int command = m_menuRunner(*menu, globalPos);
    if (command) RunCommand(node, command);
}

void CCloudEffectListTreeViewAdapter::RunCommand(CTreeData* node, int command) {
    // Every command, even refresh, makes the node pending, so only the last leaf acted on gets its
    // download's use or store.
    m_pendingLeaf = node;
    switch (command) {
        case kCmdRefresh:
            // Clear drops nodes and rows before the host fetches the list again.
            Clear();
            m_host.RefetchCloudList();
            break;
        case kCmdDownload:
            if (node && node->IsLeaf()) StartDownload(node);
            break;
        case kCmdSlot1:
        case kCmdSlot1 + 1:
        case kCmdSlot1 + 2:
            if (!node || !node->IsLeaf()) break;
            // Maps the slot commands to slots 1..3: kCmdSlot1 gives 1, kCmdSlot1 + 2 gives 3.
            m_pendingSlot = command - (kCmdSlot1 - 1);
            if (IsDownloaded(node))
                StoreLeaf(m_pendingSlot, Shown(node->GetName()), LocalPath(node));
            else
                StartDownload(node);  // stored once it arrives
            break;
        default:
            break;
    }
}

// The map owns each worker until its finish event, keyed by its address. A second request for the
// same leaf starts a second worker.
void CCloudEffectListTreeViewAdapter::StartDownload(CTreeData* leaf) {
    auto worker = std::make_unique<CCloudEffectDetailDownloader>(m_center, leaf, m_userDir, this);
    CCloudEffectDetailDownloader* key = worker.get();
    m_downloads[key] = Download{std::move(worker), leaf};
    key->Start();
}

void CCloudEffectListTreeViewAdapter::OnDownloadFinished(EventCommonThreadFinishEvent& event) {
    if (event.tag != CCloudEffectDetailDownloader::kTag) return;
    const auto it = m_downloads.find(event.worker);
    if (it == m_downloads.end()) return;  // another adapter's worker
    // The worker is moved out before the entry is erased, so its name and paths can still be read
    // below.
    std::unique_ptr<CCloudEffectDetailDownloader> worker = std::move(it->second.worker);
    CTreeData* leaf = it->second.leaf;  // null when the tree was cleared meanwhile
    m_downloads.erase(it);

    const QString name = Shown(worker->Name());
    // Only the leaf acted on last completes its use or store; any other finished download is just
    // recorded.
    const bool pending = leaf && leaf == m_pendingLeaf;
    if (event.success) {
        const std::u16string local = QString::fromStdString(worker->LocalPath()).toStdU16String();
        // A path the record cannot hold would come back cut and unusable.
        if (local.size() <= kRecordPathUnits)
            m_workspace.AddDownloadedEffect(
                cloud_effect::MakeRecord(worker->Name(), worker->Category(), local, 1));
        if (leaf)
            if (auto* entry = dynamic_cast<EffectPrj*>(leaf->Entry())) entry->downloadState = 1;
        // A pending slot of 1..3 stores the effect; any other value uses it.
        if (pending) {
            if (m_pendingSlot >= 1 && m_pendingSlot <= 3)
                StoreLeaf(m_pendingSlot, name, worker->LocalPath());
            else
                UseLeaf(name, worker->LocalPath());
        }
        // Reset after each success, so a later download started by a double click uses its effect
        // instead of storing it.
        m_pendingSlot = -1;
    } else if (pending) {
        Tip(QObject::tr("%1音效下载失败").arg(name));
    }
    // Download states on disk changed, so every shown row rereads its own.
    Redraw();
    // The worker is stopped here and destroyed when this method returns.
    worker->Stop(100);
}
