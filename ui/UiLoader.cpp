/*
 * Builds widget trees from the layout resources. LoadLayout maps a resource name to a .ui path
 * with LayoutPath, then reads that file with a fresh CUiLoader, whose createWidget lets the
 * project's factory make a class before Qt's own loader does. The CNoDesignerPlugins base empties
 * the library paths before QUiLoader is constructed, and the CUiLoader constructor puts them back.
 */
#include "UiLoader.h"

#include <QCoreApplication>
#include <QFile>
#include <map>

#include "QvWidgetFactory.h"

CNoDesignerPlugins::CNoDesignerPlugins() : m_libraryPaths(QCoreApplication::libraryPaths()) {
    QCoreApplication::setLibraryPaths({});
}

void CNoDesignerPlugins::RestoreLibraryPaths() {
    QCoreApplication::setLibraryPaths(m_libraryPaths);
}

// CNoDesignerPlugins comes first in the base list, so it is constructed before QUiLoader; by the
// time this body runs QUiLoader exists, and the saved paths can go back.
CUiLoader::CUiLoader(QObject* parent) : QUiLoader(parent) {
    RestoreLibraryPaths();
}

QWidget* CUiLoader::createWidget(const QString& className, QWidget* parent, const QString& name) {
    // CreateQvWidget returns null for a class it does not make, and Qt's loader then handles it.
    if (QWidget* ours = CreateQvWidget(className, parent, name)) return ours;
    return QUiLoader::createWidget(className, parent, name);
}

QString LayoutPath(const QString& resourceName) {
    static const std::map<QString, QString> layouts = {
        {"LAYOUT:XML_MAINWND", ":/layouts/mainwnd.ui"},
        {"LAYOUT:XML_TOOLTIP", ":/layouts/tooltip.ui"},
        {"LAYOUT:XML_DLGDEVICEINFO", ":/layouts/deviceinfo.ui"},
        {"LAYOUT:XML_ABOUT", ":/layouts/about.ui"},
        {"LAYOUT:XML_MSGBOX", ":/layouts/msgbox.ui"},
        {"LAYOUT:XML_SET_VOLUME", ":/layouts/setvolume.ui"},
        {"LAYOUT:XML_SAVEEFFECT", ":/layouts/saveeffect.ui"},
        {"LAYOUT:XML_SAVEPRESET", ":/layouts/savepreset.ui"},
        {"LAYOUT:XML_EDIT_ADDFILENAME", ":/layouts/editfilename.ui"},
        {"LAYOUT:XML_SENDDATA", ":/layouts/senddata.ui"},
        {"LAYOUT:XML_UPGRADEFIRMWARE", ":/layouts/upgradefirmware.ui"},
    };
    const auto it = layouts.find(resourceName);
    return it == layouts.end() ? QString() : it->second;
}

QWidget* LoadLayout(const QString& resourceName, QWidget* parent, QString* error) {
    const QString path = LayoutPath(resourceName);
    QFile file(path);
    // An unknown name gives an empty path and is reported the same way as a resource that cannot
    // be opened.
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        if (error) *error = "no layout " + resourceName;
        return nullptr;
    }
    // The loader is local: the returned widget belongs to parent, or to the caller when parent is
    // null.
    CUiLoader loader;
    // Texts are translated as they load, in the context of the layout's class ("mainWindow",
    // "dlgMsgBox", ...); the layouts mark the strings that are not texts notr.
    loader.setTranslationEnabled(true);
    QWidget* widget = loader.load(&file, parent);
    if (!widget && error) *error = loader.errorString();
    return widget;
}
