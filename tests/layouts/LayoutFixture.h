#pragma once

#include "errors/U_Erro.h"
#include "layouts/U_LayoutArquivoExpedicaoRecepcao.h"
#include "layouts/U_LayoutArquivoExpedicaoRecepcaoDetalhe.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/ui/Application.h"
#include "platform/ui/DBControls.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/GridTableView.h"
#include "platform/ui/RadioGroup.h"
#include "platform/ui/SpeedButton.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/TestDatabase.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>

// Readable texts in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
#include <memory>
#include <vector>

namespace zelta::test {

// A small catalogue whose order by description is known, layouts written
// straight into the tables, and the list screen shown over them.
class LayoutFixture : public ::testing::Test {
protected:
    using Detalhe = TF_LayoutArquivoExpedicaoRecepcaoDetalhe;

    void SetUp() override {
        ui::Dialogs::setService(&dialogs);
        app = std::make_unique<ui::Application>();
        tdb = std::make_unique<TestDatabase>(false);
        // In description order: Brancos, CNPJ do cliente, Data de emissão,
        // Nome do cliente, Zeros.
        catalogo("BRANCOS", "Brancos", "XXXX", "S");
        catalogo("ZEROS", "Zeros", "0000", "S");
        catalogo("CNPJ", "CNPJ do cliente", "00000000000000", "N");
        catalogo("NOME", "Nome do cliente", "XXXXXXXXXX", "S");
        catalogo("DATA", "Data de emissão", "DD/MM/YYYY", "N");
    }
    void TearDown() override {
        if (list) ui::Form::destroyForm(list);
        list = nullptr;
        tdb.reset();
        app.reset();
        ui::Dialogs::setService(nullptr);
    }

    void catalogo(const char* campo, const char* descricao, const char* mascara,
                  const char* permite) {
        tdb->exec("INSERT INTO ZELTA_VEN.EXP_EXPEDICAO_CAMPOS (CAMPO, DESCRICAO, FORMATO_PADRAO, "
                  "PERMITE_EDICAO) VALUES (:c, :d, :m, :p)",
                  {{"c", db::ParamType::String, QString::fromUtf8(campo)},
                   {"d", db::ParamType::String, QString::fromUtf8(descricao)},
                   {"m", db::ParamType::String, QString::fromUtf8(mascara)},
                   {"p", db::ParamType::String, QString::fromUtf8(permite)}});
    }
    // A layout row as the server would hold it; returns its identifier.
    int layout(const QString& descricao, const QString& formato = "P", int ativo = 1,
               int usoInterno = 0, int expedicao = 1, int recepcao = 0) {
        const int id = ++m_ids + 100;
        tdb->exec("INSERT INTO ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC (ID_LAYOUT_ARQUIVO_EXP_REC, "
                  "DESCRICAO, EXPEDICAO, RECEPCAO, FORMATO, ATIVO, USO_INTERNO) VALUES (:i, :d, "
                  ":e, :r, :f, :a, :u)",
                  {{"i", db::ParamType::Float, id},
                   {"d", db::ParamType::String, descricao},
                   {"e", db::ParamType::Float, expedicao},
                   {"r", db::ParamType::Float, recepcao},
                   {"f", db::ParamType::String, formato},
                   {"a", db::ParamType::Float, ativo},
                   {"u", db::ParamType::Float, usoInterno}});
        return id;
    }
    void campo(int idLayout, const QString& codigo, const QString& formato, int ordem) {
        tdb->exec("INSERT INTO ZELTA_VEN.LAYOUT_EXP_REC_CAMPOS (ID_LAYOUT_EXP_REC_CAMPOS, "
                  "ID_LAYOUT_ARQUIVO_EXP_REC, CAMPO, FORMATO, ORDEM) VALUES (:i, :l, :c, :f, :o)",
                  {{"i", db::ParamType::Float, ++m_campos + 1000},
                   {"l", db::ParamType::Float, idLayout},
                   {"c", db::ParamType::String, codigo},
                   {"f", db::ParamType::String, formato},
                   {"o", db::ParamType::Integer, ordem}});
    }
    void setPermissions(int noInsert, int noUpdate, int noDelete) {
        tdb->exec("BEGIN ZELTA.PKG_ZELTA.SET_PERMISSOES(:i, :u, :d); END;",
                  {{"i", db::ParamType::Integer, noInsert},
                   {"u", db::ParamType::Integer, noUpdate},
                   {"d", db::ParamType::Integer, noDelete}});
    }
    int scalarInt(const QString& sql) { return tdb->scalar(sql).toInt(); }
    QString scalarText(const QString& sql) { return tdb->scalar(sql).toString(); }

    // The stored fields of a layout in position order: "CAMPO:ORDEM:FORMATO".
    std::vector<QString> campos(int idLayout) {
        db::Query q;
        q.sql().add(
            "SELECT CAMPO, ORDEM, FORMATO FROM ZELTA_VEN.LAYOUT_EXP_REC_CAMPOS "
            "WHERE ID_LAYOUT_ARQUIVO_EXP_REC = :l ORDER BY ORDEM, ID_LAYOUT_EXP_REC_CAMPOS");
        q.paramByName("l").setAsFloat(idLayout);
        q.open();
        std::vector<QString> out;
        for (; !q.eof(); q.next())
            out.push_back(q.fields(0).asString() + ":" + q.fields(1).asString() + ":" +
                          q.fields(2).asString());
        return out;
    }

    void abreLista() {
        list = ui::Form::create<TF_LayoutArquivoExpedicaoRecepcao>(nullptr);
        list->show();
        QApplication::processEvents();
        editor = F_LayoutArquivoExpedicaoRecepcaoDetalhe;
        ASSERT_NE(editor, nullptr);
    }
    // Moves the list to the layout with that identifier.
    void vaiPara(int id) {
        db::Query& q = *list->MainTable;
        for (q.first(); !q.eof(); q.next())
            if (q.fieldByName("ID_LAYOUT_ARQUIVO_EXP_REC").asInteger() == id) return;
        FAIL() << "layout " << id << " not listed";
    }
    // Runs `action` inside the editor once the button opens it; whatever the
    // action leaves open is closed without saving, so a failing check never
    // hangs the test.
    void noEditor(ui::SpeedButton* button, std::function<void()> action) {
        bool ran = false;
        whenModal(
            [&](QWidget*) {
                ran = true;
                editor->activateWindow();
                QApplication::setActiveWindow(editor);
                action();
                if (editor->isVisible()) {
                    dialogs.answer(ui::mrNo);
                    editor->closeForm();
                }
            },
            "F_LayoutArquivoExpedicaoRecepcaoDetalhe");
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_TRUE(ran) << "the editor did not open";
    }
    // Types a mask into a row's "Formato" cell as a user does: a click on
    // the cell, the editor, the text, Enter. False when no editor opened.
    bool digitaFormato(int row, const QString& text) {
        QAbstractItemView* site = editor->cxGridDBTableViewSelecionado->site();
        const QModelIndex cell = site->model()->index(row, 1);
        const QPoint at = site->visualRect(cell).center();
        QTest::mouseClick(site->viewport(), Qt::LeftButton, {}, at);
        auto aberto = [&]() -> QLineEdit* {
            for (auto* e :
                 site->findChildren<QLineEdit*>("cxGridDBTableViewSelecionadoColumn2Editor"))
                if (e->isVisible()) return e;
            return nullptr;
        };
        if (!aberto()) site->edit(cell);
        QLineEdit* ed = aberto();
        if (!ed) return false;
        ed->selectAll();
        QTest::keyClicks(ed, text);
        QTest::keyClick(ed, Qt::Key_Return);
        QApplication::processEvents();
        return true;
    }
    // Runs an action that raises one error, with errors going to the error
    // form as they do once the host has synchronised: what the form shows is
    // the server's translation, returned here (the form is closed with OK).
    QString erroTraduzido(const std::function<void()>& acao) {
        TF_Erro* erro = ui::Form::create<TF_Erro>(nullptr);
        app->setOnException([erro](QObject* s, const Exception& e) { erro->Translate(s, e); });
        QString mostrado;
        whenModal(
            [&](QWidget*) {
                mostrado = erro->Memo1->toPlainText();
                erro->setModalResult(ui::mrOk);
            },
            "F_Erro");
        acao();
        app->setOnException(nullptr);
        ui::Form::destroyForm(erro);
        return mostrado;
    }
    std::vector<QString> textos(ui::MessageKind kind) const {
        std::vector<QString> out;
        for (const auto& b : dialogs.boxes)
            if (b.kind == kind) out.push_back(b.text);
        return out;
    }
    // The rows of a grid, as shown, for one column.
    static std::vector<QString> coluna(ui::GridTableView* v, int column) {
        std::vector<QString> out;
        QAbstractItemModel* m = v->site()->model();
        for (int r = 0; r < m->rowCount(); ++r)
            out.push_back(m->data(m->index(r, column), Qt::DisplayRole).toString());
        return out;
    }
    static void seleciona(ui::GridTableView* v, std::initializer_list<int> rows) {
        QItemSelectionModel* s = v->site()->selectionModel();
        s->clearSelection();
        for (int r : rows)
            s->select(v->site()->model()->index(r, 0),
                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    ui::ScriptedDialogs dialogs;
    std::unique_ptr<ui::Application> app;
    std::unique_ptr<TestDatabase> tdb;
    TF_LayoutArquivoExpedicaoRecepcao* list = nullptr;
    Detalhe* editor = nullptr;

private:
    int m_ids = 0;
    int m_campos = 0;
};

} // namespace zelta::test
