#pragma once

#include "platform/db/Database.h"
#include "platform/i18n/LangDispatcher.h"

#include <QHash>
#include <QObject>
#include <QString>

namespace zelta {

// The grid toolkit's own texts, read from an optional translation file.
class GridLocalizer : public QObject {
    Q_OBJECT
public:
    explicit GridLocalizer(QObject* owner = nullptr) : QObject(owner) {}
    bool active() const { return m_active; }
    void setActive(bool on) { m_active = on; }
    // Loads the file; throws when it exists but cannot be read.
    void loadFromFile(const QString& path);
    int languageIndex() const { return m_languageIndex; }
    void setLanguageIndex(int index) { m_languageIndex = index; }
    // The translated text for a key of the grid's resources, or the fallback.
    QString text(const QString& key, const QString& fallback) const;

private:
    bool m_active = false;
    int m_languageIndex = 0;
    QList<QHash<QString, QString>> m_sections; // one per language section
};

// Resources kept for forms outside this module: nothing here reads them.
class ImageList : public QObject {
    Q_OBJECT
public:
    ImageList(QObject* owner, const QString& name, int width, int height)
        : QObject(owner), width(width), height(height) {
        setObjectName(name);
    }
    const int width;
    const int height;
    const bool transparent = true;
};

class StyleRepository : public QObject {
    Q_OBJECT
public:
    struct Style {
        QString name, font;
        int pointSize;
        QString background;
    };
    explicit StyleRepository(QObject* owner);
    QList<Style> styles;
    QStringList styleSheets; // each captioned "Windows Standard"
};

// The module's one non-visual container: its database component, the
// translation dispatcher and the grid localizer.
class TDataModule_Library : public QObject {
    Q_OBJECT
public:
    explicit TDataModule_Library(QObject* owner = nullptr);
    ~TDataModule_Library() override;

    i18n::LangDispatcher* siLangDispatcher_Main;
    db::Database* Database1;
    GridLocalizer* cxLocalizer;
    ImageList* imageListVeiculos;
    ImageList* ImageListCheckListVeiculos;
    ImageList* ImageListPneus;
    StyleRepository* Main_StyleRepository;

    // Runs "BEGIN ZELTA.PKG_ZELTA.SET_EMPRESA(:empresa); END;".
    void SetEmpresa(double codigo_empresa);

    void DataModuleCreate();
    void Database1AfterConnect(db::Database& database);

    // Where the host's executable lives (the grid translation file sits there).
    static QString hostDirectory();
    static QStringList designedParams();
};

extern TDataModule_Library* DataModule_Library;

// The dispatcher every translated form links to; null before the data module
// exists (then translators stay in Portuguese).
i18n::LangDispatcher* mainLangDispatcher();

} // namespace zelta
