#pragma once

#include <QString>
#include <QStringList>
#include <QUiLoader>
#include <QWidget>

// Empties the application's library paths while a loader is made: a new loader loads every
// widget plugin of the designer it finds there (one of them brings in Qt Quick and QML, tens
// of milliseconds and megabytes), and our layouts use none of them.
class CNoDesignerPlugins {
  protected:
    CNoDesignerPlugins();
    void RestoreLibraryPaths();

  private:
    QStringList m_libraryPaths;
};

// Loads layouts from the resources by their resource names ("LAYOUT:XML_MAINWND") and
// creates our own widgets by class name.
class CUiLoader : private CNoDesignerPlugins, public QUiLoader {
  public:
    explicit CUiLoader(QObject* parent = nullptr);
    QWidget* createWidget(const QString& className, QWidget* parent, const QString& name) override;
};

// ":/layouts/mainwnd.ui" for "LAYOUT:XML_MAINWND"; empty for an unknown name.
QString LayoutPath(const QString& resourceName);
// The loaded top-level widget, or null with error set.
QWidget* LoadLayout(const QString& resourceName, QWidget* parent, QString* error = nullptr);
