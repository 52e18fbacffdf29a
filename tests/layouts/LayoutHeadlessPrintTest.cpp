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

struct HostRun {
    int exitCode = -1;
    bool finished = false;
    QString out, err;
};

// No DISPLAY, no Wayland, no platform named: the host must choose by itself.
HostRun host(const QStringList& args) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(name);
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(ZELTA_BIN_DIR "/zelta-host", args);
    HostRun r;
    r.finished = p.waitForFinished(60000);
    if (!r.finished) {
        p.kill();
        p.waitForFinished();
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

class HeadlessPrint : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new QTemporaryDir;
        base = dir->filePath("db");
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
    EXPECT_LT(texto.indexOf("CNPJ da Transportadora"), texto.indexOf("Zeros (preenchimento)"));
    EXPECT_FALSE(texto.contains("Chave de Acesso")); // a field of another layout

    // One page as a picture: A4 portrait, with ink on it, the logo's colours
    // in the top left corner.
    const QString png = artifactDir(dir->path()) + "/headless-layout";
    run("pdftoppm", {"-png", "-r", "50", "-f", "1", "-l", "1", "-singlefile", pdf, png});
    QImage page(png + ".png");
    ASSERT_FALSE(page.isNull());
    EXPECT_NEAR(static_cast<double>(page.height()) / page.width(), 297.0 / 210.0, 0.02);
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
    const HostRun i = host({"--database", base, "--print-listing", "--inactive", "--pdf", inativos,
                            "--language", "3"});
    ASSERT_EQ(i.exitCode, 0) << i.err.toStdString();
    const QString inativa = pdfText(inativos);
    EXPECT_TRUE(inativa.contains("Expedição Antiga - Desativado"));
    EXPECT_FALSE(inativa.contains("Notas Fiscais"));
    EXPECT_TRUE(inativa.contains("Report")); // the listing's prefix in English
}

TEST_F(HeadlessPrint, FailuresEndWithOneLineAndNoFile) {
    QTemporaryDir out;
    QFile pasta(out.filePath("arquivo-comum"));
    ASSERT_TRUE(pasta.open(QIODevice::WriteOnly));
    pasta.close();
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
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const HostRun r = host(c.args);
        ASSERT_TRUE(r.finished);
        EXPECT_NE(r.exitCode, 0);
        EXPECT_NE(r.exitCode, -1); // ended, not crashed
        const QStringList linhas = r.err.trimmed().split('\n');
        EXPECT_EQ(linhas.size(), 1) << r.err.toStdString();
        EXPECT_TRUE(linhas.first().startsWith("zelta-host:")) << r.err.toStdString();
        EXPECT_TRUE(linhas.first().contains(c.mensagem)) << r.err.toStdString();
        if (!c.pdf.isEmpty()) {
            EXPECT_FALSE(QFileInfo::exists(c.pdf));
        }
    }
    EXPECT_FALSE(QFileInfo::exists(out.filePath("sem-banco")));
}

} // namespace
} // namespace zelta::test
