// zelta-host printing the layout report and the list's listing to PDF with
// no display at all, as a script or a scheduled job runs it.
#include "platform/db/Database.h"
#include "tests/support/ReportTestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace zelta::test {
namespace {

// The outcome of one zelta-host run. exitCode stays -1 unless the process ended normally, and
// finished is false when the 60-second wait gave up or the host never ran, so a hang, a crash and
// a refusal can be told apart.
struct HostRun {
    int exitCode = -1;
    bool finished = false;
    QString out, err;
};

// No DISPLAY, no Wayland, no platform named: the host must choose by itself.
HostRun host(const QStringList& args) {
    // Starting from the full system environment keeps PATH, HOME and the rest as a script would
    // have them; only the three variables that could hand the host a display or choose its
    // platform are taken away.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(name);
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(ZELTA_BIN_DIR "/zelta-host", args);
    HostRun r;
    // A host still running after 60 seconds is killed and then awaited again so its output can
    // still be read; a killed process ends with QProcess::CrashExit, which turns exitCode into -1
    // below.
    r.finished = p.waitForFinished(60000);
    if (!r.finished) {
        p.kill();
        p.waitForFinished();
    }
    // A crashed process's exit code means nothing, so -1 stands for it; the failure test checks
    // for -1 apart from any nonzero code.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// One database serves every test of the suite: SetUpTestSuite makes it once with the host's --init
// inside a temporary folder, and TearDownTestSuite deletes the QTemporaryDir, which removes that
// folder with every PDF written into it. Rows a test inserts stay there for the tests after it.
class HeadlessPrint : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new QTemporaryDir;
        base = dir->filePath("db");
        // The database is made by the host itself, also with no display; the tests below rely on
        // its demo layouts 2 and 3 and its listing texts.
        const HostRun init = host({"--database", base, "--init"});
        ASSERT_EQ(init.exitCode, 0) << init.err.toStdString();
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }
    static QTemporaryDir* dir;
    static QString base;
};
QTemporaryDir* HeadlessPrint::dir = nullptr;
QString HeadlessPrint::base;

TEST_F(HeadlessPrint, LayoutReportAndListingAreWrittenAsPdf) {
    // Layout 2 of the demo database: the fixed 400-column carrier file.
    const QString pdf = dir->filePath("layout2.pdf");
    const HostRun r = host({"--database", base, "--print-layout", "2", "--pdf", pdf});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    const QString texto = pdfText(pdf);
    for (const char* esperado :
         {"Transportadora Rodoviária - Arquivo Fixo 400", "Texto Fixo", "CNPJ da Transportadora",
          "Brancos (preenchimento)", "HH24:MI:SS", "QUORVANE - Software", "Página 1"})
        EXPECT_TRUE(texto.contains(QString::fromUtf8(esperado))) << esperado;
    // Fields print in their layout order. If "Zeros (preenchimento)" were missing, indexOf would
    // give -1 and the comparison would fail.
    EXPECT_LT(texto.indexOf("CNPJ da Transportadora"), texto.indexOf("Zeros (preenchimento)"));
    EXPECT_FALSE(texto.contains("Chave de Acesso")); // a field of another layout

    // One page as a picture: A4 portrait, with ink on it, the logo's colours
    // in the top left corner.
    const QString png = artifactDir(dir->path()) + "/headless-layout";
    // At 50 dpi an A4 page renders at about 413 by 585 pixels (8.27 by 11.69 inches), a height to
    // width ratio near 1.414 that the check accepts within 0.02. With -singlefile the file gets no
    // page number, so only ".png" is appended when loading it.
    run("pdftoppm", {"-png", "-r", "50", "-f", "1", "-l", "1", "-singlefile", pdf, png});
    QImage page(png + ".png");
    ASSERT_FALSE(page.isNull());
    EXPECT_NEAR(static_cast<double>(page.height()) / page.width(), 297.0 / 210.0, 0.02);
    // escuros counts pixels with lightness under 100 of 255 anywhere on the page; coloridos counts
    // pixels with saturation over 80 in the top tenth and left quarter, about 58 rows by 103
    // columns at this size. Thresholds of 500 and 50 ask for ink and colour without tying the
    // check to exact rendering.
    int escuros = 0, coloridos = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) {
            const QColor c = page.pixelColor(x, y);
            if (c.lightness() < 100) ++escuros;
            if (y < page.height() / 10 && x < page.width() / 4 && c.saturation() > 80) ++coloridos;
        }
    EXPECT_GT(escuros, 500);
    EXPECT_GT(coloridos, 50);

    // The list's listing: the active layouts, or the inactive ones.
    const QString ativos = dir->filePath("ativos.pdf");
    // Without --inactive only active layouts are listed, so the inactive demo layout, whose
    // description ends in "Desativado", must be absent.
    const HostRun l = host({"--database", base, "--print-listing", "--pdf", ativos});
    ASSERT_EQ(l.exitCode, 0) << l.err.toStdString();
    const QString listagem = pdfText(ativos);
    for (const char* esperado :
         {"Listagem Layout Arquivo Expedição/Recepção", "Expedição Padrão - Notas Fiscais",
          "Recepção de Pedidos - JSON", "Texto delimitado por Pipe (|)", "Expedição/Recepção",
          "Descrição", "Uso Interno", "Página:"})
        EXPECT_TRUE(listagem.contains(QString::fromUtf8(esperado))) << esperado;
    EXPECT_FALSE(listagem.contains("Desativado"));
    run("pdftoppm", {"-png", "-r", "50", "-f", "1", "-l", "1", "-singlefile", ativos,
                     artifactDir(dir->path()) + "/headless-listing"});

    const QString inativos = dir->filePath("inativos.pdf");
    // --inactive lists the inactive layouts alone; language 3 changes the listing's own texts,
    // while the stored descriptions stay as they are in Portuguese.
    const HostRun i = host({"--database", base, "--print-listing", "--inactive", "--pdf", inativos,
                            "--language", "3"});
    ASSERT_EQ(i.exitCode, 0) << i.err.toStdString();
    const QString inativa = pdfText(inativos);
    EXPECT_TRUE(inativa.contains("Expedição Antiga - Desativado"));
    EXPECT_FALSE(inativa.contains("Notas Fiscais"));
    EXPECT_TRUE(inativa.contains("Report")); // the listing's prefix in English

    // A PDF already there is replaced.
    const HostRun deNovo = host({"--database", base, "--print-layout", "3", "--pdf", pdf});
    ASSERT_EQ(deNovo.exitCode, 0) << deNovo.err.toStdString();
    EXPECT_TRUE(pdfText(pdf).contains("Recepção de Pedidos - JSON"));
}

// An identifier a double cannot hold (2^53 + 1) prints its own layout, not
// the neighbour it would be rounded to.
TEST_F(HeadlessPrint, AnIdentifierBeyondTheDoublesPrintsItsOwnLayout) {
    {
        // The suite's database is opened directly, with its folder as SERVER NAME, to add two
        // layouts numbered 2^53 and 2^53 + 1; as doubles both become 9007199254740992, so only an
        // exact 64-bit reading of the argument finds the second.
        db::Database banco;
        banco.setDatabaseName("IMPRESSAO_GRANDE");
        banco.setParams({"SERVER NAME=" + base});
        banco.open();
        for (const auto& [id, descricao] :
             {std::pair<qint64, QString>{Q_INT64_C(9007199254740992), "Vizinho arredondado"},
              {Q_INT64_C(9007199254740993), "Identificador exato"}}) {
            banco.execute(
                "INSERT INTO ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC (ID_LAYOUT_ARQUIVO_EXP_REC, "
                "DESCRICAO, EXPEDICAO, RECEPCAO, FORMATO, ATIVO, USO_INTERNO) VALUES "
                "(:i, :d, 1, 0, 'F', 1, 0)",
                {{"i", db::ParamType::Integer, id}, {"d", db::ParamType::String, descricao}});
            // Each layout gets one field, the lowest CAMPO of the available-fields view, with mask
            // XXXX. Its identifier keeps the last six digits plus 900000: 9007199254740992 gives
            // 740992 + 900000 = 1640992 and the next gives 1640993, so they never clash.
            banco.execute("INSERT INTO ZELTA_VEN.LAYOUT_EXP_REC_CAMPOS (ID_LAYOUT_EXP_REC_CAMPOS, "
                          "ID_LAYOUT_ARQUIVO_EXP_REC, CAMPO, FORMATO, ORDEM) SELECT :c, :i, "
                          "MIN(CAMPO), 'XXXX', 1 FROM ZELTA_VEN.V_EXP_EXPEDICAO_CAMPOS_DISP",
                          {{"c", db::ParamType::Integer, id % 1000000 + 900000},
                           {"i", db::ParamType::Integer, id}});
        }
        banco.close();
    }
    const QString pdf = dir->filePath("grande.pdf");
    const HostRun r =
        host({"--database", base, "--print-layout", "9007199254740993", "--pdf", pdf});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString texto = pdfText(pdf);
    EXPECT_TRUE(texto.contains("Identificador exato")) << texto.toStdString();
    EXPECT_FALSE(texto.contains("Vizinho"));
}

TEST_F(HeadlessPrint, FailuresEndWithOneLineAndNoFile) {
    QTemporaryDir out;
    QFile pasta(out.filePath("arquivo-comum"));
    ASSERT_TRUE(pasta.open(QIODevice::WriteOnly));
    pasta.close();
    // A document of another kind where the report was asked to go.
    const QString notas = out.filePath("notas.pdf");
    {
        QFile f(notas);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("minhas notas, não um PDF\n");
    }
    auto conteudo = [](const QString& arquivo) {
        QFile f(arquivo);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QString banco = base + "/zelta_ven.db";
    const QByteArray bancoAntes = conteudo(banco), notasAntes = conteudo(notas);
    // An empty read would let the later comparison pass with nothing to compare, so the database
    // file must exist with content.
    ASSERT_FALSE(bancoAntes.isEmpty());
    // One refusal: the arguments, a text the single error line must contain, and a path that must
    // not exist afterwards. pdf is empty where the target already exists (a folder, the notes,
    // /dev/full, the database file), since its existence proves nothing there.
    struct Caso {
        const char* nome;
        QStringList args;
        const char* mensagem;
        QString pdf;
    };
    const QString pdf = out.filePath("x.pdf");
    const Caso casos[] = {
        {"unknown id", {"--database", base, "--print-layout", "999", "--pdf", pdf}, "999", pdf},
        {"no folder",
         {"--database", base, "--print-layout", "1", "--pdf", out.filePath("falta/x.pdf")},
         "falta",
         out.filePath("falta/x.pdf")},
        {"folder is a file",
         {"--database", base, "--print-listing", "--pdf", out.filePath("arquivo-comum/x.pdf")},
         "arquivo-comum",
         out.filePath("arquivo-comum/x.pdf")},
        {"target is a folder",
         {"--database", base, "--print-listing", "--pdf", out.path()},
         "folder",
         QString()},
        {"missing database",
         {"--database", out.filePath("sem-banco"), "--print-listing", "--pdf", pdf},
         "sem-banco",
         pdf},
        {"no pdf", {"--database", base, "--print-layout", "1"}, "--pdf", QString()},
        {"bad id",
         {"--database", base, "--print-layout", "dois", "--pdf", pdf},
         "--print-layout",
         pdf},
        {"unknown id beyond the doubles",
         {"--database", base, "--print-layout", "9007199254740995", "--pdf", pdf},
         "9007199254740995",
         pdf},
        {"over a file that is not a PDF",
         {"--database", base, "--print-layout", "2", "--pdf", notas},
         "não é um PDF",
         QString()},
        {"a write that fails",
         {"--database", base, "--print-layout", "2", "--pdf", "/dev/full"},
         "/dev/full",
         QString()},
        {"over the database",
         {"--database", base, "--print-layout", "2", "--pdf", banco},
         "banco de dados",
         QString()},
        {"into the database's folder",
         {"--database", base, "--print-listing", "--pdf", base + "/listagem.pdf"},
         "banco de dados",
         base + "/listagem.pdf"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const HostRun r = host(c.args);
        ASSERT_TRUE(r.finished);
        EXPECT_NE(r.exitCode, 0);
        EXPECT_NE(r.exitCode, -1); // ended, not crashed
        // trimmed drops the final newline, so one message gives one element; an empty stderr gives
        // a single empty element and fails the prefix check instead.
        const QStringList linhas = r.err.trimmed().split('\n');
        EXPECT_EQ(linhas.size(), 1) << r.err.toStdString();
        EXPECT_TRUE(linhas.first().startsWith("zelta-host:")) << r.err.toStdString();
        EXPECT_TRUE(linhas.first().contains(c.mensagem)) << r.err.toStdString();
        if (!c.pdf.isEmpty()) {
            EXPECT_FALSE(QFileInfo::exists(c.pdf));
        }
    }
    EXPECT_FALSE(QFileInfo::exists(out.filePath("sem-banco")));
    EXPECT_EQ(conteudo(banco), bancoAntes) << "the database was written over";
    EXPECT_EQ(conteudo(notas), notasAntes) << "a document that is no PDF was written over";
}

} // namespace
} // namespace zelta::test
