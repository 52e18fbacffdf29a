#include "framework/C_FiltroGlobal2.h"

#include "framework/C_Global_Form5.h"

#include <QVBoxLayout>

namespace zelta {

void setupCriteriaTable(db::Query& query, db::UpdateSql& update) {
    query.setDatabaseName(QStringLiteral("Data_base"));
    query.sql().clear();
    query.sql().add(QStringLiteral("select '  ' CONECTOR,"));
    query.sql().add(QStringLiteral("       '%1' CAMPO,").arg(QString(30, QLatin1Char(' '))));
    query.sql().add(QStringLiteral("       '%1' OPERADOR,").arg(QString(15, QLatin1Char(' '))));
    query.sql().add(QStringLiteral("       '%1' VALOR1,").arg(QString(40, QLatin1Char(' '))));
    query.sql().add(QStringLiteral("       '%1' VALOR2").arg(QString(40, QLatin1Char(' '))));
    query.sql().add(QStringLiteral("from dual"));
    query.sql().add(QStringLiteral("where 1 = 0"));
    update.modifySql() = QStringList{QStringLiteral("/* inserido para permitir alterar */")};
    update.insertSql() = QStringList{QStringLiteral("/* inserido para permitir inserir */")};
    update.deleteSql() = QStringList{QStringLiteral("/* inserido para permitir excluir */")};
    query.setCachedUpdates(true);
    query.setUpdateObject(&update);
}

TF_FiltroGlobal2::TF_FiltroGlobal2(QWidget* owner) : ui::Form(owner) {
    setObjectName(QStringLiteral("F_FiltroGlobal2"));
    setCaption(QStringLiteral("Filtro"));
    setFont(formFont());
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(602, 309);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const ToolbarStrip strip = buildToolbarStrip(this);
    Panel_ToolBar = strip.panel;
    Panel_TopToolBar = strip.top;
    ToolBar1 = strip.bar;
    Bevel_Panel = strip.bevel;
    ToolBar1->setButtonHeight(25);
    ToolBar1->setButtonWidth(67);
    B_OK = new ui::SpeedButton(ToolBar1, QStringLiteral("B_OK"));
    B_OK->setCaption(QStringLiteral("&OK"));
    B_OK->setGlyph(QStringLiteral("ok"));
    B_OK->setFixedSize(76, 25);
    B_Cancela = new ui::SpeedButton(ToolBar1, QStringLiteral("B_Cancela"));
    B_Cancela->setCaption(QStringLiteral("&Cancela"));
    B_Cancela->setGlyph(QStringLiteral("cancela"));
    B_Cancela->setFixedSize(76, 25);
    ToolBar1->addControl(B_OK);
    ToolBar1->addControl(B_Cancela);
    layout->addWidget(Panel_ToolBar);
    layout->addStretch();

    Q_Criterio = new db::Query(this);
    Q_Criterio->setObjectName(QStringLiteral("Q_Criterio"));
    Upd_Criterio = new db::UpdateSql(this);
    Upd_Criterio->setObjectName(QStringLiteral("Upd_Criterio"));
    setupCriteriaTable(*Q_Criterio, *Upd_Criterio);
    DS_Criterio = new db::DataSource(this);
    DS_Criterio->setObjectName(QStringLiteral("DS_Criterio"));
    DS_Criterio->setDataSet(Q_Criterio);
    QryTeste = new db::Query(this);
    QryTeste->setObjectName(QStringLiteral("QryTeste"));
    QryTeste->setDatabaseName(QStringLiteral("Data_Base"));

    B_OK->OnClick = [this](QObject* s) { B_OK1Click(s); };
    B_Cancela->OnClick = [this](QObject* s) { B_Cancela1Click(s); };
}

void TF_FiltroGlobal2::Filtro(db::Query& MTable) {
    m_mainTable = &MTable;
    OK = false;
    if (!Q_Criterio->active()) Q_Criterio->open();
    showModal();
    m_mainTable = nullptr;
}

void TF_FiltroGlobal2::B_OK1Click(QObject*) {
    if (Q_Criterio->active()) Q_Criterio->checkBrowseMode();
    OK = true;
    setModalResult(ui::mrOk);
}

void TF_FiltroGlobal2::B_Cancela1Click(QObject*) {
    OK = false;
    setModalResult(ui::mrCancel);
}

} // namespace zelta
