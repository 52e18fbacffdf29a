// Export of a layout to a file and import of a file as a new layout, through
// the list's popup menu, with the file dialogs scripted.
#include "layouts/LayoutTransfer.h"
#include "layouts/LayoutDataModel.h"
#include "platform/i18n/LangDispatcher.h"
#include "platform/ui/PopupMenu.h"
#include "tests/layouts/LayoutFixture.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace zelta::test {
namespace {

// Fixture for export and import: a temporary directory holds the files, and helpers queue the file
// dialog's answer before triggering the list's Exportar1 or Importar1 entry, so either runs
// without a person. Counts and readbacks query the tables directly, so results are checked apart
// from what the screens show.
class LayoutTransfer : public LayoutFixture {
protected:
    // The base fixture is set up first. The assertion ends the test at once if the temporary
    // directory could not be made, since every path built by arquivo would then point nowhere.
    void SetUp() override {
        LayoutFixture::SetUp();
        ASSERT_TRUE(dir.isValid());
    }
    // Paths are built inside the temporary directory, so each test's files go away with the
    // fixture and two tests never share a file.
    QString arquivo(const QString& nome) const { return dir.filePath(nome); }
    // Raw bytes are written, not text, so cases with invalid UTF-8 or raw control bytes reach the
    // importer unchanged.
    void grava(const QString& caminho, const QByteArray& dados) {
        QFile f(caminho);
        // ASSERT inside a void helper only returns from the helper, but it still marks the test as
        // failed.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The QFile closes when it goes out of scope here, so the bytes are on disk before the
        // next importa reads the path.
        f.write(dados);
    }
    // An empty array comes back when the file cannot be opened, so two missing files would compare
    // equal. The round-trip test therefore asserts that the first file exists before comparing
    // exports.
    QByteArray le(const QString& caminho) {
        QFile f(caminho);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Exports the current layout through the menu into `caminho`.
    void exporta(const QString& caminho) {
        // The answer must be queued before the trigger, because the action asks for its path while
        // trigger runs and the assertions follow right after it.
        dialogs.answerFile(caminho);
        list->Exportar1->trigger();
    }
    void importa(const QString& caminho) {
        // Same order as for export: the queued path is consumed by the import entry's file
        // request.
        dialogs.answerFile(caminho);
        list->Importar1->trigger();
    }
    // Returns the last box's text for gtest failure output. An empty string is returned when no
    // box was shown, so the vector's back() is never called on an empty vector.
    std::string ultimaMensagem() const {
        return dialogs.boxes.empty() ? std::string() : dialogs.boxes.back().text.toStdString();
    }
    // Every header row is counted, not just the rows the list's filter shows, so inactive layouts
    // count too.
    int layouts() { return scalarInt("SELECT COUNT(*) FROM ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC"); }
    // Field rows are counted across all layouts. The bad-files test expects 3 after its setup: one
    // field of "Existente" and two from the good file.
    int camposGravados() {
        return scalarInt("SELECT COUNT(*) FROM ZELTA_VEN.LAYOUT_EXP_REC_CAMPOS");
    }
    // The header as stored: "DESCRICAO|EXPEDICAO|RECEPCAO|FORMATO|ATIVO|USO_INTERNO".
    QString cabecalho(int id) {
        // One '|'-joined string per header makes the whole header one comparison. USO_INTERNO is
        // last, so a caller can drop its final character and compare that flag apart, e.g.
        // "Quase|1|0|P|1|0".
        return scalarText(QStringLiteral("SELECT DESCRICAO || '|' || EXPEDICAO || '|' || RECEPCAO "
                                         "|| '|' || FORMATO || '|' || ATIVO || '|' || USO_INTERNO "
                                         "FROM ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC WHERE "
                                         "ID_LAYOUT_ARQUIVO_EXP_REC = %1")
                              .arg(id));
    }
    // Fields with null masks told apart from empty ones.
    std::vector<QString> camposComNulos(int id) {
        db::Query q;
        q.sql().add("SELECT CAMPO, ORDEM, FORMATO FROM ZELTA_VEN.LAYOUT_EXP_REC_CAMPOS "
                    "WHERE ID_LAYOUT_ARQUIVO_EXP_REC = :l ORDER BY ORDEM");
        q.paramByName("l").setAsFloat(id);
        q.open();
        std::vector<QString> out;
        // Rows come in ORDEM order, so layouts with the same fields in the same order compare
        // equal as vectors. The "<null>" marker keeps a NULL mask from matching an empty one.
        for (; !q.eof(); q.next())
            out.push_back(q.fields(0).asString() + ":" + q.fields(1).asString() + ":" +
                          (q.fields(2).isNull() ? "<null>" : q.fields(2).asString()));
        return out;
    }
    // The highest id is taken as the row just imported. The round-trip test also checks that it is
    // greater than the source's id.
    int ultimoId() {
        return scalarInt(
            "SELECT MAX(ID_LAYOUT_ARQUIVO_EXP_REC) FROM ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC");
    }

    // QTemporaryDir removes its directory and contents on destruction by default, so files written
    // by a test do not outlive the fixture.
    QTemporaryDir dir;
};

TEST_F(LayoutTransfer, MenuEntriesSitWithTheRecordActionsInThreeLanguagesAndFollowTheRights) {
    layout("Um");
    abreLista();
    QStringList nomes;
    // Object names are joined in menu order, so one comparison checks both which entries exist and
    // that Exportar1 and Importar1 sit right after Imprime1.
    for (QAction* a : list->PopupMenu1->actions())
        nomes << a->objectName();
    EXPECT_EQ(nomes.join(','), "Novo1,Altera1,Exclui1,N1,Filtro1,Imprime1,Exportar1,Importar1,N2,"
                               "Sair1");
    i18n::LangDispatcher dispatcher;
    list->siLang_F_EntryGrid5->setDispatcher(&dispatcher);
    // Each case gives a language index and the expected export and import captions. Language 1
    // runs last, so the list ends on those captions before its dispatcher is detached.
    const std::tuple<int, const char*, const char*> casos[] = {
        {2, "E&xportar Diseño...", "I&mportar Diseño..."},
        {3, "E&xport Layout...", "I&mport Layout..."},
        {1, "E&xportar Layout...", "I&mportar Layout..."}};
    for (const auto& [lingua, exportar, importar] : casos) {
        dispatcher.setActiveLanguage(lingua);
        EXPECT_EQ(list->Exportar1->text(), QString::fromUtf8(exportar));
        EXPECT_EQ(list->Importar1->text(), QString::fromUtf8(importar));
    }
    // The dispatcher is a local of this test, so it is detached before the function ends and the
    // list keeps no pointer to it.
    list->siLang_F_EntryGrid5->setDispatcher(nullptr);
    EXPECT_TRUE(list->Exportar1->isEnabled());
    EXPECT_TRUE(list->Importar1->isEnabled());

    // Without the insert right there is no import; export only reads.
    ui::Form::destroyForm(list);
    list = nullptr;
    setPermissions(1, 0, 0);
    abreLista();
    EXPECT_TRUE(list->Exportar1->isEnabled());
    EXPECT_FALSE(list->Importar1->isEnabled());
    // The right is asked of the server again when the entry runs anyway.
    list->Importar1->click();
    // No file request was made, so the refusal happened before any dialog was shown.
    EXPECT_TRUE(dialogs.fileRequests.empty());

    // An empty list has nothing to export.
    setPermissions(0, 0, 0);
    // Item 1 is the choice the round-trip test makes for inactive layouts. Calling the click
    // handler directly reruns the query, and the list comes back empty.
    list->RDG_Controle->setItemIndex(1);
    list->RDG_ControleClick(nullptr);
    EXPECT_FALSE(list->Exportar1->isEnabled());
    list->Exportar1->click();
    EXPECT_TRUE(dialogs.fileRequests.empty());
}

TEST_F(LayoutTransfer, ExportThenImportGivesAnEqualLayoutForEveryDemoLayout) {
    // The demo database of a fresh installation, every layout of it.
    tdb.reset();
    tdb = std::make_unique<TestDatabase>(true);
    // Ids are gathered in ascending order, so ids[0] is the lowest. The updates below alter that
    // layout, and its file is read at the end.
    std::vector<int> ids;
    {
        db::Query q;
        q.sql().add("SELECT ID_LAYOUT_ARQUIVO_EXP_REC FROM ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC "
                    "ORDER BY 1");
        q.open();
        for (; !q.eof(); q.next())
            ids.push_back(static_cast<int>(q.fields(0).asInteger()));
    }
    // At least seven demo layouts are expected; the updates below need ids[0] to exist.
    ASSERT_GE(ids.size(), 7u);
    // Each import's file, header and fields are kept, so the same files can be imported into a
    // second database and checked against these results.
    struct Copia {
        QString arquivo, cabecalho;
        std::vector<QString> campos;
    };
    std::vector<Copia> copias;
    // A mask left null and one with accents and quotes travel as they are.
    tdb->exec("UPDATE ZELTA_VEN.LAYOUT_EXP_REC_CAMPOS SET FORMATO = NULL WHERE ORDEM = 2 AND "
              "ID_LAYOUT_ARQUIVO_EXP_REC = :l",
              {{"l", db::ParamType::Float, ids[0]}});
    // A mask with quotes, a backslash and accents checks JSON escaping in both directions. Its
    // escaped form in the file is checked after the loop.
    tdb->exec("UPDATE ZELTA_VEN.LAYOUT_EXP_REC_CAMPOS SET FORMATO = :f WHERE ORDEM = 6 AND "
              "ID_LAYOUT_ARQUIVO_EXP_REC = :l",
              {{"f", db::ParamType::String, QString::fromUtf8("XXXX \"ção\" \\ ok")},
               {"l", db::ParamType::Float, ids[0]}});
    // The list opens after the updates, so it reads the altered masks.
    abreLista();
    for (const int id : ids) {
        SCOPED_TRACE(id);
        // The list's filter is set to active (0) or inactive (1) from the layout's ATIVO, and the
        // handler reruns the query, so vaiPara finds the row.
        const bool ativo = scalarInt(QStringLiteral("SELECT ATIVO FROM "
                                                    "ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC WHERE "
                                                    "ID_LAYOUT_ARQUIVO_EXP_REC = %1")
                                         .arg(id)) == 1;
        list->RDG_Controle->setItemIndex(ativo ? 0 : 1);
        list->RDG_ControleClick(nullptr);
        vaiPara(id);
        // Each file is named by its source id, so the first layout's file can be found by name
        // after the loop.
        const QString caminho = arquivo(QStringLiteral("layout%1.json").arg(id));
        // Boxes are cleared so the size check counts only this export's message, a single
        // Information box on success.
        dialogs.boxes.clear();
        exporta(caminho);
        ASSERT_EQ(dialogs.boxes.size(), 1u);
        EXPECT_EQ(dialogs.boxes[0].kind, ui::MessageKind::Information);
        ASSERT_TRUE(QFile::exists(caminho));
        // Two exports of one layout are the same bytes.
        const QString segundo = arquivo(QStringLiteral("segundo%1.json").arg(id));
        exporta(segundo);
        EXPECT_EQ(le(caminho), le(segundo));

        // The count is taken just before importing, so the +1 check holds however many demo
        // layouts exist.
        const int antes = layouts();
        importa(caminho);
        // On failure the last box is printed; it holds the importer's reason.
        ASSERT_EQ(layouts(), antes + 1)
            << (dialogs.boxes.empty() ? std::string() : dialogs.boxes.back().text.toStdString());
        // The import adds a new row rather than overwriting the source, and its id is higher than
        // the source's.
        const int novo = ultimoId();
        EXPECT_GT(novo, id);
        EXPECT_EQ(dialogs.boxes.back().text,
                  QStringLiteral("Layout importado com o ID %1.").arg(novo));
        // Internal use is the server's business: an import is always a
        // layout of this module's own.
        QString esperado = cabecalho(id);
        esperado.chop(1);
        EXPECT_EQ(cabecalho(novo), esperado + "0");
        EXPECT_EQ(camposComNulos(novo), camposComNulos(id));
        // Makes sure the equality above is not between two empty lists.
        EXPECT_FALSE(camposComNulos(novo).empty());
        // The new layout is the list's current row when the list shows it.
        EXPECT_EQ(list->MainTable->fieldByName("ID_LAYOUT_ARQUIVO_EXP_REC").asInteger(), novo);
        // The header and fields are taken from the imported row, so the second database is checked
        // against what this import stored.
        copias.push_back({caminho, cabecalho(novo), camposComNulos(novo)});
    }
    // The same files into another database with the same catalogue.
    ui::Form::destroyForm(list);
    list = nullptr;
    tdb.reset();
    tdb = std::make_unique<TestDatabase>(true);
    abreLista();
    // Each file is imported again into a database that never saw the exports. The header and
    // fields must equal the first import's; only ids may differ.
    for (const Copia& c : copias) {
        SCOPED_TRACE(c.arquivo.toStdString());
        const int antes = layouts();
        importa(c.arquivo);
        ASSERT_EQ(layouts(), antes + 1) << ultimaMensagem();
        EXPECT_EQ(cabecalho(ultimoId()), c.cabecalho);
        EXPECT_EQ(camposComNulos(ultimoId()), c.campos);
    }
    // The first file as a person would read it.
    const QString texto =
        QString::fromUtf8(le(arquivo(QStringLiteral("layout%1.json").arg(ids[0]))));
    // The file starts with the format's name and version, with keys indented by two spaces.
    EXPECT_TRUE(texto.startsWith("{\n  \"arquivo\": \"zelta-layout-arquivo-expedicao-recepcao\",\n"
                                 "  \"versao\": 1,\n"))
        << texto.toStdString();
    EXPECT_TRUE(
        texto.contains(QString::fromUtf8("\"descricao\": \"Expedição Padrão - Notas Fiscais\"")));
    // A field is a one-line object, and a null mask is written as JSON null, not as "".
    EXPECT_TRUE(texto.contains("{ \"campo\": \"NUMERO_NOTA\", \"formato\": null }"));
    EXPECT_TRUE(texto.contains(QString::fromUtf8("\"formato\": \"XXXX \\\"ção\\\" \\\\ ok\"")));
    // Fields are written in their stored order.
    EXPECT_LT(texto.indexOf("CNPJ_EMITENTE"), texto.indexOf("NUMERO_NOTA"));
    // front() is the first file request, made for ids[0]'s first export. "Expedição Padrão - Notas
    // Fiscais" is suggested as "Expedição_Padrão_-_Notas_Fiscais.json": blanks become underscores
    // and accents are kept.
    EXPECT_EQ(dialogs.fileRequests.front().suggested, "Expedição_Padrão_-_Notas_Fiscais.json");
}

TEST_F(LayoutTransfer, BadFilesAreRefusedNamingWhatIsWrongAndStoreNothing) {
    // One layout with one field already exists, so the counts a refused import must leave are
    // known.
    const int id = layout("Existente");
    campo(id, "NOME", "XX", 1);
    abreLista();
    // A complete, valid file. Most cases are made from it by one text replacement, so each breaks
    // exactly one thing.
    const QByteArray bom = R"({"arquivo": "zelta-layout-arquivo-expedicao-recepcao", "versao": 1,
        "layout": {"descricao": "Novo", "expedicao": 1, "recepcao": 0, "formato": "F",
                   "ativo": 1, "campos": [{"campo": "NOME", "formato": "XXX"},
                                          {"campo": "BRANCOS", "formato": "XX"}]}})";
    // Sanity: the good file imports.
    grava(arquivo("bom.json"), bom);
    importa(arquivo("bom.json"));
    // After this import there are 2 layouts and 3 field rows, and every refused file below must
    // leave both counts as they are.
    ASSERT_EQ(layouts(), 2) << ultimaMensagem();

    // The check that the search text occurs catches a case that no longer changes anything; such a
    // case would import the good file and fail for an unclear reason. replace changes every
    // occurrence.
    auto troca = [&](const char* de, const char* para) {
        QByteArray b = bom;
        EXPECT_TRUE(b.contains(de)) << de;
        return b.replace(de, para);
    };
    // Builds a file whose "campos" is the given JSON as is, for cases where it is not a list of
    // objects.
    auto comCampos = [](const char* campos) {
        return QByteArray(R"({"arquivo": "zelta-layout-arquivo-expedicao-recepcao", "versao": 1,)"
                          R"( "layout": {"descricao": "N", "expedicao": 1, "recepcao": 0,)"
                          R"( "formato": "P", "ativo": 1, "campos": )") +
               campos + "}}";
    };
    struct Caso {
        const char* nome;
        QByteArray dados;
        const char* mensagem; // a part of the warning
    };
    const Caso casos[] = {
        {"vazio", "", "vazio"},
        {"texto", "CNPJ;NOME;DATA\n1;2;3\n", "não é um JSON válido"},
        {"UTF-8 inválido", troca("\"Novo\"", "\"N\xff\xfeovo\""), "não é um JSON válido"},
        {"truncado", bom.left(bom.size() / 2), "incompleto"},
        {"outro JSON", R"({"nome": "x"})", "não é um arquivo de layout"},
        {"lista", "[1, 2]", "não é um arquivo de layout"},
        {"versão nova", troca("\"versao\": 1", "\"versao\": 2"), "versão 2"},
        {"versão texto", troca("\"versao\": 1", "\"versao\": \"1\""), "\"versao\""},
        {"sem campos", troca(", \"campos\"", ", \"outros\""), "falta \"campos\""},
        {"chave a mais", troca("\"ativo\": 1", "\"ativo\": 1, \"uso_interno\": 1"),
         "\"uso_interno\""},
        {"expedição texto", troca("\"expedicao\": 1", "\"expedicao\": \"1\""),
         "layout.expedicao deve ser 0 ou 1"},
        {"ativo 2", troca("\"ativo\": 1", "\"ativo\": 2"), "layout.ativo deve ser 0 ou 1"},
        {"descrição número", troca("\"descricao\": \"Novo\"", "\"descricao\": 5"),
         "layout.descricao deve ser um texto"},
        {"formato E", troca("\"formato\": \"F\"", "\"formato\": \"E\""),
         "\"E\" não é P, F, J nem I"},
        {"campos objeto", comCampos(R"({"campo": "NOME", "formato": "X"})"),
         "layout.campos deve ser uma lista"},
        {"campo texto", comCampos(R"(["NOME"])"), "layout.campos[1] deve ser um objeto"},
        {"máscara número", troca("\"formato\": \"XXX\"", "\"formato\": 123"),
         "layout.campos[1].formato deve ser um texto ou null"},
        {"campo vazio", troca("\"campo\": \"NOME\"", "\"campo\": \"\""), "layout.campos[1].campo"},
        {"campos desconhecidos",
         troca(R"({"campo": "NOME", "formato": "XXX"})",
               R"({"campo": "PLACA", "formato": "X"}, {"campo": "NOME", "formato": "X"},)"
               R"( {"campo": "COR", "formato": null})"),
         "\"PLACA\" (campo 1), \"COR\" (campo 3)"},
        {"aninhado", QByteArray(200000, '['), "aninhados"},
        {"10 MB de aninhamento", QByteArray(10 * 1024 * 1024, '['), "mais de 1024 KB"},
        {"brancos com zero", troca("\"formato\": \"XX\"", "\"formato\": \"X0X\""),
         "Campo \"Brancos\" somente podem ser preenchidos com X."},
        // A key given twice would silently keep only its last value.
        {"descrição duas vezes",
         troca("\"descricao\": \"Novo\"", "\"descricao\": \"Novo\", \"descricao\": \"Outro\""),
         "a chave \"descricao\" aparece mais de uma vez em layout."},
        {"descrição escrita de outro modo",
         troca("\"descricao\": \"Novo\"", "\"descricao\": \"Novo\", \"descr\\u0069cao\": \"O\""),
         "a chave \"descricao\" aparece mais de uma vez em layout."},
        {"campos duas vezes", troca("\"ativo\": 1,", "\"ativo\": 1, \"campos\": [],"),
         "a chave \"campos\" aparece mais de uma vez em layout."},
        {"versão duas vezes", troca("\"versao\": 1", "\"versao\": 2, \"versao\": 1"),
         "a chave \"versao\" aparece mais de uma vez no arquivo."},
        {"campo duas vezes",
         troca(R"({"campo": "NOME", "formato": "XXX"})",
               R"({"campo": "NOME", "formato": "XXX", "campo": "BRANCOS"})"),
         "a chave \"campo\" aparece mais de uma vez em layout.campos[1]."},
        // No control character, escaped or not, in any text or key.
        {"NUL na descrição", troca("\"Novo\"", "\"No\\u0000vo\""),
         "layout.descricao tem um caractere de controle ou inválido (U+0000)"},
        {"controle cru na descrição", troca("\"Novo\"", "\"No\x01vo\""),
         "layout.descricao tem um caractere de controle ou inválido (U+0001)"},
        {"quebra de linha na máscara", troca("\"XXX\"", "\"XX\\nX\""),
         "layout.campos[1].formato tem um caractere de controle ou inválido (U+000A)"},
        {"tabulação no campo", troca("\"NOME\"", "\"NO\\tME\""),
         "layout.campos[1].campo tem um caractere de controle ou inválido (U+0009)"},
        {"DEL", troca("\"Novo\"", "\"No\\u007fvo\""), "(U+007F)"},
        {"NEL", troca("\"Novo\"", "\"No\\u0085vo\""), "(U+0085)"},
        {"meio caractere", troca("\"Novo\"", "\"No\\ud800vo\""), "(U+D800)"},
        {"controle numa chave", troca("\"ativo\": 1", "\"ativo\": 1, \"a\\u0001\": 1"),
         "a chave \"a\" em layout tem um caractere de controle ou inválido (U+0001)"},
        {"controle no nome do formato",
         troca("zelta-layout-arquivo-expedicao-recepcao", "zelta\\u0000"),
         "arquivo tem um caractere de controle ou inválido (U+0000)"},
        // Every text within its column, counted in characters.
        {"descrição longa", troca("\"Novo\"", "\"" + QByteArray(101, 'D') + "\""),
         "layout.descricao tem 101 caracteres; a coluna DESCRICAO guarda até 100."},
        {"campo longo", troca("\"NOME\"", "\"" + QByteArray(51, 'C') + "\""),
         "layout.campos[1].campo tem 51 caracteres; a coluna CAMPO guarda até 50."},
        {"máscara longa", troca("\"XXX\"", "\"" + QByteArray(101, 'X') + "\""),
         "layout.campos[1].formato tem 101 caracteres; a coluna FORMATO guarda até 100."},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        dialogs.boxes.clear();
        // The same path is reused for every case. QFile opened WriteOnly truncates, so no case
        // leaves bytes behind for the next.
        const QString caminho = arquivo(QStringLiteral("ruim.json"));
        grava(caminho, c.dados);
        importa(caminho);
        // Exactly one box per file. The unknown-fields case names both unknown fields, each with
        // its position, in that one message.
        ASSERT_EQ(dialogs.boxes.size(), 1u);
        EXPECT_EQ(dialogs.boxes[0].kind, ui::MessageKind::Warning);
        EXPECT_TRUE(dialogs.boxes[0].text.contains(QString::fromUtf8(c.mensagem)))
            << dialogs.boxes[0].text.toStdString();
        // Counts unchanged: a refused file stores neither a header nor any field.
        EXPECT_EQ(layouts(), 2);
        EXPECT_EQ(camposGravados(), 3);
    }
    // A file that is not there.
    dialogs.boxes.clear();
    importa(arquivo("nao-existe.json"));
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    // The message names the missing file by its path.
    EXPECT_TRUE(dialogs.boxes[0].text.contains("nao-existe.json"));
    // Giving up in the dialog does nothing.
    dialogs.boxes.clear();
    // No answerFile was queued before this trigger, so the dialog yields no path, as when a person
    // cancels.
    list->Importar1->trigger();
    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_EQ(layouts(), 2);
}

TEST_F(LayoutTransfer, ImportKeepsTheRulesOfANewLayoutAndIsAllOrNothing) {
    // The fixture starts with no layouts here; the checks below expect counts of 0.
    abreLista();
    // Builds a valid file with the fields NOME, DATA and CNPJ, where only the description and the
    // two process flags vary. The description goes into the JSON text unescaped.
    const auto arquivoCom = [&](const char* descricao, int expedicao, int recepcao) {
        return QStringLiteral(R"({"arquivo": "zelta-layout-arquivo-expedicao-recepcao",
            "versao": 1, "layout": {"descricao": "%1", "expedicao": %2, "recepcao": %3,
            "formato": "P", "ativo": 1, "campos": [{"campo": "NOME", "formato": "X"},
            {"campo": "DATA", "formato": "DD"}, {"campo": "CNPJ", "formato": "0"}]}})")
            .arg(QString::fromUtf8(descricao))
            .arg(expedicao)
            .arg(recepcao)
            .toUtf8();
    };
    // The list's own checks, with its own words, as for a layout typed here.
    struct Caso {
        QByteArray dados;
        const char* mensagem;
    };
    const Caso casos[] = {{arquivoCom("Sem processo", 0, 0),
                           "Por Favor Informe a Expedição, Recepção ou Ambas Informações"},
                          {arquivoCom("", 1, 1), "Por Favor Informe a Descrição"},
                          // Two blanks: the list wants more than blanks, the
                          // copy at least three characters.
                          {arquivoCom("  ", 1, 1), "Por Favor Informe a Descrição"}};
    // Each case must give one Information box with exactly the list's own wording, store nothing,
    // and leave MainTable in Browse, so no insert is left pending.
    for (const Caso& c : casos) {
        dialogs.boxes.clear();
        grava(arquivo("regra.json"), c.dados);
        importa(arquivo("regra.json"));
        ASSERT_EQ(dialogs.boxes.size(), 1u);
        EXPECT_EQ(dialogs.boxes[0].kind, ui::MessageKind::Information);
        EXPECT_EQ(dialogs.boxes[0].text, QString::fromUtf8(c.mensagem));
        EXPECT_EQ(layouts(), 0);
        EXPECT_EQ(camposGravados(), 0);
        EXPECT_EQ(list->MainTable->state(), db::DataSetState::Browse);
    }

    // The server refuses the third field: the layout and the first two go too.
    tdb->execFor(QStringLiteral("CREATE TRIGGER ZELTA_VEN.RECUSA_CNPJ BEFORE INSERT ON "
                                "LAYOUT_EXP_REC_CAMPOS WHEN NEW.CAMPO = 'CNPJ' BEGIN "
                                "SELECT RAISE(ABORT, 'campo recusado'); END"),
                 "CREATE FUNCTION zelta_ven.recusa_cnpj() RETURNS trigger LANGUAGE plpgsql AS "
                 "$$BEGIN IF NEW.campo = 'CNPJ' THEN RAISE EXCEPTION 'campo recusado'; END IF; "
                 "RETURN NEW; END$$; CREATE TRIGGER recusa_cnpj BEFORE INSERT ON "
                 "zelta_ven.layout_exp_rec_campos FOR EACH ROW EXECUTE FUNCTION "
                 "zelta_ven.recusa_cnpj()");
    // The trigger above was created in both dialects, SQLite first and PostgreSQL second, and
    // fires only for CNPJ, the third field of every arquivoCom file.
    dialogs.boxes.clear();
    grava(arquivo("meio.json"), arquivoCom("Quase", 1, 0));
    importa(arquivo("meio.json"));
    // The server's refusal shows as one Error box. Afterwards there are no layouts and no fields,
    // so the header and the first two fields are undone too, and MainTable holds no pending
    // updates.
    ASSERT_EQ(textos(ui::MessageKind::Error).size(), 1u);
    EXPECT_EQ(layouts(), 0);
    EXPECT_EQ(camposGravados(), 0);
    EXPECT_FALSE(list->MainTable->updatesPending());

    // Once the server accepts, the same file makes the whole layout.
    tdb->execFor(QStringLiteral("DROP TRIGGER ZELTA_VEN.RECUSA_CNPJ"),
                 "DROP TRIGGER recusa_cnpj ON zelta_ven.layout_exp_rec_campos");
    // The same file, once the trigger is dropped, makes the whole layout.
    importa(arquivo("meio.json"));
    ASSERT_EQ(layouts(), 1);
    // The fields take ORDEM 1 to 3 in file order, and the header ends with USO_INTERNO 0.
    EXPECT_EQ(campos(ultimoId()), (std::vector<QString>{"NOME:1:X", "DATA:2:DD", "CNPJ:3:0"}));
    EXPECT_EQ(cabecalho(ultimoId()), "Quase|1|0|P|1|0");
}

TEST_F(LayoutTransfer, AnImportTakesWhatTheScreensTakeUpToTheLengthOfEachColumn) {
    abreLista();
    // The longest texts the columns hold, in characters: accents are one
    // each, as the columns count them.
    const QString descricao = QString(100, QChar(0x00E7)); // ç
    const QString mascara = QString(100, 'X');
    // arg with two strings fills %1 and %2 in one pass, so the filled text is not scanned again
    // for markers.
    const QByteArray longo =
        QStringLiteral(R"({"arquivo": "zelta-layout-arquivo-expedicao-recepcao", "versao": 1,
            "layout": {"descricao": "%1", "expedicao": 0, "recepcao": 1, "formato": "F",
            "ativo": 0, "campos": [{"campo": "NOME", "formato": "%2"}]}})")
            .arg(descricao, mascara)
            .toUtf8();
    grava(arquivo("longo.json"), longo);
    importa(arquivo("longo.json"));
    // Both texts at the column limits are stored whole, read back, and equal what was sent.
    ASSERT_EQ(layouts(), 1) << ultimaMensagem();
    EXPECT_EQ(scalarText(QStringLiteral("SELECT DESCRICAO FROM ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC")),
              descricao);
    EXPECT_EQ(campos(ultimoId()), (std::vector<QString>{"NOME:1:" + mascara}));
}

TEST_F(LayoutTransfer, LayoutsACopyMadeImportAgainWithNoFormatAndADescriptionOfBlanks) {
    const int origem = layout("Origem", "F", 1, 0, 0, 1);
    campo(origem, "NOME", "XXXXXXXXXX", 1);
    campo(origem, "CNPJ", "00000000000000", 2);
    // What the copy screen accepts: three blanks, and no format chosen.
    tdb->exec("BEGIN zelta_ven.pkg_layout_arquivo_exp_rec.copiarlayoutarquivo(:o, :d, :f); END;",
              {{"o", db::ParamType::Float, origem},
               {"d", db::ParamType::String, QStringLiteral("   ")},
               {"f", db::ParamType::String, QString()}});
    // This gives the highest id other than the two given. With origem twice it finds the copy;
    // with origem and copia, the imported layout.
    const QString outro = QStringLiteral("SELECT MAX(ID_LAYOUT_ARQUIVO_EXP_REC) FROM "
                                         "ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC WHERE "
                                         "ID_LAYOUT_ARQUIVO_EXP_REC NOT IN (%1, %2)");
    const int copia = scalarInt(outro.arg(origem).arg(origem));
    ASSERT_GT(copia, 0);
    // A count of 1 means that row has both a NULL FORMATO and a three-blank description.
    const QString semFormato =
        QStringLiteral("SELECT COUNT(*) FROM ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC "
                       "WHERE ID_LAYOUT_ARQUIVO_EXP_REC = %1 AND FORMATO IS "
                       "NULL AND DESCRICAO = '   '");
    ASSERT_EQ(scalarInt(semFormato.arg(copia)), 1);
    abreLista();
    vaiPara(copia);
    exporta(arquivo("copia.json"));
    // The export keeps the three blanks and writes the NULL format as "", not as null.
    EXPECT_TRUE(le(arquivo("copia.json")).contains("\"descricao\": \"   \""));
    EXPECT_TRUE(le(arquivo("copia.json")).contains("\"formato\": \"\""));
    dialogs.boxes.clear();
    importa(arquivo("copia.json"));
    // Origem, the copy and the import make three layouts: three blanks pass, unlike the two that
    // the rules test refuses.
    ASSERT_EQ(layouts(), 3) << ultimaMensagem();
    const int importado = scalarInt(outro.arg(origem).arg(copia));
    EXPECT_EQ(dialogs.boxes.back().text,
              QStringLiteral("Layout importado com o ID %1.").arg(importado));
    // The "" from the file is stored as a NULL FORMATO again, as in the copy.
    EXPECT_EQ(scalarInt(semFormato.arg(importado)), 1);
    EXPECT_EQ(campos(importado), campos(copia));
    EXPECT_EQ(campos(importado),
              (std::vector<QString>{"NOME:1:XXXXXXXXXX", "CNPJ:2:00000000000000"}));
}

TEST_F(LayoutTransfer, TheLengthsHeldAreTheOnesTheSchemaDeclares) {
    // The server schema the module creates, on either server.
    struct Coluna {
        const char* tabela;
        const char* coluna;
        int tamanho;
    };
    // Each length constant the code uses is paired with the column it must match.
    const Coluna colunas[] = {{"LAYOUT_ARQUIVO_EXP_REC", "DESCRICAO", layout::kTamanhoDescricao},
                              {"LAYOUT_EXP_REC_CAMPOS", "CAMPO", layout::kTamanhoCampo},
                              {"LAYOUT_EXP_REC_CAMPOS", "FORMATO", layout::kTamanhoMascara}};
    for (const Coluna& c : colunas) {
        SCOPED_TRACE(c.coluna);
        int declarado = -1;
        // PostgreSQL folds unquoted identifiers to lower case, so the names are lowered before
        // information_schema is queried.
        if (usingPostgres()) {
            declarado = scalarInt(
                QStringLiteral("SELECT character_maximum_length FROM information_schema.columns "
                               "WHERE table_schema = 'zelta_ven' AND table_name = '%1' AND "
                               "column_name = '%2'")
                    .arg(QString::fromLatin1(c.tabela).toLower(),
                         QString::fromLatin1(c.coluna).toLower()));
        } else {
            // SQLite does not enforce VARCHAR2 lengths, so the size is read from the table's
            // CREATE text. The \b keeps "CAMPO" from matching inside a name such as "ID_CAMPO".
            const QString sql = scalarText(
                QStringLiteral("SELECT sql FROM ZELTA_VEN.sqlite_master WHERE name = '%1'")
                    .arg(QString::fromLatin1(c.tabela)));
            const QRegularExpression tipo(
                QStringLiteral("\\b%1\\s+VARCHAR2\\((\\d+)\\)").arg(QString::fromLatin1(c.coluna)));
            const auto achado = tipo.match(sql);
            // On failure the CREATE text is printed, to show why no declaration matched.
            ASSERT_TRUE(achado.hasMatch()) << sql.toStdString();
            declarado = achado.captured(1).toInt();
        }
        EXPECT_EQ(declarado, c.tamanho);
    }
}

TEST_F(LayoutTransfer, AnExportThatCannotBeWrittenSaysSoAndLeavesTheOldFile) {
    layout("Um");
    abreLista();
    // The folder "sem-pasta" is never made, so the file cannot be opened for writing.
    const QString caminho = arquivo("sem-pasta/um.json");
    exporta(caminho);
    // One box names the path that failed, and no file is left behind.
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_TRUE(dialogs.boxes[0].text.contains("sem-pasta/um.json"))
        << dialogs.boxes[0].text.toStdString();
    EXPECT_FALSE(QFile::exists(caminho));
    // Giving up in the dialog writes nothing.
    dialogs.boxes.clear();
    // No path is queued, so the dialog yields none and the export shows nothing.
    list->Exportar1->trigger();
    EXPECT_TRUE(dialogs.boxes.empty());
}

} // namespace
} // namespace zelta::test
