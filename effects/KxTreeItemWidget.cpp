/*
 * Builds the row widget that the library and cloud trees place on each item: a folder toggle and a
 * name label. Show restyles the row, and the row reports toggle clicks, double clicks and name
 * context menus through callbacks that the tree adapter sets. AttachItemView creates a row, sizes
 * its item, stores the item in node->viewItem and installs the row in column 0. TreeItemOf and
 * ItemViewOf later use that stored item to go back from a node to its item and its row. Every
 * toggle shares one folder icon, which is built once.
 */
#include "KxTreeItemWidget.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QMouseEvent>
#include <QTreeWidget>

#include "Controls.h"
#include "TreeData.h"

namespace {
constexpr const char* kMarkedColor = "#21b8bc";
constexpr const char* kClearColor = "#ffffff00";
constexpr const char* kHoverColor = "#37383e";
// Icon edge in pixels. The toggle button itself is kHeight - 4 = 20 pixels square, so the icon
// sits inside it with room to spare.
constexpr int kFolderSize = 16;
}  // namespace

const QIcon& TreeFolderIcon() {
    // Allocated on the first call and never deleted, so the returned reference stays valid until
    // the program exits. A function-local static is initialised only once.
    static const QIcon* icon = [] {
        auto* folder = new QIcon;
        // A checkable button picks the Off or On state from whether it is checked, so an expanded
        // item's checked toggle shows the open folder.
        folder->addFile(QStringLiteral(":/images/folder-closed.svg"), QSize(), QIcon::Normal,
                        QIcon::Off);
        folder->addFile(QStringLiteral(":/images/folder-open.svg"), QSize(), QIcon::Normal,
                        QIcon::On);
        return folder;
    }();
    return *icon;
}

CKxTreeItemWidget::CKxTreeItemWidget(CTreeData* node, QWidget* parent)
    : QWidget(parent), m_node(node), m_toggle(new QToolButton(this)), m_name(new QLabel(this)) {
    // Without this attribute, a plain QWidget subclass does not paint the background its style
    // sheet gives it. The #item_panel rules match the object name set on the next line.
    setAttribute(Qt::WA_StyledBackground);
    setObjectName("item_panel");
    m_toggle->setObjectName("tgl_switch");
    m_toggle->setProperty(kControlIdProperty, kToggleId);
    m_toggle->setCheckable(true);
    m_toggle->setAutoRaise(true);
    // With kHeight 24, the button is 20x20, which leaves 2 pixels above and below it in the row.
    m_toggle->setFixedSize(kHeight - 4, kHeight - 4);
    m_toggle->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_toggle->setIcon(TreeFolderIcon());
    m_toggle->setIconSize(QSize(kFolderSize, kFolderSize));
    m_name->setObjectName("txt_iterm_name");
    m_name->setProperty(kControlIdProperty, kNameId);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 0, 2, 0);
    layout->setSpacing(2);
    layout->addWidget(m_toggle);
    layout->addWidget(m_name, 1);
    // onToggle is read at click time, so it can be set after construction, as AttachItemView does.
    // With no handler, a click only flips the check state until the next Show call.
    connect(m_toggle, &QToolButton::clicked, this, [this] {
        if (onToggle) onToggle();
    });
}

void CKxTreeItemWidget::Show(const QString& text, bool hasChildren, bool expanded, bool marked) {
    m_name->setText(text);
    m_name->setToolTip(text);
    m_toggle->setVisible(hasChildren);
    m_toggle->setChecked(expanded);
    // Marked rows get kMarkedColor for normal, selected and hover alike, so hovering over them
    // changes nothing. Unmarked rows get a clear colour plus kHoverColor on hover. These
    // properties are set on every call, even when the style sheet is left as it is.
    const char* normal = marked ? kMarkedColor : kClearColor;
    const char* hover = marked ? kMarkedColor : kHoverColor;
    setProperty("colorNormal", normal);
    setProperty("colorSelected", normal);
    setProperty("colorHover", hover);
    // A style sheet of its own only for the marked item: setting one per item is what makes
    // a long list slow. Unmarked items take the theme's rule (transparent, hover "#37383e").
    if (marked == m_marked) return;
    // Remembered so that a later call with the same mark returns before it reaches setStyleSheet.
    m_marked = marked;
    setStyleSheet(marked ? QStringLiteral("#item_panel, #item_panel:hover { background: %1; }")
                               .arg(QString::fromLatin1(kMarkedColor))
                         : QString());
}

void CKxTreeItemWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    // A button other than the left one, or no handler, falls back to the base class. The position
    // is passed in global coordinates, which a popup needs.
    if (event->button() != Qt::LeftButton || !onDoubleClick)
        return QWidget::mouseDoubleClickEvent(event);
    onDoubleClick(event->globalPosition().toPoint());
}

void CKxTreeItemWidget::contextMenuEvent(QContextMenuEvent* event) {
    // Only the name opens the menu; the toggle and the margins do not.
    if (!m_name->geometry().contains(event->pos()) || !onNameContextMenu) return event->ignore();
    onNameContextMenu(event->globalPos());
}

CKxTreeItemWidget* AttachItemView(QTreeWidget* tree, QTreeWidgetItem* item, CTreeData* node,
                                  std::function<void()> onToggle,
                                  std::function<void(const QPoint&)> onDoubleClick,
                                  std::function<void(const QPoint&)> onContextMenu) {
    // Gives the item the fixed 345x24 row size before the widget goes on it.
    item->setSizeHint(0, QSize(CKxTreeItemWidget::kWidth, CKxTreeItemWidget::kHeight));
    node->viewItem = item;
    // Created without a parent: setItemWidget reparents the row, and the tree then owns it.
    auto* view = new CKxTreeItemWidget(node, nullptr);
    view->onToggle = std::move(onToggle);
    view->onDoubleClick = std::move(onDoubleClick);
    view->onNameContextMenu = std::move(onContextMenu);
    tree->setItemWidget(item, 0, view);
    return view;
}

QTreeWidgetItem* TreeItemOf(const CTreeData* node) {
    // A null node gives null. Otherwise the result is the item AttachItemView stored.
    return node ? static_cast<QTreeWidgetItem*>(node->viewItem) : nullptr;
}

CKxTreeItemWidget* ItemViewOf(QTreeWidget* tree, const CTreeData* node) {
    QTreeWidgetItem* item = TreeItemOf(node);
    // The dynamic_cast gives null if column 0 holds no widget or a different widget type.
    return item && tree ? dynamic_cast<CKxTreeItemWidget*>(tree->itemWidget(item, 0)) : nullptr;
}
