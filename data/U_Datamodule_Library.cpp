/*
 * Builds the application's shared non-visual module: a database component configured from
 * installation settings, a translation dispatcher, a grid localizer and image and style resources,
 * all owned as Qt children. The constructor creates every child and then calls DataModuleCreate,
 * which, when a translation file sits beside the executable, loads it and installs a global
 * grid-text provider that reads from the localizer. After each connection Database1AfterConnect
 * sets the session role, the NLS parameters and the company. The destructor removes the provider
 * if it was installed and clears the global DataModule_Library pointer when it points at this
 * instance.
 */
#include "data/U_Datamodule_Library.h"

#include "platform/core/Exception.h"
#include "platform/core/Formats.h"
#include "platform/core/Settings.h"
#include "platform/db/Query.h"
#include "platform/ui/Application.h"
#include "platform/ui/GridTableView.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

namespace zelta {

// Starts null; mainLangDispatcher reads it and returns null while it is unset.
TDataModule_Library* DataModule_Library = nullptr;

i18n::LangDispatcher* mainLangDispatcher() {
    return DataModule_Library ? DataModule_Library->siLangDispatcher_Main : nullptr;
}

// ------------------------------------------------------------ GridLocalizer

void GridLocalizer::loadFromFile(const QString& path) {
    // Throws with the path and Qt's error text when the file cannot be opened.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        throw Exception(QStringLiteral("Não foi possível ler o arquivo de tradução %1: %2")
                            .arg(path, file.errorString()));
    // An ini file: one section per language, "key=text" lines.
    QList<QHash<QString, QString>> sections;
    QTextStream in(&file);
    // Latin-1 by default; peek inspects the first three bytes without consuming them and switches
    // to UTF-8 when they are a UTF-8 byte-order mark.
    in.setEncoding(QStringConverter::Latin1);
    const QByteArray head = file.peek(3);
    if (head == QByteArray("\xEF\xBB\xBF")) in.setEncoding(QStringConverter::Utf8);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        // Blank lines and ';' comment lines are ignored.
        if (line.isEmpty() || line.startsWith(QLatin1Char(';'))) continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            // Section names are not kept: a language is addressed by the position of its section,
            // counting from 0.
            sections.append(QHash<QString, QString>());
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Lines without '=', starting with '=', or before the first section are ignored. The key
        // is trimmed and the value is kept from just after '=', so "OK = Sim" gives key "OK" and
        // value " Sim".
        if (eq <= 0 || sections.isEmpty()) continue;
        sections.last().insert(line.left(eq).trimmed(), line.mid(eq + 1));
    }
    // On a stream error this throws before the assignment below, so previously loaded sections
    // stay in place.
    if (in.status() != QTextStream::Ok)
        throw Exception(QStringLiteral("Não foi possível ler o arquivo de tradução %1").arg(path));
    m_sections = sections;
}

QString GridLocalizer::text(const QString& key, const QString& fallback) const {
    // Inactive, a negative index or one past the loaded sections yields the fallback; value() also
    // yields it for a missing key.
    if (!m_active || m_languageIndex < 0 || m_languageIndex >= m_sections.size()) return fallback;
    return m_sections.at(m_languageIndex).value(key, fallback);
}

StyleRepository::StyleRepository(QObject* owner) : QObject(owner) {
    setObjectName(QStringLiteral("Main_StyleRepository"));
    const char* backgrounds[] = {"white", "silver", "#d6e4f5"};
    // 23 styles: odd numbers use Verdana 8 and even ones Tahoma 10, and the background cycles by i
    // % 3, so cxStyle1 is silver, cxStyle2 "#d6e4f5" and cxStyle3 white.
    for (int i = 1; i <= 23; ++i) {
        const bool verdana = i % 2 == 1;
        styles.append({QStringLiteral("cxStyle%1").arg(i),
                       verdana ? QStringLiteral("Verdana") : QStringLiteral("Tahoma"),
                       verdana ? 8 : 10, QString::fromLatin1(backgrounds[i % 3])});
    }
    styleSheets = {QStringLiteral("Default"), QStringLiteral("Default2")};
}

// ------------------------------------------------------------ data module

QStringList TDataModule_Library::designedParams() {
    // Credentials and the server come from the installation's settings;
    // nothing is built in.
    return {QStringLiteral("SERVER NAME=") +
                Settings::value(QString::fromLatin1(setting::DatabaseServer)),
            QStringLiteral("NET PROTOCOL=TNS"),
            QStringLiteral("OPEN MODE=READ/WRITE"),
            QStringLiteral("SCHEMA CACHE SIZE=8"),
            QStringLiteral("LANGDRIVER=BLLT1PT0"),
            QStringLiteral("SQLQRYMODE=SERVER"),
            QStringLiteral("SQLPASSTHRU MODE=SHARED AUTOCOMMIT"),
            QStringLiteral("SCHEMA CACHE TIME=-1"),
            QStringLiteral("MAX ROWS=-1"),
            QStringLiteral("BATCH COUNT=200"),
            QStringLiteral("ENABLE SCHEMA CACHE=FALSE"),
            QStringLiteral("SCHEMA CACHE DIR="),
            QStringLiteral("ENABLE BCD=FALSE"),
            QStringLiteral("ENABLE INTEGERS=FALSE"),
            QStringLiteral("LIST SYNONYMS=NONE"),
            QStringLiteral("ROWSET SIZE=20"),
            QStringLiteral("BLOBS TO CACHE=6144"),
            QStringLiteral("BLOB SIZE=8192"),
            QStringLiteral("USER NAME=") +
                Settings::value(QString::fromLatin1(setting::DatabaseUser)),
            QStringLiteral("PASSWORD=") +
                Settings::value(QString::fromLatin1(setting::DatabasePassword)),
            QStringLiteral("DEFAULT COMPANY=1")};
}

// Children are parented to the module, so they are deleted with it; DataModuleCreate runs last,
// once cxLocalizer exists.
TDataModule_Library::TDataModule_Library(QObject* owner) : QObject(owner) {
    setObjectName(QStringLiteral("DataModule_Library"));
    siLangDispatcher_Main = new i18n::LangDispatcher(this);
    siLangDispatcher_Main->setObjectName(QStringLiteral("siLangDispatcher_Main"));
    siLangDispatcher_Main->setTranslatesQt(true);
    Database1 = new db::Database(this);
    Database1->setObjectName(QStringLiteral("Database1"));
    Database1->setDatabaseName(QStringLiteral("Data_Base"));
    Database1->setDriverName(QStringLiteral("ORACLE"));
    Database1->setLoginPrompt(false);
    // Settings are read at construction time, so later changes to them do not reach these
    // parameters.
    Database1->setParams(designedParams());
    Database1->afterConnect = [this](db::Database& d) { Database1AfterConnect(d); };
    cxLocalizer = new GridLocalizer(this);
    cxLocalizer->setObjectName(QStringLiteral("cxLocalizer"));
    imageListVeiculos = new ImageList(this, QStringLiteral("imageListVeiculos"), 256, 150);
    ImageListCheckListVeiculos =
        new ImageList(this, QStringLiteral("ImageListCheckListVeiculos"), 256, 150);
    ImageListPneus = new ImageList(this, QStringLiteral("ImageListPneus"), 48, 70);
    Main_StyleRepository = new StyleRepository(this);
    DataModuleCreate();
}

TDataModule_Library::~TDataModule_Library() {
    // The provider captures a raw pointer to the localizer, which is deleted with this module, so
    // it is removed first.
    if (cxLocalizer->active()) ui::GridTexts::setProvider(nullptr);
    if (DataModule_Library == this) DataModule_Library = nullptr;
}

QString TDataModule_Library::hostDirectory() {
    // Without an application object, the executable's directory is taken from the /proc/self/exe
    // link target, which exists only where procfs is mounted.
    return QCoreApplication::instance()
               ? QCoreApplication::applicationDirPath()
               : QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget())
                     .absolutePath();
}

void TDataModule_Library::DataModuleCreate() {
    const QString path = hostDirectory() + QStringLiteral("/traducaodevexpress.ini");
    // Without the file the localizer stays inactive and the grid keeps its own texts.
    if (!QFileInfo::exists(path)) return;
    // A file that cannot be read is reported; the module starts all the same
    // with the grid's own texts.
    ui::Application::run(this, [&] {
        cxLocalizer->loadFromFile(path);
        // Index 1 selects the second section of the file.
        cxLocalizer->setLanguageIndex(1);
        cxLocalizer->setActive(true);
        GridLocalizer* localizer = cxLocalizer;
        ui::GridTexts::setProvider([localizer](const QString& key, const QString& fallback) {
            return localizer->text(key, fallback);
        });
    });
}

void TDataModule_Library::Database1AfterConnect(db::Database& database) {
    Q_UNUSED(database);
    // Runs after every connection of Database1; the query reaches it through the database name
    // "Data_Base".
    db::Query q;
    q.setDatabaseName(QStringLiteral("Data_Base"));
    // The role password travels as a bound value, never inside the text.
    q.sql().add(QStringLiteral("SET ROLE ZELTA_USER IDENTIFIED BY :senha"));
    q.paramByName(QStringLiteral("senha"))
        .setAsString(Settings::value(QString::fromLatin1(setting::RolePassword)));
    q.execSQL();
    q.sql().clear();
    q.sql().add(QStringLiteral("BEGIN ZELTA.SET_NLS_PARAMETERS; END;"));
    q.execSQL();
    // The company code comes from the DEFAULT COMPANY parameter, falling back to 1 when it is not
    // a number; designedParams sets it to 1.
    double company = 1;
    if (!tryStrToFloat(Database1->paramValue(QStringLiteral("DEFAULT COMPANY")), company))
        company = 1;
    q.sql().clear();
    q.sql().add(QStringLiteral("BEGIN ZELTA.PKG_ZELTA.SET_EMPRESA(:empresa); END;"));
    q.paramByName(QStringLiteral("empresa")).setAsFloat(company);
    q.execSQL();
}

// Sets the session company just as Database1AfterConnect does, but with the given code.
void TDataModule_Library::SetEmpresa(double codigo_empresa) {
    db::Query q;
    q.setDatabaseName(QStringLiteral("Data_Base"));
    q.sql().add(QStringLiteral("BEGIN ZELTA.PKG_ZELTA.SET_EMPRESA(:empresa); END;"));
    q.paramByName(QStringLiteral("empresa")).setAsFloat(codigo_empresa);
    q.execSQL();
}

} // namespace zelta
