// Demo data of a fresh installation: two companies, a catalogue of shipping
// fields and a handful of layouts covering every file format.
#include "Session.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace zelta::server {

namespace {

// One catalogue row: the field key, its description, its default mask and its PERMITE_EDICAO flag.
// Each is bound as text.
struct CatalogueField {
    const char* campo;
    const char* descricao;
    const char* mascara;
    const char* permiteEdicao;
};

// Each mask is stored as it stands as FORMATO_PADRAO. A field named in demoLayouts that is missing
// here gets an empty format value in its layout row.
constexpr CatalogueField kCatalogue[] = {
    {"CNPJ_EMITENTE", "CNPJ do Emitente", "00000000000000", "N"},
    {"RAZAO_SOCIAL_EMITENTE", "Razão Social do Emitente",
     "XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX", "S"},
    {"INSCRICAO_ESTADUAL_EMITENTE", "Inscrição Estadual do Emitente", "XXXXXXXXXXXXXX", "N"},
    {"CNPJ_DESTINATARIO", "CNPJ/CPF do Destinatário", "00000000000000", "N"},
    {"RAZAO_SOCIAL_DESTINATARIO", "Razão Social do Destinatário",
     "XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX", "S"},
    {"ENDERECO_DESTINATARIO", "Endereço do Destinatário",
     "XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX", "S"},
    {"NUMERO_ENDERECO", "Número do Endereço", "XXXXXX", "S"},
    {"BAIRRO_DESTINATARIO", "Bairro do Destinatário", "XXXXXXXXXXXXXXXXXXXXXXXXX", "S"},
    {"CIDADE_DESTINATARIO", "Cidade do Destinatário", "XXXXXXXXXXXXXXXXXXXXXXXXXXXXXX", "S"},
    {"UF_DESTINATARIO", "UF do Destinatário", "XX", "N"},
    {"CEP_DESTINATARIO", "CEP do Destinatário", "00000000", "N"},
    {"TELEFONE_DESTINATARIO", "Telefone do Destinatário", "XXXXXXXXXXXXXXX", "S"},
    {"NUMERO_NOTA", "Número da Nota Fiscal", "000000000", "S"},
    {"SERIE_NOTA", "Série da Nota Fiscal", "XXX", "N"},
    {"CHAVE_ACESSO_NFE", "Chave de Acesso da NF-e", "XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX",
     "N"},
    {"DATA_EMISSAO", "Data de Emissão", "DD/MM/YYYY", "S"},
    {"HORA_EMISSAO", "Hora de Emissão", "HH24:MI:SS", "S"},
    {"DATA_SAIDA", "Data de Saída", "DD/MM/YYYY", "S"},
    {"HORA_SAIDA", "Hora de Saída", "HH24:MI:SS", "S"},
    {"DATA_PREVISTA_ENTREGA", "Data Prevista de Entrega", "DDMMYYYY", "S"},
    {"CFOP", "CFOP", "0000", "N"},
    {"NATUREZA_OPERACAO", "Natureza da Operação", "XXXXXXXXXXXXXXXXXXXXXXXXXXXXXX", "S"},
    {"NUMERO_PEDIDO", "Número do Pedido", "0000000000", "S"},
    {"CODIGO_PRODUTO", "Código do Produto", "XXXXXXXXXXXXXXX", "S"},
    {"DESCRICAO_PRODUTO", "Descrição do Produto", "XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX", "S"},
    {"NCM", "Classificação Fiscal (NCM)", "00000000", "N"},
    {"UNIDADE_MEDIDA", "Unidade de Medida", "XXX", "N"},
    {"QUANTIDADE", "Quantidade", "FM000000000.000", "S"},
    {"QUANTIDADE_VOLUMES", "Quantidade de Volumes", "FM00000", "S"},
    {"ESPECIE_VOLUMES", "Espécie dos Volumes", "XXXXXXXXXX", "S"},
    {"PESO_BRUTO", "Peso Bruto (kg)", "FM000000000.000", "S"},
    {"PESO_LIQUIDO", "Peso Líquido (kg)", "FM000000000.000", "S"},
    {"CUBAGEM", "Cubagem (m³)", "FM9999990.0000", "S"},
    {"VALOR_UNITARIO", "Valor Unitário", "FM000000000.0000", "S"},
    {"VALOR_MERCADORIA", "Valor da Mercadoria", "FM000000000.00", "S"},
    {"VALOR_FRETE", "Valor do Frete", "FM000000000.00", "S"},
    {"VALOR_ICMS", "Valor do ICMS", "FM000000000.00", "N"},
    {"VALOR_TOTAL", "Valor Total da Nota", "FM000000000.00", "S"},
    {"CNPJ_TRANSPORTADORA", "CNPJ da Transportadora", "00000000000000", "N"},
    {"PLACA_VEICULO", "Placa do Veículo", "XXXXXXX", "N"},
    {"OBSERVACAO", "Observação", "XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX", "S"},
    {"BRANCOS", "Brancos (preenchimento)", "XXXXXXXXXX", "S"},
    {"ZEROS", "Zeros (preenchimento)", "0000000000", "S"},
};

// The integer flags are 0 or 1 in every entry below and are stored as numbers; formato is a
// one-letter code stored as text.
struct DemoLayout {
    const char* descricao;
    int expedicao, recepcao;
    const char* formato;
    int ativo, usoInterno;
    std::vector<const char*> campos; // in file order; masks come from the catalogue
};

const std::vector<DemoLayout>& demoLayouts() {
    // Built once, on first use, as a function-local static, because the vector member keeps it
    // from being a constexpr array.
    static const std::vector<DemoLayout> layouts = {
        {"Expedição Padrão - Notas Fiscais",
         1,
         0,
         "P",
         1,
         0,
         {"CNPJ_EMITENTE", "NUMERO_NOTA", "SERIE_NOTA", "DATA_EMISSAO", "CNPJ_DESTINATARIO",
          "RAZAO_SOCIAL_DESTINATARIO", "PESO_BRUTO", "VALOR_TOTAL"}},
        {"Transportadora Rodoviária - Arquivo Fixo 400",
         1,
         0,
         "F",
         1,
         0,
         {"CNPJ_TRANSPORTADORA", "NUMERO_NOTA", "SERIE_NOTA", "DATA_SAIDA", "HORA_SAIDA",
          "CIDADE_DESTINATARIO", "UF_DESTINATARIO", "CEP_DESTINATARIO", "QUANTIDADE_VOLUMES",
          "PESO_BRUTO", "BRANCOS", "VALOR_MERCADORIA", "ZEROS"}},
        {"Recepção de Pedidos - JSON",
         0,
         1,
         "J",
         1,
         0,
         {"NUMERO_PEDIDO", "CNPJ_DESTINATARIO", "CODIGO_PRODUTO", "DESCRICAO_PRODUTO", "QUANTIDADE",
          "UNIDADE_MEDIDA", "VALOR_UNITARIO", "DATA_PREVISTA_ENTREGA"}},
        {"Integração EDI Operador Logístico",
         1,
         1,
         "I",
         1,
         0,
         {"CHAVE_ACESSO_NFE", "NUMERO_NOTA", "DATA_EMISSAO", "CFOP", "QUANTIDADE_VOLUMES",
          "ESPECIE_VOLUMES", "PESO_LIQUIDO", "CUBAGEM", "VALOR_FRETE"}},
        {"Recepção de Notas de Fornecedor - Fixo",
         0,
         1,
         "F",
         1,
         0,
         {"CNPJ_EMITENTE", "INSCRICAO_ESTADUAL_EMITENTE", "NUMERO_NOTA", "SERIE_NOTA",
          "DATA_EMISSAO", "NATUREZA_OPERACAO", "VALOR_ICMS", "VALOR_TOTAL", "BRANCOS"}},
        {"Expedição Antiga - Desativado",
         1,
         0,
         "P",
         0,
         0,
         {"NUMERO_NOTA", "DATA_EMISSAO", "VALOR_TOTAL"}},
        {"Exportação Interna - Conferência de Carga",
         1,
         1,
         "F",
         1,
         1,
         {"NUMERO_NOTA", "PLACA_VEICULO", "QUANTIDADE_VOLUMES", "PESO_BRUTO", "ZEROS",
          "OBSERVACAO"}},
    };
    return layouts;
}

// A little-endian Windows bitmap (BITMAPFILEHEADER + BITMAPINFOHEADER, 24 bits,
// rows bottom-up, each padded to 4 bytes).
std::vector<unsigned char> companyLogo() {
    // 240 × 3 = 720 bytes is already a multiple of 4, so rowSize stays 720, the pixel data takes
    // 57600 bytes, and the file is 57654 bytes long.
    constexpr int width = 240, height = 80;
    constexpr int rowSize = (width * 3 + 3) / 4 * 4;
    constexpr int pixelBytes = rowSize * height;
    // The pixel data starts right after the 14-byte file header and the 40-byte info header.
    constexpr int offset = 14 + 40;
    // The buffer starts zero-filled, so every header field left unwritten (the reserved fields,
    // compression and palette counts) is 0.
    std::vector<unsigned char> bmp(offset + pixelBytes, 0);
    auto put16 = [&](int at, int v) {
        bmp[at] = static_cast<unsigned char>(v & 0xff);
        bmp[at + 1] = static_cast<unsigned char>((v >> 8) & 0xff);
    };
    auto put32 = [&](int at, std::int32_t v) {
        for (int i = 0; i < 4; ++i)
            bmp[at + i] = static_cast<unsigned char>((v >> (8 * i)) & 0xff);
    };
    bmp[0] = 'B';
    bmp[1] = 'M';
    // Offset 2 holds the total file size and offset 10 the start of the pixel data.
    put32(2, offset + pixelBytes);
    put32(10, offset);
    put32(14, 40);
    put32(18, width);
    // A positive height means the rows are stored bottom-up, which pixel() corrects for.
    put32(22, height);
    put16(26, 1);
    put16(28, 24);
    put32(34, pixelBytes);
    put32(38, 2835); // 72 dpi
    put32(42, 2835);

    struct Rgb {
        int r, g, b;
    };
    auto pixel = [&](int x, int yFromTop) {
        // Turns a top-based y into a stored row: y = 0 is row 79, the last row in the buffer.
        const int row = height - 1 - yFromTop;
        return &bmp[static_cast<std::size_t>(offset + row * rowSize + x * 3)];
    };
    auto set = [&](int x, int y, Rgb c) {
        unsigned char* p = pixel(x, y);
        // Each pixel is stored in blue, green, red order.
        p[0] = static_cast<unsigned char>(c.b);
        p[1] = static_cast<unsigned char>(c.g);
        p[2] = static_cast<unsigned char>(c.r);
    };

    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Navy fading to blue, with green and gold bands along the bottom.
            Rgb c{10 + x / 12, 30 + x / 6, 90 + x / 3};
            // Bands, top to bottom: green on rows 62 to 67, gold on 68 to 71, dark green on 72 to
            // 79. Their ranges do not overlap.
            if (y >= 62 && y < 68) c = {0, 140, 70};
            if (y >= 68 && y < 72) c = {250, 200, 30};
            if (y >= 72) c = {0, 90, 50};
            set(x, y, c);
        }
    }
    // Emblem: a gold disc with a white chevron (a bird's wings in flight).
    const double cx = 38, cy = 31, radius = 26;
    // The scan box covers the whole disc: centre (38, 31) with radius 26 spans x 12 to 64 and y 5
    // to 57.
    for (int y = 0; y < 62; ++y) {
        for (int x = 0; x < 80; ++x) {
            const double d = std::hypot(x - cx, y - cy);
            // Pixels within 3 of the edge (distance above 23, up to 26) form a white ring; the
            // rest are gold.
            if (d <= radius) set(x, y, d > radius - 3 ? Rgb{255, 255, 255} : Rgb{235, 180, 20});
            const double dx = std::fabs(x - cx);
            // The wing line is a V with its apex at y 41 above the centre, rising 0.6 pixels per
            // pixel of horizontal distance. At dx 10, the line is at y 35 and the white band
            // covers y 31 to 35, limited to distances under 21 so it stays inside the gold.
            const double wing = cy + 10 - dx * 0.6;
            if (d < radius - 5 && y >= wing - 4 && y <= wing) set(x, y, {255, 255, 255});
        }
    }
    // Name plate: white bars suggesting the company's name and slogan.
    for (int y = 18; y < 28; ++y)
        for (int x = 80; x < 225; ++x)
            set(x, y, {255, 255, 255});
    // A second, narrower gold bar sits under the white one; both are drawn after the gradient, so
    // they cover it.
    for (int y = 36; y < 41; ++y)
        for (int x = 80; x < 180; ++x)
            set(x, y, {250, 200, 30});
    return bmp;
}

} // namespace

int seedDemo(sqlite3* db, Session& session) {
    // All the inserts below run inside one savepoint, released only after the last of them.
    Savepoint savepoint(db, "zelta_seed_demo");

    // OR IGNORE skips a row that clashes with an existing key, so running this again leaves the
    // companies as they are.
    Statement company(db, "INSERT OR IGNORE INTO ZELTA_FIS.EMPRESA "
                          "(CODIGO_EMPRESA, RAZAO_SOCIAL, LOGOTIPO) VALUES (?1, ?2, ?3)");
    const auto logo = companyLogo();
    // Only the first company gets the generated bitmap as its logo blob.
    company.bind(1, std::int64_t{1}).bind(2, std::string("Transportes Águia Dourada Ltda"));
    company.bindBlob(3, logo.data(), static_cast<int>(logo.size())).run();
    company.reset();
    // The second company is bound an empty value for its logo.
    company.bind(1, std::int64_t{2}).bind(2, std::string("Comércio São João S.A.")).bind(3, {});
    company.run();

    Statement field(db, "INSERT OR IGNORE INTO ZELTA_VEN.EXP_EXPEDICAO_CAMPOS "
                        "(CAMPO, DESCRICAO, FORMATO_PADRAO, PERMITE_EDICAO) "
                        "VALUES (?1, ?2, ?3, ?4)");
    // OR IGNORE here too, so a field already in the catalogue keeps its stored description and
    // mask.
    for (const auto& f : kCatalogue) {
        // Reset before binding, because the statement was run on the previous pass.
        field.reset();
        field.bind(1, std::string(f.campo))
            .bind(2, std::string(f.descricao))
            .bind(3, std::string(f.mascara))
            .bind(4, std::string(f.permiteEdicao));
        field.run();
    }

    Statement count(db, "SELECT COUNT(*) FROM ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC");
    count.step();
    // Layouts are written only when the layout table is empty. Unlike companies and fields, they
    // have no per-row guard, so a second run writes none.
    const bool hasLayouts = count.integer(0) > 0;
    count.reset();
    int written = 0;
    if (!hasLayouts) {
        // Reads each field's mask from the table rather than from kCatalogue, so a mask already
        // stored and since changed is what new layouts copy.
        Statement mask(db, "SELECT FORMATO_PADRAO FROM ZELTA_VEN.EXP_EXPEDICAO_CAMPOS "
                           "WHERE CAMPO = ?1");
        Statement layout(db, "INSERT INTO ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC "
                             "(ID_LAYOUT_ARQUIVO_EXP_REC, DESCRICAO, EXPEDICAO, RECEPCAO, "
                             "FORMATO, ATIVO, USO_INTERNO) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
        Statement row(db, "INSERT INTO ZELTA_VEN.LAYOUT_EXP_REC_CAMPOS "
                          "(ID_LAYOUT_EXP_REC_CAMPOS, ID_LAYOUT_ARQUIVO_EXP_REC, CAMPO, FORMATO, "
                          "ORDEM) VALUES (?1, ?2, ?3, ?4, ?5)");
        for (const auto& l : demoLayouts()) {
            // Each layout takes its id from its own sequence through the session; each layout
            // field takes an id from a second sequence.
            const std::int64_t id = session.nextValue("ZELTA_VEN.SQ_LAYOUT_ARQUIVO_EXP_REC");
            layout.reset();
            layout.bind(1, id)
                .bind(2, std::string(l.descricao))
                .bind(3, std::int64_t{l.expedicao})
                .bind(4, std::int64_t{l.recepcao})
                .bind(5, std::string(l.formato))
                .bind(6, std::int64_t{l.ativo})
                .bind(7, std::int64_t{l.usoInterno});
            layout.run();
            // The pre-increment at binding gives the first field order 1, then 2, and so on, in
            // list order.
            std::int64_t ordem = 0;
            for (const char* campo : l.campos) {
                mask.reset();
                mask.bind(1, std::string(campo));
                // A field key absent from the catalogue table returns no row and gets an empty
                // value as its format.
                Value formato = mask.step() ? mask.value(0) : Value{};
                // Reset right after reading, so the select is not left open over the next insert.
                mask.reset();
                row.reset();
                row.bind(1, session.nextValue("ZELTA_VEN.SQ_LAYOUT_EXP_REC_CAMPOS"))
                    .bind(2, id)
                    .bind(3, std::string(campo))
                    .bind(4, formato)
                    .bind(5, ++ordem);
                row.run();
            }
            // Counts layouts, not field rows.
            ++written;
        }
    }
    savepoint.release();
    // The 7 entries in demoLayouts give 7 on a first seeding and 0 once any layout exists.
    return written;
}

} // namespace zelta::server
