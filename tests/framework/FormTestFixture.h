/*
 * Provides a gtest fixture and two small test screens over the ZELTA_VEN.T_FORM table. SetUp
 * installs the scripted dialog service, then creates the application and the test database, then
 * creates the table; TearDown releases them in reverse order. TF_ListaTeste sets up its main
 * query, update statements and grid in its constructor, and counts shows and clicks of the new
 * button. TF_DetalheTeste binds an edit, a check box and a grid to a data source the caller passes
 * in. Helpers add rows, set permissions, count rows and pick the error boxes out of the recorded
 * dialogs.
 */
#pragma once

#include "framework/C_DetailGrid5.h"
#include "framework/C_EntryGrid5.h"
#include "platform/db/Database.h"
#include "platform/ui/Application.h"
#include "platform/ui/DBControls.h"
#include "platform/ui/Dialogs.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/TestDatabase.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace zelta::test {

// A small list screen over ZELTA_VEN.T_FORM, as a feature screen would
// build it on the browse form.
class TF_ListaTeste : public TF_EntryGrid5 {
public:
    explicit TF_ListaTeste(QWidget* owner) : TF_EntryGrid5(owner) {
        setObjectName(QStringLiteral("F_ListaTeste"));
        setCaption(QStringLiteral("Itens de teste"));
        // The column "A""B" is a quoted identifier whose name contains a double quote; the third
        // grid column binds it by its unquoted name A"B.
        MainTable->sql().add(
            QStringLiteral("SELECT ID, NOME, ATIVO, \"A\"\"B\" FROM ZELTA_VEN.T_FORM"));
        MainTable->sql().add(QStringLiteral("/* Clausula WHERE */"));
        MainTable->sql().add(QStringLiteral("/* Clausula ORDER BY */"));
        MainTable->sql().add(QStringLiteral("ORDER BY ID"));
        UPD_MainTable->insertSql() << QStringLiteral(
            "INSERT INTO ZELTA_VEN.T_FORM (ID, NOME, ATIVO) VALUES (:ID, :NOME, :ATIVO)");
        UPD_MainTable->modifySql() << QStringLiteral(
            "UPDATE ZELTA_VEN.T_FORM SET NOME = :NOME, ATIVO = :ATIVO WHERE ID = :OLD_ID");
        UPD_MainTable->deleteSql() << QStringLiteral("DELETE ZELTA_VEN.T_FORM WHERE ID = :OLD_ID");
        Grid = new ui::DBGrid(this);
        Grid->setObjectName(QStringLiteral("DBGrid1"));
        Grid->addColumn(QStringLiteral("ID"), QStringLiteral("Código"), 60);
        Grid->addColumn(QStringLiteral("NOME"), QStringLiteral("Nome"), 200);
        Grid->addColumn(QStringLiteral("A\"B"), QStringLiteral("Aspas"), 80);
        Grid->setDataSource(DS_MainTable);
        // Title clicks on the grid go to the base class's CliqueTitulo.
        Grid->OnTitleClick = [this](ui::DBGridColumn& c) { CliqueTitulo(c); };
        clientLayout()->addWidget(Grid);
        // The extension rule: this screen's FormShow runs the base one first.
        OnShow = [this](QObject* s) { FormShow(s); };
        // In this screen a click on B_Novo only increments novos.
        B_Novo->OnClick = [this](QObject*) { ++novos; };
    }
    // Runs the base FormShow first, so botoesNoShow records B_Altera's state as the base show left
    // it; shows counts the calls.
    void FormShow(QObject* sender) {
        TF_EntryGrid5::FormShow(sender);
        botoesNoShow = B_Altera->isEnabled();
        ++shows;
    }
    int shows = 0;
    int novos = 0;
    bool botoesNoShow = false;
};

// A record screen editing the list's current row.
class TF_DetalheTeste : public TF_DetailGrid5 {
public:
    // The screen does not create source; the edit, the check box and the grid all read and write
    // through it.
    TF_DetalheTeste(QWidget* owner, db::DataSource* source) : TF_DetailGrid5(owner) {
        setObjectName(QStringLiteral("F_DetalheTeste"));
        DBEDT_NOME = new ui::DBEdit(this, QStringLiteral("DBEDT_NOME"));
        DBEDT_NOME->setDataSource(source);
        DBEDT_NOME->setDataField(QStringLiteral("NOME"));
        DBCHK_ATIVO = new ui::DBCheckBox(this, QStringLiteral("DBCHK_ATIVO"));
        DBCHK_ATIVO->setDataSource(source);
        DBCHK_ATIVO->setDataField(QStringLiteral("ATIVO"));
        // ATIVO holds 'S' or 'N'. addRows stores 'S', so every added row shows as checked.
        DBCHK_ATIVO->setValueChecked(QStringLiteral("S"));
        DBCHK_ATIVO->setValueUnchecked(QStringLiteral("N"));
        Memo1 = new ui::Memo(this, QStringLiteral("Memo1"));
        DBGrid1 = new ui::DBGrid(this);
        DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
        DBGrid1->setDataSource(source);
        clientLayout()->addWidget(DBEDT_NOME);
        clientLayout()->addWidget(DBCHK_ATIVO);
        clientLayout()->addWidget(Memo1);
        clientLayout()->addWidget(DBGrid1);
        DesignActiveControl = DBEDT_NOME;
    }
    ui::DBEdit* DBEDT_NOME;
    ui::DBCheckBox* DBCHK_ATIVO;
    ui::Memo* Memo1;
    ui::DBGrid* DBGrid1;
};

class FormFixture : public ::testing::Test {
protected:
    // The dialog service is set before the application and database exist, so any box they raise
    // is recorded rather than shown.
    void SetUp() override {
        ui::Dialogs::setService(&dialogs);
        app = std::make_unique<ui::Application>();
        tdb = std::make_unique<TestDatabase>(false);
        tdb->exec(
            "CREATE TABLE ZELTA_VEN.T_FORM (ID NUMBER PRIMARY KEY, NOME VARCHAR2(40) NOT NULL, "
            "ATIVO CHAR(1), \"A\"\"B\" VARCHAR2(10))");
    }
    // Reverses SetUp: database first, then application, and the dialog service is cleared last.
    void TearDown() override {
        tdb.reset();
        app.reset();
        ui::Dialogs::setService(nullptr);
    }
    // Rows get ids 1..n and the name "item " plus char('z' - i): i=1 gives "item y" and i=2 gives
    // "item x", so names sort opposite to ids. The "A""B" column gets i % 2, alternating "1","0".
    void addRows(int n) {
        for (int i = 1; i <= n; ++i)
            tdb->exec(
                "INSERT INTO ZELTA_VEN.T_FORM (ID, NOME, ATIVO, \"A\"\"B\") VALUES (:id, :nome, "
                "'S', :ab)",
                {{"id", db::ParamType::Float, i},
                 {"nome", db::ParamType::String, QStringLiteral("item %1").arg(char('z' - i))},
                 {"ab", db::ParamType::String, QString::number(i % 2)}});
    }
    // Sends all three flags in one anonymous PL/SQL block, bound as integers.
    void setPermissions(int noInsert, int noUpdate, int noDelete) {
        tdb->exec("BEGIN ZELTA.PKG_ZELTA.SET_PERMISSOES(:i, :u, :d); END;",
                  {{"i", db::ParamType::Integer, noInsert},
                   {"u", db::ParamType::Integer, noUpdate},
                   {"d", db::ParamType::Integer, noDelete}});
    }
    int count() { return tdb->scalar("SELECT COUNT(*) FROM ZELTA_VEN.T_FORM").toInt(); }
    // Keeps only the Error boxes, in the order they were recorded.
    std::vector<QString> errors() const {
        std::vector<QString> e;
        for (const auto& b : dialogs.boxes)
            if (b.kind == ui::MessageKind::Error) e.push_back(b.text);
        return e;
    }
    // Processing events after activation lets the activation and focus events arrive before any
    // key or mouse event is sent.
    static void activate(QWidget* w) {
        w->activateWindow();
        QApplication::setActiveWindow(w);
        QApplication::processEvents();
    }

    // Declared before app and tdb, so on destruction it outlives both.
    ui::ScriptedDialogs dialogs;
    std::unique_ptr<ui::Application> app;
    std::unique_ptr<TestDatabase> tdb;
};

} // namespace zelta::test
